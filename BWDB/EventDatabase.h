#pragma once

#include "platform/base/Error.h"
#include "platform/base/FileIdentity.h"
#include "platform/base/UniqueFd.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tracelet::bwdb {

class KeptConnection;

// The event database file, the backup folder beside it and the way in. Only
// the log store writes the file; members that write open a connection of
// their own, the queries share one kept open.
//
// The log store takes up the file at the path (LogStore): from then on that
// file is the one in use, held by a descriptor, until another program
// removes or replaces it and the store lets it go, or the store puts a
// compacted copy in its place and uses that. Copies of an EventDatabase share
// what is in use.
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
    // On the application's thread, once the log store follows the file (see
    // setFollow), the file at the path is taken up first when it is not the
    // one in use.
    std::unique_ptr<db::Connection> open() const;

    // The connection the read-only queries share, kept open between them and
    // opened anew once another file is taken up. For reading only, on one
    // thread; valid until the next call. The file at the path is taken up
    // first when it is not the one in use, as for open(): no query reads a
    // file another has taken the place of (its journal, found by its name,
    // would be the other's).
    const db::Connection& reader() const;
    // What open() and reader() call on the application's thread while the
    // file at the path is not the one in use: the log store's follow, waited
    // for; it throws when the file cannot be taken up.
    void setFollow(std::function<void()> follow) const;

    // The file `file` is open on, the one just taken up, is in use from now
    // on, the descriptor held until it is let go: every kept connection opens
    // anew at its next use, on that file alone. Any thread.
    void use(UniqueFd file) const;
    // Nothing is in use until the next use(); kept connections open anew.
    void letGo() const;
    bool inUse() const;
    std::optional<FileIdentity> inUseIdentity() const;
    // Whether a file is in use and the path now names another file, or none.
    bool replaced() const;
    // Counts the changes of what is in use (see KeptConnection).
    quint64 generation() const;
    // The error of work that found the file in use no longer at the path.
    Error replacedError() const;

    // A connection to the file in use, opened by its path; throws
    // replacedError() when the path names another file by then. With none
    // in use, the file at the path.
    std::unique_ptr<db::Connection> openInUse(db::Connection::Mode mode = db::Connection::Mode::ReadWrite) const;
    // A connection reading the file in use through the descriptor held,
    // wherever the file lies now; none when nothing is in use.
    std::unique_ptr<db::Connection> readInUse() const;
    // Where the file in use lies now, as the system names it (ending
    // " (deleted)" once removed); empty when nothing is in use.
    QString inUseLocation() const;

    // Watches a write transaction of the log store on the file in use, from
    // just after it began (the engine's write lock held, so no other
    // connection commits meanwhile) to just before it commits. Nothing may
    // be written into a file no longer at the path (it would go with it),
    // nor into one whose bytes another program wrote over meanwhile (a copy
    // written over it, as cp does): the pages the transaction read before
    // would spoil that copy.
    class WriteWatch {
    public:
        // Throws replacedError() when the file in use is no longer at the path.
        explicit WriteWatch(const EventDatabase& database);
        // Throws when the file in use is no longer at the path, or was written over.
        void check() const;

    private:
        const EventDatabase& database_;
        std::optional<quint32> changes_; // the file's change counter as it began
    };

private:
    struct Shared;

    // The files beside the database whose names go on from its own with `infix`, by name.
    QStringList filesBeside(QLatin1StringView infix) const;
    // On the application's thread: the follow, while the file at the path is not the one in use.
    void followFirst() const;
    // The change counter in the header of the file in use (which every
    // commit moves on); none when nothing is in use or it cannot be read.
    std::optional<quint32> changeCounter() const;

    QString filePath_;
    std::shared_ptr<Shared> shared_;
    // The queries' connection, shared by the copies made after it opened.
    mutable std::shared_ptr<KeptConnection> reader_;
};

} // namespace tracelet::bwdb
