/*
 * Turns D-Bus replies and failures of served calls into errors: checked throws BusError for an
 * error or a missing reply, and replyWithError answers over the bus or throws when the call came
 * directly.
 */
#include "platform/com/BusCall.h"

#include <QDBusConnection>

namespace tracelet::com {

BusError::BusError(QString name, QString message)
    : Error(name.section(QLatin1Char('.'), -1), std::move(message)), name_(std::move(name))
{
}

const QDBusMessage& checked(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw BusError(reply.errorName(), reply.errorMessage());
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw BusError(QStringLiteral("org.freedesktop.DBus.Error.NoReply"), QStringLiteral("no answer to the call"));
    return reply;
}

void replyWithError(const QDBusContext& context, const QString& name, const QString& message)
{
    if (!context.calledFromDBus())
        throw BusError(name, message);
    context.sendErrorReply(name, message);
}

} // namespace tracelet::com
