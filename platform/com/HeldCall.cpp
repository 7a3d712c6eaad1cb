#include "platform/com/HeldCall.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QPointer>

namespace tracelet::com {

namespace {

// Frees `call` on QtDBus's thread (where the bus connection's interface
// object lives) once the event the server's thread handles now has ended,
// with it QtDBus's own copy of the call it delivered.
void freeAfterThisDelivery(const QDBusConnection& connection, std::shared_ptr<QDBusMessage> call)
{
    QObject* busThread = connection.interface();
    QCoreApplication* app = QCoreApplication::instance();
    if (!busThread || !app)
        return;
    QMetaObject::invokeMethod(
        app,
        [busThread = QPointer<QObject>(busThread), call = std::move(call)] {
            call->setArguments({}); // the copies share them: all go
            if (busThread)
                QMetaObject::invokeMethod(busThread, [call] { *call = QDBusMessage(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace

void freeOnBusThread(const QDBusConnection& connection, const QDBusMessage& message)
{
    // Descriptors travel as arguments of type 'h': a call without one holds none.
    if (message.signature().contains(u'h'))
        freeAfterThisDelivery(connection, std::make_shared<QDBusMessage>(message));
}

void freeOnBusThread(const QDBusContext& context)
{
    freeOnBusThread(context.connection(), context.message());
}

HeldCall::HeldCall(const QDBusContext& context)
    : connection_(context.connection()), call_(std::make_shared<QDBusMessage>(context.message()))
{
    context.setDelayedReply(true);
}

HeldCall::~HeldCall()
{
    freeAfterThisDelivery(connection_, std::move(call_));
}

void HeldCall::reply(const QVariantList& values) const
{
    connection_.send(call_->createReply(values));
}

void HeldCall::replyWithError(const QString& name, const QString& message) const
{
    connection_.send(call_->createErrorReply(name, message));
}

} // namespace tracelet::com
