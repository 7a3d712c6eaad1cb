#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tracelet::bwdb {

// What was done with an event database found damaged.
struct SetAside {
    QString reason; // what is wrong with it
    QString path;   // where the file (and its journal) now lies
};

// Looks at an event database file, by the name `name` the log store opens it
// by, before anything writes to it, holding the engine's read lock so that
// nobody writes it meanwhile: a file that is not one (a folder, a text), cut
// short, or that the engine finds malformed is damaged; `thorough` (the last
// run did not end cleanly, or another program wrote the file) runs the
// engine's own quick check as well. Returns why it is damaged, or nothing.
//
// A file another program holds is not judged: the db::EngineError that says
// so (held()) goes to the caller, once `giveUpWaiting` stops the wait or the
// engine's wait ends. So does any failure that is not the engine's word on
// the file (it cannot be opened, a read fails). The check stops, failing,
// once `interrupt` says so.
QString damageIn(const QString& name, bool thorough, std::function<bool()> giveUpWaiting = {},
                 std::function<bool()> interrupt = {});

// A damaged file is never written again: the file at `path` is renamed aside
// as "<path>.damaged-<time>", with what other programs left beside it (their
// journal or write-ahead log), and its spool is left for the caller to read
// (CommitQueue::takeOver). Throws when it cannot be renamed.
SetAside setAside(const QString& path, const QString& reason);

} // namespace tracelet::bwdb
