#pragma once

#include <QString>

namespace tracelet::bwdb {

// Writes a compacted copy of the SQLite database `source` to `target`. The copy
// is made in a temporary file beside `target` and renamed over it only when
// complete, so `target` (even the live database) is never lost half-way.
// Throws tracelet::Error naming the file that failed.
void compactInto(const QString& source, const QString& target);

// Replaces `target` with a copy of `source` the same way.
void replaceWithCopy(const QString& source, const QString& target);

} // namespace tracelet::bwdb
