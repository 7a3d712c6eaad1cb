#pragma once

#include "BWDB/client/LogsProxy.h"

#include <QDBusConnection>

// The viewer's module-wide log store client: made on the first use, on the
// bus given then, and released when the main window closes (or when a
// command asks for it to be released). GUI thread.
namespace tracelet::viewer {

bwdb::LogsProxy& objLogs(const QDBusConnection& bus = QDBusConnection::sessionBus());
void releaseObjLogs();

} // namespace tracelet::viewer
