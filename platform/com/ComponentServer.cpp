#include "platform/com/ComponentServer.h"

#include "platform/com/BusCall.h"
#include "platform/com/ReceiveLimit.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

namespace tracelet::com {

namespace {

const QString kErrorPrefix = QStringLiteral("com.brackwell.ComponentServer.Error");

// Numbers of one width sort as they count. The bus connection keeps a class's
// objects in one array sorted by path, so a new object joins it at its end and
// the oldest and the newest leave it at its ends, moving nothing else.
constexpr int kNumberWidth = 10;

} // namespace

ComponentServer::ComponentServer(const QDBusConnection& connection, QString serviceName, QObject* parent)
    : QObject(parent), connection_(connection), serviceName_(std::move(serviceName))
{
    watcher_ = new QDBusServiceWatcher(QString(), connection_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &ComponentServer::releaseObjectsOf);
}

ComponentServer::~ComponentServer()
{
    while (!objects_.empty())
        withdraw(std::prev(objects_.end())->first);
    connection_.unregisterObject(QStringLiteral("/"));
}

void ComponentServer::registerClass(const QString& className, const QString& interfaceName, Factory factory)
{
    classes_[className] = ClassEntry{interfaceName, std::move(factory)};
}

void ComponentServer::start()
{
    liftReceiveLimit(connection_);
    if (!connection_.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportAllSlots))
        throw Error(QStringLiteral("Bus"), QStringLiteral("cannot export the component server at '/'"));
    if (!connection_.registerService(serviceName_))
        throw Error(QStringLiteral("Bus"),
                    QStringLiteral("cannot own the bus name '%1': %2").arg(serviceName_, connection_.lastError().message()));
}

void ComponentServer::stop()
{
    connection_.unregisterService(serviceName_);
    while (!objects_.empty())
        release(std::prev(objects_.end())->first);
    connection_.unregisterObject(QStringLiteral("/"));
}

QDBusObjectPath ComponentServer::CreateObject(const QString& className)
{
    return serve(*this, kErrorPrefix, [&] {
        auto entry = classes_.find(className);
        if (entry == classes_.end())
            entry = classes_.find(className.section(QLatin1Char('.'), -1));
        if (entry == classes_.end())
            throw Error(QStringLiteral("UnknownClass"),
                        QStringLiteral("'%1' has no class named '%2'").arg(serviceName_, className));

        ClassEntry& cls = entry->second;
        const QString path =
            QStringLiteral("/%1/%2").arg(entry->first).arg(++cls.lastNumber, kNumberWidth, 10, QLatin1Char('0'));
        const QString owner = callerName();
        std::unique_ptr<QObject> object = cls.factory(ObjectContext{connection_, owner, path});
        if (!connection_.registerObject(path, cls.interfaceName, object.get(),
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                            | QDBusConnection::ExportAllProperties | QDBusConnection::ExportAdaptors))
            throw Error(QStringLiteral("Bus"), QStringLiteral("cannot export an object at '%1'").arg(path));
        objects_[path] = Exported{owner, std::move(object)};
        pathsByOwner_[owner].insert(path);
        if (!owner.isEmpty())
            watchOwner(owner);
        emit objectCreated(path, owner);
        return QDBusObjectPath(path);
    });
}

void ComponentServer::ReleaseObject(const QDBusObjectPath& path)
{
    serve(*this, kErrorPrefix, [&] {
        const auto it = objects_.find(path.path());
        if (it == objects_.end())
            throw Error(QStringLiteral("UnknownObject"), QStringLiteral("no object at '%1'").arg(path.path()));
        if (it->second.owner != callerName())
            throw Error(QStringLiteral("AccessDenied"),
                        QStringLiteral("the object at '%1' belongs to another client").arg(path.path()));
        release(path.path());
    });
}

QString ComponentServer::callerName() const
{
    return calledFromDBus() ? message().service() : QString();
}

void ComponentServer::watchOwner(const QString& owner)
{
    if (watcher_->watchedServices().contains(owner))
        return;
    watcher_->addWatchedService(owner);
    // The client may have gone before the watch was in place.
    if (!connection_.interface()->isServiceRegistered(owner).value())
        releaseObjectsOf(owner);
}

void ComponentServer::release(QString path)
{
    if (withdraw(path))
        emit objectReleased(path);
}

// The bus connection watches every object it ever exported for its
// destruction and then searches its whole object tree for it, which makes a
// release cost as much as all living objects together. The object has left the
// tree already (unregisterObject), so that watch is cut before it goes.
bool ComponentServer::withdraw(QString path)
{
    auto it = objects_.find(path);
    if (it == objects_.end())
        return false;
    connection_.unregisterObject(path);
    std::unique_ptr<QObject> object = std::move(it->second.object);
    const auto owned = pathsByOwner_.find(it->second.owner);
    owned->second.erase(path);
    if (owned->second.empty())
        pathsByOwner_.erase(owned);
    objects_.erase(it);
    QObject::disconnect(object.get(), &QObject::destroyed, nullptr, nullptr);
    return true;
}

// Last path first: the bus connection keeps each class's objects in one array
// sorted by path, and removing at its end moves nothing.
void ComponentServer::releaseObjectsOf(const QString& owner)
{
    while (true) {
        const auto owned = pathsByOwner_.find(owner);
        if (owned == pathsByOwner_.end())
            break;
        release(*std::prev(owned->second.end()));
    }
    watcher_->removeWatchedService(owner);
}

} // namespace tracelet::com
