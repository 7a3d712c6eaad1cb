#include "platform/com/EndingCalls.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace tracelet::com {

class EndingCalls::Answerer : public QDBusVirtualObject {
public:
    explicit Answerer(EndingAnswer answer) : answer_(std::move(answer)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() == QDBusMessage::MethodCallMessage && message.isReplyRequired())
            connection.send(message.createErrorReply(answer_.errorName, answer_.message));
        return true;
    }

private:
    const EndingAnswer answer_;
};

// QtDBus hands a virtual object its calls on the object's own thread, and
// registering it gives it a child on the registering thread. The
// connection's own objects (its interface among them) live on the thread
// that dispatches its calls: the answerer lives and is registered there, so
// no call is dispatched between the server's objects leaving and the
// answerer coming.
EndingCalls::EndingCalls(const QDBusConnection& connection, EndingAnswer answer)
    : connection_(connection)
{
    const QDBusConnectionInterface* bus = connection_.interface();
    if (!bus)
        return;
    answerer_ = new Answerer(std::move(answer));
    answerer_->moveToThread(bus->thread());
    QMetaObject::invokeMethod(answerer_, [this] {
        connection_.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        connection_.registerVirtualObject(QStringLiteral("/"), answerer_, QDBusConnection::SubPath);
    }, Qt::BlockingQueuedConnection);
}

// The connection watches the answerer for its end with a call that waits on
// the connection's thread, where the answerer goes: that watch is cut first.
EndingCalls::~EndingCalls()
{
    if (!answerer_)
        return;
    connection_.unregisterObject(QStringLiteral("/"));
    QObject::disconnect(answerer_, &QObject::destroyed, nullptr, nullptr);
    answerer_->deleteLater();
}

} // namespace tracelet::com
