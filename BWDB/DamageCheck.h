#pragma once

#include "common/EventRecord.h"

#include <QString>

#include <optional>

namespace tracelet::bwdb {

class EventDatabase;

// What was done with an event database found damaged.
struct SetAside {
    QString reason;        // what is wrong with it
    QString path;          // where the file (and its journal) now lies
    EventRecordList spool; // the waiting events that could still be read from it
};

// Looks at the event database before anything writes to it: a file that is
// not one (a folder, a text), cut short, or whose schema cannot be read is
// damaged; `thorough` (the last run did not end cleanly) runs the engine's own
// quick check as well. A damaged file is never written again: it is renamed
// aside, its journal with it, as "<name>.damaged-<time>", and the waiting
// events still readable in it are returned for the fresh database.
std::optional<SetAside> setAsideIfDamaged(const EventDatabase& database, bool thorough);

} // namespace tracelet::bwdb
