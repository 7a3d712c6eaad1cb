/*
 * Answers the bus call Open on a LogData object. The caller is checked against the object context,
 * a channel is opened through DirectChannels, and the client's end goes back as the reply. A
 * refusal from DirectChannels becomes a named error under LogData's error prefix.
 */
#include "BWDataLog/DirectChannelAdaptor.h"

#include "BWDataLog/DirectChannels.h"
#include "BWDataLog/LogData.h"
#include "platform/base/Error.h"

#include <unistd.h>

namespace tracelet::bwdatalog {

DirectChannelAdaptor::DirectChannelAdaptor(DirectChannels& channels, LogData& logData, com::ObjectContext context,
                                           QObject* object)
    : QDBusAbstractAdaptor(object), channels_(channels), logData_(logData), context_(std::move(context))
{
}

QDBusUnixFileDescriptor DirectChannelAdaptor::Open(const QDBusMessage& message)
{
    const QString prefix = QLatin1String(LogData::kErrorPrefix);
    if (!context_.admits(message, prefix))
        return QDBusUnixFileDescriptor();
    try {
        const int theirs = channels_.open(logData_, context_.owner);
        QDBusUnixFileDescriptor clientEnd(theirs); // a copy of the descriptor goes with the answer
        ::close(theirs);
        return clientEnd;
    } catch (const Error& error) {
        // The reply is marked delayed so that the empty descriptor returned below is not also
        // sent. The caller gets only the error reply sent on the next line.
        message.setDelayedReply(true);
        context_.connection.send(message.createErrorReply(prefix + QLatin1Char('.') + error.kind(), error.message()));
        return QDBusUnixFileDescriptor();
    }
}

} // namespace tracelet::bwdatalog
