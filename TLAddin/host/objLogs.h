#pragma once

#include "BWDB/client/LogsProxy.h"

namespace tracelet::addin {

// The add-in's one client of the log store, shared by the editor, the
// settings dialog and the tool window: made on first use, and made again
// when the log store it was made in has gone since (a log store started
// again holds none of the old objects). A log store that cannot be started
// throws com::BusError, a run-time failure for the caller's error report.
// GUI thread only.
bwdb::LogsProxy& objLogs();

// Lets the client go (the tool window's end); the next use makes a new one.
void releaseObjLogs();

// The log store's application names (GetApplicationName), waiting at most
// `timeoutMs` for the answer: a call from the user-interface thread must not
// hang the window on a log store that does not answer. Throws com::BusError.
db::Recordset applicationNames(int timeoutMs = 5000);

} // namespace tracelet::addin
