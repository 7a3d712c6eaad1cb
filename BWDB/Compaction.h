#pragma once

#include "platform/base/FileIdentity.h"
#include "platform/base/UniqueFd.h"

#include <QString>

#include <functional>
#include <optional>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

// Writes a compacted copy of the SQLite database `source` to `target`. The copy
// is made in a temporary file beside `target` and renamed over it only when
// complete, so `target` (even the live database) is never lost half-way.
// Throws tracelet::Error naming the file that failed.
void compactInto(const QString& source, const QString& target);
// The same from the database a connection reads.
void compactInto(const db::Connection& source, const QString& target);

// A copy put in place: a descriptor open on it, and the name `name` gave it.
struct PlacedCopy {
    UniqueFd file;
    QString name;
};

// Replaces `target` with a copy of `source` the same way, and returns a
// descriptor open on the copy in place. With `expected`, only the file of
// that identity is replaced: another put in its place meanwhile is left
// there, the copy is not put in place, and it throws. `name`, when given, is
// asked for another name of the copy (given its temporary path and a
// descriptor on it) before it goes in place; that name is removed again
// when it does not.
PlacedCopy replaceWithCopy(const QString& source, const QString& target,
                           std::optional<FileIdentity> expected = std::nullopt,
                           const std::function<QString(const QString& temporary, int file)>& name = {});

} // namespace tracelet::bwdb
