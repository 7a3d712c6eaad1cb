#pragma once

#include "platform/com/BusCall.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace tracelet::com {

// Where an object lives: the unique bus name of the process that holds it,
// and its path there.
struct ObjectAddress {
    QString owner;
    QString path;
};

// An object a client created in a server process: the constructor asks the
// server's component runtime for it (starting the server by activation when it
// is not running), the destructor releases it without waiting. Proxy classes
// hold one and forward each member to call().
//
// Calls go to the process that made the object, never to another that took
// the server's name since. When that process has ended or no longer knows the
// object, the object is made anew in the process serving the name now
// (started by activation if need be): a call that reached nothing is sent
// again there when another process was serving already; otherwise it fails
// with ServerGone, and the next call goes to the new object. A process that
// is ending answers a call it does not serve "<service>.Error.Ending", which
// counts as reaching nothing.
class RemoteObject {
public:
    static constexpr int kDefaultTimeoutMs = 25000;
    // The failure of a call whose server process ended while the object was
    // in use (a new object is in place for the next call).
    static constexpr const char* kServerGone = "com.brackwell.ComponentServer.Error.ServerGone";

    // Throws BusError when the server cannot be started or refuses the class.
    RemoteObject(const QDBusConnection& connection, QString service, const QString& className,
                 QString interfaceName);
    ~RemoteObject();
    RemoteObject(const RemoteObject&) = delete;
    RemoteObject& operator=(const RemoteObject&) = delete;

    // The object's path and the unique name of its process; empty while a
    // new object could not be made (the next call tries again).
    const QString& path() const;
    const QString& owner() const;
    const QString& service() const;
    const QDBusConnection& connection() const;

    // Calls a member and waits for its answer; an error answer throws BusError.
    QDBusMessage call(const QString& member, const QVariantList& arguments = {},
                      int timeoutMs = kDefaultTimeoutMs) const;
    // Calls a member without waiting; the caller watches the pending answer
    // and hands an error answer to recovery().
    QDBusPendingCall asyncCall(const QString& member, const QVariantList& arguments = {},
                               int timeoutMs = kDefaultTimeoutMs) const;

    // The object's address, made anew first when the last attempt failed;
    // throws BusError when it cannot be made.
    ObjectAddress reach() const;

    // For an error answer to a call that did not wait: when it shows the
    // object's process gone (or the object unknown to it), makes the object
    // anew as call() does and returns its address if the call may be sent
    // again there (`mayAskAgain`, and it reached nothing while another process
    // served); throws ServerGone, or the failure to make the object, when not.
    // Returns nothing for a failure of the call's own.
    std::optional<ObjectAddress> recover(const QDBusMessage& error, bool mayAskAgain) const;
    // recover() for answers that may outlive the proxy: it then recovers nothing.
    using Recovery = std::function<std::optional<ObjectAddress>(const QDBusMessage& error, bool mayAskAgain)>;
    Recovery recovery() const;

private:
    struct Link;
    std::shared_ptr<Link> link_;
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
