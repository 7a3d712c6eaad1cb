#include "platform/com/ComponentServer.h"

#include "platform/com/BusCall.h"
#include "platform/com/PropertyAccess.h"
#include "platform/com/ReceiveLimit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>

namespace tracelet::com {

namespace {

const QString kErrorPrefix = QStringLiteral("com.brackwell.ComponentServer.Error");

// Numbers of one width sort as they count. The bus connection keeps a class's
// objects in one array sorted by path, so a new object joins it at its end and
// the oldest and the newest leave it at its ends, moving nothing else.
constexpr int kNumberWidth = 10;

const QEvent::Type kApplyChanges = QEvent::Type(QEvent::registerEventType());
constexpr qint64 kQuietNs = 100'000;

} // namespace

ComponentServer::ComponentServer(const QDBusConnection& connection, QString serviceName, QObject* parent)
    : QObject(parent), connection_(connection), serviceName_(std::move(serviceName))
{
    watcher_ = new QDBusServiceWatcher(QString(), connection_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &ComponentServer::releaseObjectsOf);
}

ComponentServer::~ComponentServer()
{
    endingCalls_.reset();
    for (Leaving& leaving : leaving_)
        unexport(leaving.path, std::move(leaving.object));
    for (const Arriving& arriving : arriving_)
        connection_.send(arriving.call.createErrorReply(kErrorPrefix + QStringLiteral(".Bus"),
                                                        QStringLiteral("the component server has stopped")));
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
    setReceiveLimits(connection_);
    if (!connection_.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportAllSlots))
        throw Error(QStringLiteral("Bus"), QStringLiteral("cannot export the component server at '/'"));
    if (!connection_.registerService(serviceName_))
        throw Error(QStringLiteral("Bus"),
                    QStringLiteral("cannot own the bus name '%1': %2").arg(serviceName_, connection_.lastError().message()));
}

// With an ending answer, the name goes only once every path answers so: a
// caller that reaches this process meanwhile hears it, and calls again.
void ComponentServer::stop(std::optional<EndingAnswer> ending)
{
    if (ending) {
        *ending_ = *ending; // the objects answer so from now on, and no object is made
        endingCalls_ = std::make_unique<EndingCalls>(connection_, *ending);
        QCoreApplication::sendPostedEvents(); // the calls that reached the objects before
        // What those calls leave to free goes to the bus connection's thread
        // now: the name is given up with a call that waits for its answer,
        // and a connection that stopped reading for the descriptors those
        // calls hold would not read it.
        QCoreApplication::sendPostedEvents();
    }
    connection_.unregisterService(serviceName_);
    while (applyOneChange()) {
    }
    while (!objects_.empty())
        release(std::prev(objects_.end())->first);
    if (!endingCalls_)
        connection_.unregisterObject(QStringLiteral("/"));
}

// A call to "/" is served holding a copy of the bus connection's object tree,
// whose lists of nodes are shared until one is changed: exporting or
// withdrawing an object while such a call is served or waits copies the whole
// list of its class's objects. So the objects that calls create or release go
// on and off the bus after the calls waiting now have been served, all
// together, and the calls are answered then.
QDBusObjectPath ComponentServer::CreateObject(const QString& className)
{
    if (const std::optional<EndingAnswer>& ending = *ending_; ending && calledFromDBus()) {
        sendErrorReply(ending->errorName, ending->message);
        return QDBusObjectPath();
    }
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
        Exported exported{owner, cls.factory(ObjectContext{connection_, owner, path, ending_})};
        if (!calledFromDBus()) {
            if (!exportObject(path, cls.interfaceName, std::move(exported)))
                throw Error(QStringLiteral("Bus"), QStringLiteral("cannot export an object at '%1'").arg(path));
            return QDBusObjectPath(path);
        }
        setDelayedReply(true);
        arriving_.push_back(Arriving{message(), path, cls.interfaceName, std::move(exported)});
        scheduleChanges();
        return QDBusObjectPath();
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
        if (!calledFromDBus()) {
            release(path.path());
            return;
        }
        setDelayedReply(true);
        leaving_.push_back(Leaving{message(), path.path(), takeOut(path.path())});
        scheduleChanges();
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
    // The client may have gone before the watch was in place. Asked without
    // waiting: a connection that stopped reading for the descriptors it holds
    // reads again only once this thread has served the calls that wait.
    const QDBusPendingCall asked = connection_.interface()->asyncCall(QStringLiteral("NameHasOwner"), owner);
    auto* answer = new QDBusPendingCallWatcher(asked, this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, owner](QDBusPendingCallWatcher* answer) {
        const QDBusPendingReply<bool> registered = *answer;
        if (registered.isValid() && !registered.value())
            releaseObjectsOf(owner);
        answer->deleteLater();
    });
}

