#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>

#include <memory>

namespace tracelet::com {

// libdbus counts the descriptors that received messages hold, stops reading
// the connection past a bound (see setReceiveLimits) and reads again when the
// message that takes the count under it is freed, from whichever thread frees
// it; QtDBus can start reading only on its own thread. So every call a server
// receives with descriptors is freed there: held from its delivery until the
// delivery has ended (QtDBus's own copy gone with it), then freed on QtDBus's
// thread; its arguments, descriptors among them, go when the delivery has
// ended, as what the server needs of them it has taken by then.

// For the call `message` being delivered now on the server's thread, when it
// carries descriptors.
void freeOnBusThread(const QDBusConnection& connection, const QDBusMessage& message);
void freeOnBusThread(const QDBusContext& context);

// A call a server answers later, held until then and then freed as above.
// Made and answered on the server's thread.
class HeldCall {
public:
    // The call being served in `context`, whose reply is delayed from now on.
    explicit HeldCall(const QDBusContext& context);
    ~HeldCall();
    HeldCall(const HeldCall&) = delete;
    HeldCall& operator=(const HeldCall&) = delete;

    void reply(const QVariantList& values = {}) const;
    void replyWithError(const QString& name, const QString& message) const;

private:
    QDBusConnection connection_;
    // By pointer: QDBusMessage has no move constructor, and a copy left
    // behind by a lambda moved on would keep the message alive where it was.
    std::shared_ptr<QDBusMessage> call_;
};

} // namespace tracelet::com
