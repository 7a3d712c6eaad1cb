#pragma once

#include <QDBusConnection>

namespace tracelet::com {

// libdbus stops reading a connection once 63 MiB of received messages wait,
// and reading resumes from whichever thread frees them; QtDBus's socket
// notifier lives on its own thread and cannot be re-enabled from another, so
// one large message (a call to a server, a large answer to a client) would
// leave the connection deaf for good. The bus bounds every message (128 MiB
// on a session bus), so the limit is lifted far above it.
void liftReceiveLimit(const QDBusConnection& connection);

} // namespace tracelet::com
