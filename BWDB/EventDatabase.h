#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

class KeptConnection;

// The event database file, the backup folder beside it and the way in. Only
// the log store writes the file; members that write open a connection of
// their own, the queries share one kept open.
//
// The log store takes up the file at the path (LogStore): from then on that
// file is the one in use, until another program removes or replaces it, or
// the store puts a compacted copy in its place and takes that up. Copies of
// an EventDatabase share what is in use.
class EventDatabase {
public:
    static constexpr const char* kDataSource = "DSBWTracelet2000";

    // The file the data source "DSBWTracelet2000" names, or
    // "BWTracelet2000.db" in the data directory when none is configured.
    static QString configuredPath();

    explicit EventDatabase(QString filePath);
    ~EventDatabase();
    EventDatabase(const EventDatabase&);
    EventDatabase& operator=(const EventDatabase&) = delete;

    const QString& filePath() const { return filePath_; }
    QString backupDir() const;
    QString backupPath() const; // "backups/BWTL2Kbak.db" beside the database
    // The database and the files the engine and the log store keep beside it
    // (journal, write-ahead log, shared memory, lock).
    QStringList ownFiles() const;

    // Where the events waiting in a file removed or replaced under the log
    // store go ("<name>.waiting-<time>"), and those found there now, oldest first.
    QString newWaitingFilePath() const;
    QStringList waitingFiles() const;
    // Waiting files a process died writing (never put in place).
    QStringList unfinishedWaitingFiles() const;

    // Creates the folders (owner-only), the file, every table and the fixed
    // rows when missing. Throws tracelet::Error naming what failed; a wait
    // for a database another program holds stops once `giveUpWaiting` says so.
    void ensureCreated(std::function<bool()> giveUpWaiting = {}) const;

    // A connection of its own to the database, created first when missing.
    std::unique_ptr<db::Connection> open() const;

    // The connection the read-only queries share, kept open between them and
    // opened anew once another file is taken up. For reading only, on one
    // thread; valid until the next call. While another file is in place of
    // the one in use, it asks for a take-up (see setTakeUpRequest) and reads
    // the file in use meanwhile.
    const db::Connection& reader() const;
    // What reader() calls when it finds the file in use replaced.
    void setTakeUpRequest(std::function<void()> request) const;

    // The file now at the path becomes the one in use: every kept connection
    // opens anew at its next use. Any thread.
    void useFileAtPath() const;
    // Nothing is in use until the next useFileAtPath().
    void letGo() const;
    bool inUse() const;
    // Whether a file is in use and the path now names another file, or none.
    bool replaced() const;
    // Counts the take-ups (see KeptConnection).
    quint64 generation() const;

private:
    struct Shared;

    // The files beside the database whose names go on from its own with `infix`, by name.
    QStringList filesBeside(QLatin1StringView infix) const;

    QString filePath_;
    std::shared_ptr<Shared> shared_;
    // The queries' connection, shared by the copies made after it opened.
    mutable std::shared_ptr<KeptConnection> reader_;
};

} // namespace tracelet::bwdb
