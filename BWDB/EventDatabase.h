#pragma once

#include "platform/db/Connection.h"

#include <QString>

#include <memory>

namespace tracelet::bwdb {

// The event database file, the backup folder beside it and the way in. Only
// the log store writes the file; every member opens a connection of its own.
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
    // rows when missing. Throws tracelet::Error naming what failed.
    void ensureCreated() const;

    // A connection of its own to the database, created first when missing.
    std::unique_ptr<db::Connection> open() const;

private:
    QString filePath_;
};

} // namespace tracelet::bwdb
