#pragma once

#include "platform/db/Connection.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace tracelet::bwdb {

class EventDatabase;

// A connection to the event database kept open between uses and opened anew
// when the file was replaced since (compaction puts a new file in its place).
class KeptConnection {
public:
    // Each connection it opens stops waiting for a locked database once
    // `giveUpWaiting` says so (see db::Connection::setGiveUpWaiting).
    explicit KeptConnection(QString filePath, std::function<bool()> giveUpWaiting = {});

    // The connection, opened first when there is none or the file was replaced.
    const db::Connection& current();
    // Whether the last call to current() opened a new connection.
    bool reopened() const { return reopened_; }
    // Whether a connection is open and its file's path now names another
    // file, or none (the file was removed or replaced).
    bool moved() const;
    // The connection, handed over as it is (still reading the file it has
    // open, whether or not its path names it now); the next current() opens
    // anew. Null when none is open.
    std::unique_ptr<db::Connection> release();
    void close();

private:
    // Which file a path names: a file put in its place has another identity.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static std::optional<FileIdentity> identityOf(const QString& path);

    QString filePath_;
    std::function<bool()> giveUpWaiting_;
    std::unique_ptr<db::Connection> connection_;
    std::optional<FileIdentity> identity_; // of the file connection_ has open
    bool reopened_ = false;
};

// The event database file, the backup folder beside it and the way in. Only
// the log store writes the file; members that write open a connection of
// their own, the queries share one kept open.
class EventDatabase {
public:
    static constexpr const char* kDataSource = "DSBWTracelet2000";

    // The file the data source "DSBWTracelet2000" names, or
    // "BWTracelet2000.db" in the data directory when none is configured.
    static QString configuredPath();

    explicit EventDatabase(QString filePath);

    const QString& filePath() const { return filePath_; }
    QString backupDir() const;
    QString backupPath() const; // "backups/BWTL2Kbak.db" beside the database
    // The database and the files the engine and the log store keep beside it
    // (journal, write-ahead log, shared memory, lock).
    QStringList ownFiles() const;

    // Creates the folders (owner-only), the file, every table and the fixed
    // rows when missing. Throws tracelet::Error naming what failed; a wait
    // for a database another program holds stops once `giveUpWaiting` says so.
    void ensureCreated(std::function<bool()> giveUpWaiting = {}) const;

    // A connection of its own to the database, created first when missing.
    std::unique_ptr<db::Connection> open() const;

    // The connection the read-only queries share, kept open between them and
    // opened anew when the file was replaced since (compaction puts a new
    // file in its place). For reading only; valid until the next call.
    const db::Connection& reader() const;

private:
    QString filePath_;
    // Shared by copies: one process reads through one connection.
    mutable std::shared_ptr<KeptConnection> reader_;
};

} // namespace tracelet::bwdb
