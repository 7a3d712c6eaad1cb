/*
 * Decides whether a call may reach an exported object: the owner's calls pass while the server
 * serves, and any other call is answered here with an error, or with nothing when no reply is
 * wanted.
 */
#include "platform/com/ObjectContext.h"

namespace tracelet::com {

bool ObjectContext::admits(const QDBusMessage& call, const QString& errorPrefix) const
{
    const bool endingNow = ending && ending->has_value();
    if (call.service() == owner && !endingNow)
        return true;
    // Set even when no reply is wanted, so the bus connection sends no answer of its own.
    call.setDelayedReply(true); // answered here, not by the bus connection
    if (!call.isReplyRequired())
        return false;
    if (endingNow)
        connection.send(call.createErrorReply((*ending)->errorName, (*ending)->message));
    else
        connection.send(call.createErrorReply(errorPrefix + QStringLiteral(".AccessDenied"),
                                              QStringLiteral("the object at '%1' belongs to another client").arg(path)));
    return false;
}

} // namespace tracelet::com
