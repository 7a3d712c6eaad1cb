#pragma once

#include <QDBusConnection>

namespace tracelet::bwdb {
class LogsProxy;
}

// The add-in's one log store client.
namespace tracelet::monitor {

// The client, created on first use on the session bus as it is now
// (DBUS_SESSION_BUS_ADDRESS read at creation). Creating it fails as a
// run-time error when the log store cannot be reached.
bwdb::LogsProxy& objLogs();
// Releases the client and its bus connection; the next use creates it again.
void releaseObjLogs();

// A new connection named `name` to the session bus the environment names
// now (DBUS_SESSION_BUS_ADDRESS, read afresh each time).
QDBusConnection connectToSessionBus(const QString& name);

} // namespace tracelet::monitor
