/*
 * Raises the connection's byte bound to the largest int, and sets its descriptor bound to a
 * quarter of the process's descriptor limit, at least 16 and never above the bound libdbus already
 * has.
 */
#include "platform/com/ReceiveLimit.h"

#include "platform/base/Descriptors.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <limits>


namespace tracelet::com {

namespace {

constexpr long kFewestDescriptors = 16;

} // namespace

void setReceiveLimits(const QDBusConnection& connection)
{
    auto* raw = static_cast<DBusConnection*>(connection.internalPointer());
    if (!raw)
        return;
    dbus_connection_set_max_received_size(raw, std::numeric_limits<int>::max());
    // A descriptor limit of 1024 gives 256; a limit of 40 gives 16.
    const long descriptors = std::max(kFewestDescriptors, descriptors::limit() / 4);
    dbus_connection_set_max_received_unix_fds(
        raw, long(std::min<long>(descriptors, dbus_connection_get_max_received_unix_fds(raw))));
}

} // namespace tracelet::com
