#include "platform/com/ObjectContext.h"

namespace tracelet::com {

bool ObjectContext::admits(const QDBusMessage& call, const QString& errorPrefix) const
{
    if (call.service() == owner)
        return true;
    call.setDelayedReply(true); // answered here, not by the bus connection
    if (call.isReplyRequired())
        connection.send(call.createErrorReply(errorPrefix + QStringLiteral(".AccessDenied"),
                                              QStringLiteral("the object at '%1' belongs to another client").arg(path)));
    return false;
}

} // namespace tracelet::com
