#pragma once

#include <QDBusConnection>

namespace tracelet::com {

// libdbus stops reading a connection once the messages it has received and
// not yet freed pass a bound in bytes or in descriptors, and reads again when
// they fall under it, from whichever thread frees the message that takes
// them there; QtDBus's socket notifier lives on its own thread and cannot be
// re-enabled from another.
//
// Bytes: the bus bounds every message (128 MiB on a session bus), so that
// bound is lifted far above it; one large message (a call to a server, a
// large answer to a client) would otherwise leave the connection deaf for
// good. Descriptors: a client can send many, each costing the process one
// descriptor for the message and one for QtDBus's copy, so the bound is kept
// at a quarter of the process's descriptor limit: the connection stops
// reading rather than run the process out of descriptors (which loses the
// connection). A message that may hold descriptors is freed on QtDBus's
// thread (HeldCall), so reading always starts again.
void setReceiveLimits(const QDBusConnection& connection);

} // namespace tracelet::com
