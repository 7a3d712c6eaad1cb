#include "BWDataLog/DirectChannelAdaptor.h"

#include "BWDataLog/DirectChannel.h"
#include "BWDataLog/LogData.h"

#include <unistd.h>

namespace tracelet::bwdatalog {

DirectChannelAdaptor::DirectChannelAdaptor(LogData& logData, com::ObjectContext context, QObject* object)
    : QDBusAbstractAdaptor(object), logData_(logData), context_(std::move(context))
{
}

QDBusUnixFileDescriptor DirectChannelAdaptor::Open(const QDBusMessage& message)
{
    const QString prefix = QLatin1String(LogData::kErrorPrefix);
    auto refuse = [&](const QString& kind, const QString& text) {
        message.setDelayedReply(true);
        context_.connection.send(message.createErrorReply(prefix + QLatin1Char('.') + kind, text));
        return QDBusUnixFileDescriptor();
    };
    if (message.service() != context_.owner)
        return refuse(QStringLiteral("AccessDenied"),
                      QStringLiteral("the object at '%1' belongs to another client").arg(context_.path));
    const auto [mine, theirs] = DirectChannel::socketPair();
    if (mine < 0)
        return refuse(QStringLiteral("Failed"), QStringLiteral("no direct channel can be opened: %1").arg(qt_error_string(errno)));
    new DirectChannel(logData_, mine, parent());
    QDBusUnixFileDescriptor clientEnd(theirs); // a copy of the descriptor goes with the answer
    ::close(theirs);
    return clientEnd;
}

} // namespace tracelet::bwdatalog
