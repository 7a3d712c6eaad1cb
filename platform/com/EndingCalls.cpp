#include "platform/com/EndingCalls.h"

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

EndingCalls::EndingCalls(const QDBusConnection& connection, EndingAnswer answer)
    : connection_(connection), answerer_(new Answerer(std::move(answer)))
{
    thread_.setObjectName(QStringLiteral("ending calls"));
    answerer_->moveToThread(&thread_);
    thread_.start();
    connection_.registerVirtualObject(QStringLiteral("/"), answerer_, QDBusConnection::SubPath);
}

EndingCalls::~EndingCalls()
{
    connection_.unregisterObject(QStringLiteral("/"));
    thread_.quit();
    thread_.wait();
    delete answerer_;
}

} // namespace tracelet::com
