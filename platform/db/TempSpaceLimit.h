#pragma once

#include <QByteArray>

#include <memory>

struct sqlite3_vfs;

namespace tracelet::db {

// A file layer for one SQLite connection that holds its temporary files
// (sorting, temporary tables) to a number of bytes at once: a write past it
// fails as a full disk and marks the limit as reached. Every other file
// passes through to the engine's default layer untouched. Registered under a
// name of its own for as long as the object lives; the connection must be
// closed first.
class TempSpaceLimit {
public:
    explicit TempSpaceLimit(qint64 bytes);
    ~TempSpaceLimit();
    TempSpaceLimit(const TempSpaceLimit&) = delete;
    TempSpaceLimit& operator=(const TempSpaceLimit&) = delete;

    // The name to open the connection with (sqlite3_open_v2's last argument).
    const char* vfsName() const;
    qint64 limit() const;
    // Whether a write was refused since the last reset().
    bool reached() const;
    void reset();

    struct Layer;

private:
    std::unique_ptr<Layer> layer_;
};

} // namespace tracelet::db
