/*
 * Builds the shared parts in declaration order: queue_ uses logs_, and facts_ gets programDir_
 * after an empty folder is replaced.
 */
#include "BWDataLog/DataMarshal.h"

#include "platform/sys/Volume.h"

namespace tracelet::bwdatalog {

DataMarshal::DataMarshal(const QDBusConnection& connection, QString programDir, qsizetype memoryLimit)
    : logs_(connection), queue_(logs_, EventSpool::defaultFolder(), memoryLimit), programDir_(programDir.isEmpty() ? sys::programDir() : std::move(programDir)),
      facts_(programDir_)
{
    registerEventRecordTypes();
}

} // namespace tracelet::bwdatalog
