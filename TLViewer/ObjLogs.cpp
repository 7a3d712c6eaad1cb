/*
 * Keeps one log store client for the whole module: objLogs makes it on the first call with that
 * call's bus and returns it after that, and releaseObjLogs destroys it.
 */
#include "TLViewer/ObjLogs.h"

#include <memory>

namespace tracelet::viewer {

namespace {
std::unique_ptr<bwdb::LogsProxy>& shared()
{
    static std::unique_ptr<bwdb::LogsProxy> logs;
    return logs;
}
} // namespace

bwdb::LogsProxy& objLogs(const QDBusConnection& bus)
{
    // A later call ignores its `bus`.
    if (!shared())
        shared() = std::make_unique<bwdb::LogsProxy>(bus);
    return *shared();
}

void releaseObjLogs() { shared().reset(); }

} // namespace tracelet::viewer
