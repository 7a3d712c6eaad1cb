#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tracelet::bwdb {

// The log store keeps its file in rollback-journal mode, whose journal lies
// beside the name the store opens the file by and so goes with the file. A
// write-ahead log (WAL mode, which another program may switch the file to)
// lies beside whatever name that program used: these put such a file back,
// and keep a write-ahead log away from the files it was not written for.

// Whether the header bytes of a database file say WAL mode.
bool walModeIn(int file);

// The file at `path`, which another program put in WAL mode, has its
// write-ahead log beside `path` checkpointed into it and goes back to a
// rollback journal, waiting while another program has it open in WAL mode.
// Throws db::EngineError (held()) once `giveUp`, asked at each step of the
// wait, says so.
void leaveWalMode(const QString& path, const std::function<bool()>& giveUp);

// A write-ahead log beside `path` while the file there is in rollback mode
// was written for another file: it is renamed aside ("-wal.stray-<time>"),
// with its index, so that no program applies it to this one. Where it went,
// or nothing when there was none.
std::optional<QString> setAsideStrayLog(const QString& path);

// Moves the write-ahead log beside `from` to lie beside `to` (the file it was
// written for, under another name); whether there was one.
bool moveLog(const QString& from, const QString& to);

} // namespace tracelet::bwdb
