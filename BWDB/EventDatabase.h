#pragma once

#include "BWDB/HeldFiles.h"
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
// the log store writes the file, on its own thread, one piece of work after
// another (see LogStore); the queries share one connection kept open.
//
// The log store takes up the file at the path (LogStore): from then on that
// file is the one in use, held by a descriptor and opened by a name of the
// store's own (HeldFiles), until another program removes or replaces it and
// the store lets it go, or the store puts a compacted copy in its place and
// uses that. Copies of an EventDatabase share what is in use.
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
    // The names the store gives the files it holds.
    const HeldFiles& held() const { return *held_; }
    // Whether `path` is one of the database's own files: the file, the
    // engine's and the log store's files beside it, those it holds.
    bool ownsFile(const QString& path) const;

    // Files earlier versions of the log store left beside the database for
    // the events that waited in a file removed or replaced under them
    // ("<name>.waiting-<time>"), oldest first, and those a process died
    // writing (never put in place).
    QStringList waitingFiles() const;
    QStringList unfinishedWaitingFiles() const;

    // Creates the folders (owner-only), the file, every table and the fixed
    // rows when missing. Throws tracelet::Error naming what failed; a wait
    // for a database another program holds stops once `giveUpWaiting` says so.
    void ensureCreated(std::function<bool()> giveUpWaiting = {}) const;

    // A connection of its own to the file in use, or with none in use to the
    // file at the path, created first when missing.
    std::unique_ptr<db::Connection> open() const;

    // The connection the read-only queries share, kept open between them and
    // opened anew once another file is taken up. For reading only, on one
    // thread; valid until the next call.
    const db::Connection& reader() const;
    // Closes the queries' connection, on its thread: it opens anew at its next use.
    void closeReader() const;

    // The file `file` is open on, just taken up under its own name
    // `ownName` (empty: the file system gives it none, and it is opened by
    // the path), is in use from now on, the descriptor held until it is let
    // go: every kept connection opens anew at its next use, on that file
    // alone. Any thread.
    void use(UniqueFd file, QString ownName) const;
    // What was in use, handed over; nothing is in use until the next use().
    struct InUse {
        UniqueFd file;
        QString ownName;
        FileIdentity identity;
    };
    InUse letGo() const;
    bool inUse() const;
    std::optional<FileIdentity> inUseIdentity() const;
    // The name every connection opens the file in use by (its own name, or
    // the path); the path when none is in use.
    QString inUseName() const;
    // Whether a file is in use and the path now names another file, or none.
    bool replaced() const;
    // Whether the store's own name for the file in use still names it (none
    // given, or none in use: yes).
    bool ownNameHolds() const;
    // Whether the file in use was put in WAL mode (by another program).
    bool inWalMode() const;
    // Counts the changes of what is in use (see KeptConnection).
    quint64 generation() const;
    // The error of work that found the file in use no longer at the path.
    Error replacedError() const;

    // A connection to the file in use, opened by its own name; throws
    // replacedError() when the path names another file by then. With none
    // in use, the file at the path.
    std::unique_ptr<db::Connection> openInUse(db::Connection::Mode mode = db::Connection::Mode::ReadWrite) const;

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
    // The change counter in the header of the file in use (which every
    // commit moves on); none when nothing is in use or it cannot be read.
    std::optional<quint32> changeCounter() const;

    QString filePath_;
    std::shared_ptr<const HeldFiles> held_;
    std::shared_ptr<Shared> shared_;
    // The queries' connection, shared by the copies made after it opened.
    mutable std::shared_ptr<KeptConnection> reader_;
};

} // namespace tracelet::bwdb
