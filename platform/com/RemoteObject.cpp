#include "platform/com/RemoteObject.h"

#include "platform/com/ReceiveLimit.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace tracelet::com {

namespace {

const QString kComponentServer = QStringLiteral("com.brackwell.ComponentServer");

bool isOneOf(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (name == QLatin1String(candidate))
            return true;
    }
    return false;
}

// The call reached no object: its process has ended, or no longer has it,
// or is ending and did nothing of the call ("<service>.Error.Ending").
bool reachedNothing(const QString& errorName, const QString& service)
{
    return isOneOf(errorName, {"org.freedesktop.DBus.Error.NameHasNoOwner", "org.freedesktop.DBus.Error.ServiceUnknown",
                               "org.freedesktop.DBus.Error.UnknownObject"})
        || errorName == service + QStringLiteral(".Error.Ending");
}

// The call went out but its answer never came; it may have been served.
bool answerCut(const QString& errorName)
{
    return isOneOf(errorName, {"org.freedesktop.DBus.Error.NoReply", "org.freedesktop.DBus.Error.Disconnected"});
}

} // namespace

// What a proxy and the answers it started share: where the object is now.
struct RemoteObject::Link {
    QDBusConnection connection;
    QString service;
    QString className;
    QString interfaceName;
    ObjectAddress address;
    bool released = false;

    // Asks the process serving the name now for a new object.
    void create()
    {
        QDBusMessage request = QDBusMessage::createMethodCall(service, QStringLiteral("/"), kComponentServer,
                                                              QStringLiteral("CreateObject"));
        request << className;
        const QDBusMessage reply = checked(connection.call(request, QDBus::Block, kDefaultTimeoutMs));
        address = {reply.service(), answer<QDBusObjectPath>(reply).path()};
    }

    QString servingNow() const
    {
        QDBusConnectionInterface* bus = connection.interface();
        if (!bus)
            return {};
        const QDBusReply<QString> owner = bus->serviceOwner(service);
        return owner.isValid() ? owner.value() : QString();
    }

    QDBusMessage message(const QString& member, const QVariantList& arguments) const
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(address.owner, address.path, interfaceName, member);
        msg.setArguments(arguments);
        return msg;
    }

    std::optional<ObjectAddress> recover(const QDBusMessage& error, bool mayAskAgain)
    {
        const QString name = error.errorName();
        const bool unreached = reachedNothing(name, service);
        if (released || (!unreached && !answerCut(name)))
            return std::nullopt;
        const QString serving = servingNow();
        if (!unreached && serving == address.owner)
            return std::nullopt; // the process is still there: a slow answer, not a gone one
        // A process serving the name without this client's help is one that
        // was started again meanwhile; otherwise creating the object starts it.
        const bool servedAlready = !serving.isEmpty();
        address = {};
        create();
        if (unreached && servedAlready && mayAskAgain)
            return address;
        throw BusError(QString::fromLatin1(kServerGone),
                       QStringLiteral("the process that held the object has ended; the next call goes to %1 (%2: %3)")
                           .arg(address.path, name, error.errorMessage()));
    }
};

RemoteObject::RemoteObject(const QDBusConnection& connection, QString service, const QString& className,
                           QString interfaceName)
    : link_(std::make_shared<Link>(Link{connection, std::move(service), className, std::move(interfaceName), {}}))
{
    setReceiveLimits(link_->connection); // a large answer must not leave the client deaf
    link_->create();
}

RemoteObject::~RemoteObject()
{
    link_->released = true;
    if (link_->address.path.isEmpty())
        return;
    QDBusMessage release = QDBusMessage::createMethodCall(link_->address.owner, QStringLiteral("/"), kComponentServer,
                                                          QStringLiteral("ReleaseObject"));
    release << QVariant::fromValue(QDBusObjectPath(link_->address.path));
    link_->connection.send(release);
}

const QString& RemoteObject::path() const { return link_->address.path; }
const QString& RemoteObject::owner() const { return link_->address.owner; }
const QString& RemoteObject::service() const { return link_->service; }
const QDBusConnection& RemoteObject::connection() const { return link_->connection; }

QDBusMessage RemoteObject::call(const QString& member, const QVariantList& arguments, int timeoutMs) const
{
    Link& link = *link_;
    reach();
    QDBusMessage reply = link.connection.call(link.message(member, arguments), QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage && link.recover(reply, true))
        reply = link.connection.call(link.message(member, arguments), QDBus::Block, timeoutMs);
    return checked(reply);
}

QDBusPendingCall RemoteObject::asyncCall(const QString& member, const QVariantList& arguments, int timeoutMs) const
{
    reach();
    return link_->connection.asyncCall(link_->message(member, arguments), timeoutMs);
}

ObjectAddress RemoteObject::reach() const
{
    if (link_->address.path.isEmpty())
        link_->create();
    return link_->address;
}

std::optional<ObjectAddress> RemoteObject::recover(const QDBusMessage& error, bool mayAskAgain) const
{
    return link_->recover(error, mayAskAgain);
}

RemoteObject::Recovery RemoteObject::recovery() const
{
    return [weak = std::weak_ptr<Link>(link_)](const QDBusMessage& error,
                                               bool mayAskAgain) -> std::optional<ObjectAddress> {
        const std::shared_ptr<Link> link = weak.lock();
        return link ? link->recover(error, mayAskAgain) : std::nullopt;
    };
}

} // namespace tracelet::com