bool ComponentServer::exportObject(const QString& path, const QString& interfaceName, Exported&& exported)
{
    new PropertyAccess(ObjectContext{connection_, exported.owner, path, ending_}, interfaceName, exported.object.get());
    if (!connection_.registerObject(path, interfaceName, exported.object.get(),
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                        | QDBusConnection::ExportAllProperties | QDBusConnection::ExportAdaptors))
        return false;
    const QString owner = exported.owner;
    objects_[path] = std::move(exported);
    pathsByOwner_[owner].insert(path);
    if (!owner.isEmpty())
        watchOwner(owner);
    emit objectCreated(path, owner);
    return true;
}

void ComponentServer::scheduleChanges()
{
    if (std::exchange(changesScheduled_, true))
        return;
    QCoreApplication::postEvent(this, new QEvent(kApplyChanges), Qt::LowEventPriority);
}

bool ComponentServer::event(QEvent* event)
{
    if (event->type() != kApplyChanges)
        return QObject::event(event);
    applyChanges();
    return true;
}

// Before each change the calls waiting in this thread are served, and their
// copies of the tree go with them. While calls keep coming in (a client with
// many under way), changes wait until none has come for a moment, as a call
// arriving just then would cost a copy of a class's whole list. New objects go
// on the bus before old ones leave it, so a client's call does not wait behind
// another's many objects.
void ComponentServer::applyChanges()
{
    const QPointer<ComponentServer> alive(this);
    do {
        QElapsedTimer sinceLastCall;
        sinceLastCall.start();
        bool callsComing = false;
        while (true) {
            const size_t waiting = arriving_.size() + leaving_.size();
            QCoreApplication::sendPostedEvents();
            if (!alive)
                return; // ended by something served meanwhile
            if (arriving_.size() + leaving_.size() != waiting) {
                callsComing = true;
                sinceLastCall.restart();
            } else if (!callsComing || sinceLastCall.nsecsElapsed() >= kQuietNs) {
                break;
            }
        }
    } while (applyOneChange());
    changesScheduled_ = false;
}

bool ComponentServer::applyOneChange()
{
    if (!arriving_.empty()) {
        Arriving arriving = std::move(arriving_.front());
        arriving_.pop_front();
        if (const std::optional<EndingAnswer>& ending = *ending_)
            connection_.send(arriving.call.createErrorReply(ending->errorName, ending->message));
        else if (exportObject(arriving.path, arriving.interfaceName, std::move(arriving.exported)))
            connection_.send(arriving.call.createReply(QVariant::fromValue(QDBusObjectPath(arriving.path))));
        else
            connection_.send(arriving.call.createErrorReply(
                kErrorPrefix + QStringLiteral(".Bus"), QStringLiteral("cannot export an object at '%1'").arg(arriving.path)));
        return true;
    }
    if (!leaving_.empty()) {
        Leaving leaving = std::move(leaving_.front());
        leaving_.pop_front();
        unexport(leaving.path, std::move(leaving.object));
        emit objectReleased(leaving.path);
        if (leaving.call.type() == QDBusMessage::MethodCallMessage)
            connection_.send(leaving.call.createReply());
        return true;
    }
    return false;
}

void ComponentServer::release(QString path)
{
    if (withdraw(path))
        emit objectReleased(path);
}

std::unique_ptr<QObject> ComponentServer::takeOut(const QString& path)
{
    const auto it = objects_.find(path);
    if (it == objects_.end())
        return nullptr;
    std::unique_ptr<QObject> object = std::move(it->second.object);
    const auto owned = pathsByOwner_.find(it->second.owner);
    owned->second.erase(path);
    if (owned->second.empty())
        pathsByOwner_.erase(owned);
    objects_.erase(it);
    return object;
}

bool ComponentServer::withdraw(QString path)
{
    std::unique_ptr<QObject> object = takeOut(path);
    if (!object)
        return false;
    unexport(path, std::move(object));
    return true;
}

// The bus connection watches every object it ever exported for its
// destruction and then searches its whole object tree for it, which makes a
// release cost as much as all living objects together. The object has left the
// tree already (unregisterObject), so that watch is cut before it goes.
void ComponentServer::unexport(const QString& path, std::unique_ptr<QObject> object)
{
    connection_.unregisterObject(path);
    QObject::disconnect(object.get(), &QObject::destroyed, nullptr, nullptr);
}

// Last path first, after the calls waiting now: the bus connection keeps each
// class's objects in one array sorted by path, and removing at its end moves
// nothing.
void ComponentServer::releaseObjectsOf(const QString& owner)
{
    while (true) {
        const auto owned = pathsByOwner_.find(owner);
        if (owned == pathsByOwner_.end())
            break;
        const QString path = *std::prev(owned->second.end());
        leaving_.push_back(Leaving{QDBusMessage(), path, takeOut(path)});
    }
    watcher_->removeWatchedService(owner);
    if (!leaving_.empty())
        scheduleChanges();
}

} // namespace tracelet::com
