#pragma once

#include <QString>

namespace tracelet::bwdb {

class EventDatabase;

// The claim of one log store process on an event database: the lock file
// beside the database ("<database>.lock"), locked for as long as the process
// lives and naming it (emptied again at an orderly end). A second process
// (another session bus, a foreground start beside an activated one) cannot
// take it, so it never reads the waiting events of the one that serves.
class DatabaseLock {
public:
    // The kind of the error when another process holds the lock.
    static constexpr const char* kHeldElsewhere = "InUse";

    // Creates the database's folder when missing (owner-only) and takes the
    // lock; throws tracelet::Error saying who holds it when another process
    // does (kind kHeldElsewhere), or why the lock file cannot be used. A
    // holder that is ending (markEnding) is waited for up to
    // `waitForEndingHolder` seconds.
    explicit DatabaseLock(const EventDatabase& database, int waitForEndingHolder = 0);
    // An orderly end: the lock file is emptied, so the next process knows.
    ~DatabaseLock();

    // Says in the lock file that this process serves no more and is
    // finishing its work: a process started meanwhile may wait for the lock.
    void markEnding();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    const QString& path() const { return path_; }
    // False when the process that held the lock before ended without
    // giving it back in order (a crash, a kill): its database deserves a check.
    bool previousRunEndedCleanly() const { return previousRunEndedCleanly_; }

private:
    QString path_;
    int fd_ = -1;
    bool previousRunEndedCleanly_ = true;
};

} // namespace tracelet::bwdb
