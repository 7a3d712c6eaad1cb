#pragma once

#include "platform/com/BusCall.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QVariantList>

namespace tracelet::com {

// An object a client created in a server process: the constructor asks the
// server's component runtime for it (starting the server by activation when it
// is not running), the destructor releases it without waiting. Proxy classes
// hold one and forward each member to call().
class RemoteObject {
public:
    static constexpr int kDefaultTimeoutMs = 25000;

    // Throws BusError when the server cannot be started or refuses the class.
    RemoteObject(const QDBusConnection& connection, QString service, const QString& className,
                 QString interfaceName);
    ~RemoteObject();
    RemoteObject(const RemoteObject&) = delete;
    RemoteObject& operator=(const RemoteObject&) = delete;

    const QString& path() const { return path_; }
    const QString& service() const { return service_; }
    const QDBusConnection& connection() const { return connection_; }

    // Calls a member and waits for its answer; an error answer throws BusError.
    QDBusMessage call(const QString& member, const QVariantList& arguments = {},
                      int timeoutMs = kDefaultTimeoutMs) const;
    // Calls a member without waiting; the caller watches the pending answer.
    QDBusPendingCall asyncCall(const QString& member, const QVariantList& arguments = {},
                               int timeoutMs = kDefaultTimeoutMs) const;

private:
    QDBusMessage message(const QString& member, const QVariantList& arguments) const;

    QDBusConnection connection_;
    QString service_;
    QString interfaceName_;
    QString path_;
};

// An answer value as T, whether QtDBus already converted it or left it marshalled.
template <typename T>
T argumentAs(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<T>(value.value<QDBusArgument>());
    return value.value<T>();
}

// The answer's value at `index` as T; throws BusError when the answer has fewer.
template <typename T>
T answer(const QDBusMessage& reply, int index = 0)
{
    if (reply.arguments().size() <= index)
        throw BusError(QStringLiteral("org.freedesktop.DBus.Error.InvalidSignature"),
                       QStringLiteral("the answer of %1 has no value %2").arg(reply.member()).arg(index));
    return argumentAs<T>(reply.arguments().at(index));
}

} // namespace tracelet::com
