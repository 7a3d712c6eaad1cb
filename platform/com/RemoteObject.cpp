#include "platform/com/RemoteObject.h"

#include "platform/com/ReceiveLimit.h"

#include <QDBusObjectPath>

namespace tracelet::com {

RemoteObject::RemoteObject(const QDBusConnection& connection, QString service, const QString& className,
                           QString interfaceName)
    : connection_(connection), service_(std::move(service)), interfaceName_(std::move(interfaceName))
{
    liftReceiveLimit(connection_); // a large answer must not leave the client deaf
    QDBusMessage create = QDBusMessage::createMethodCall(service_, QStringLiteral("/"),
                                                         QStringLiteral("com.brackwell.ComponentServer"),
                                                         QStringLiteral("CreateObject"));
    create << className;
    path_ = answer<QDBusObjectPath>(checked(connection_.call(create, QDBus::Block, kDefaultTimeoutMs))).path();
}

RemoteObject::~RemoteObject()
{
    QDBusMessage release = QDBusMessage::createMethodCall(service_, QStringLiteral("/"),
                                                          QStringLiteral("com.brackwell.ComponentServer"),
                                                          QStringLiteral("ReleaseObject"));
    release << QVariant::fromValue(QDBusObjectPath(path_));
    release.setAutoStartService(false); // never start a server only to release
    connection_.send(release);
}

QDBusMessage RemoteObject::message(const QString& member, const QVariantList& arguments) const
{
    QDBusMessage msg = QDBusMessage::createMethodCall(service_, path_, interfaceName_, member);
    msg.setArguments(arguments);
    return msg;
}

QDBusMessage RemoteObject::call(const QString& member, const QVariantList& arguments, int timeoutMs) const
{
    return checked(connection_.call(message(member, arguments), QDBus::Block, timeoutMs));
}

QDBusPendingCall RemoteObject::asyncCall(const QString& member, const QVariantList& arguments, int timeoutMs) const
{
    return connection_.asyncCall(message(member, arguments), timeoutMs);
}

} // namespace tracelet::com
