#pragma once

#include <QDBusConnection>

namespace tracelet::bwdb {
class LogsProxy;
}

namespace tracelet::db {
class Recordset;
}

namespace tracelet::addin {

// The add-in's one log store client, shared by the editor, the settings
// dialog and the tool window: created on first use on the session bus as
// it is now (DBUS_SESSION_BUS_ADDRESS read at creation); after a log store
// restart its object is made anew by the proxy itself. Creating it fails as
// a run-time error when the log store cannot be reached. GUI thread only.
bwdb::LogsProxy& objLogs();
// Releases the client and its bus connection; the next use creates it again.
void releaseObjLogs();

// A new connection named `name` to the session bus the environment names
// now (DBUS_SESSION_BUS_ADDRESS, read afresh each time).
QDBusConnection connectToSessionBus(const QString& name);

// The log store's application names (GetApplicationName), waiting at most
// `timeoutMs` for the answer: a call from the user-interface thread must
// not hang the window on a log store that does not answer.
db::Recordset applicationNames(int timeoutMs = 5000);

} // namespace tracelet::addin
