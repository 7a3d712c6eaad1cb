#pragma once

#include <QString>

namespace tracelet::bwdb {

// Files earlier versions of the log store wrote beside the database for the
// hand-overs that waited in an event database removed or replaced under them
// ("<name>.waiting-<time>"): the spool tables of an event database
// (CommitQueue, HandOvers) and an id of their own, which the take-up that
// spools them in remembers as a key, so that no take-up spools one twice
// (CommitQueue::takeOver). Such a file was written under a temporary name
// ("<path>.part") and renamed into place once whole.
namespace waitingfile {

// The prefix of a key that names a waiting file taken up.
inline constexpr const char* kTakenKey = "waiting file ";
inline constexpr const char* kUnfinished = ".part";

// What an unfinished waiting file `part` a process died writing says, for
// the log: how many events were to move, and where they wait. Removes it and
// its journal.
QString leftUnfinished(const QString& part);

} // namespace waitingfile

} // namespace tracelet::bwdb
