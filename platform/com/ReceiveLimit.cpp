#include "platform/com/ReceiveLimit.h"

#include <dbus/dbus.h>

#include <limits>

namespace tracelet::com {

void liftReceiveLimit(const QDBusConnection& connection)
{
    if (auto* raw = static_cast<DBusConnection*>(connection.internalPointer()))
        dbus_connection_set_max_received_size(raw, std::numeric_limits<int>::max());
}

} // namespace tracelet::com
