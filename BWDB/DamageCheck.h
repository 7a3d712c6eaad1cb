#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tracelet::bwdb {

class EventDatabase;

// What was done with an event database found damaged.
struct SetAside {
    QString reason; // what is wrong with it
    QString path;   // where the file (and its journal) now lies
};

// Looks at the event database before anything writes to it, holding the
// engine's read lock so that nobody writes it meanwhile: a file that is not
// one (a folder, a text), cut short, or that the engine finds malformed is
// damaged; `thorough` (the last run did not end cleanly) runs the engine's
// own quick check as well. A damaged file is never written again: it is
// renamed aside, its journal with it, as "<name>.damaged-<time>", and its
// spool is left for the caller to read (CommitQueue::takeOver).
//
// A file another program holds is not judged: the db::EngineError that says
// so (held()) goes to the caller, once `giveUpWaiting` stops the wait or the
// engine's wait ends. So does any failure that is not the engine's word on
// the file (it cannot be opened, a read fails), the file left as it is.
std::optional<SetAside> setAsideIfDamaged(const EventDatabase& database, bool thorough,
                                          std::function<bool()> giveUpWaiting = {});

} // namespace tracelet::bwdb
