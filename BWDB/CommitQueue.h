#pragma once

#include "BWDB/Intake.h"
#include "common/EventRecord.h"

#include <QByteArray>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

class EventDatabase;
class KeptConnection;

// One hand-over of events as it came: its records in the compact form
// (common/EventPack.h), or the regular file that holds them, read from its
// start (the descriptor is owned: closed when the hand-over goes).
struct HandOver {
    QString key; // empty for a hand-over that may be taken twice
    QByteArray packedList;
    int file = -1;

    HandOver(QString key, QByteArray packedList);
    // Takes a copy of `fileDescriptor`, which the caller keeps.
    static HandOver fromFile(QString key, int fileDescriptor);
    HandOver(HandOver&& other) noexcept;
    HandOver& operator=(HandOver&&) = delete;
    HandOver(const HandOver&) = delete;
    ~HandOver();
};

struct QueuedEvent {
    qint64 batch = 0; // the spool row holding it
    EventRecord record;
    int refusals = 0; // passes of this process in which the database refused it
};

// The events handed over and not yet committed, in arrival order. Each
// hand-over is written as one row of the spool table (CommitQueue) of the
// event database before it is answered, and its events leave the spool in the
// transaction that commits them, so a log store that ends or crashes between
// the two loses nothing and commits nothing twice: the next start loads the
// spool again. Hand-overs are checked, spooled and queued off the server's
// thread (see Intake), in the order they came; their records are read when
// the events are first looked at. The events are the intake thread's: another
// thread looks at them only while the intake is idle (after
// finishHandOvers()), except for empty() and size(), which any thread may ask.
class CommitQueue {
public:
    // The most bytes a hand-over file may hold.
    static constexpr qsizetype kMaxFileBytes = 64 * 1024 * 1024;
    // Keys of keyed hand-overs are remembered this long.
    static constexpr int kKeptHandOverKeysDays = 1;

    // Hand-overs are read, checked and spooled on `intake`'s thread.
    CommitQueue(const EventDatabase& database, Intake& intake);
    ~CommitQueue();

    // Loads the spool left by an earlier process; throws when unreadable.
    void load();
    // Writes every queued event into the spool of a fresh database (the old
    // one was set aside), hand-over by hand-over, its refusals forgotten.
    void spoolAgain();
    // Spools and appends copies of `records`, after the hand-overs under way;
    // throws (appending nothing) when the spool cannot be written. A
    // hand-over with a key that was already received (within
    // kKeptHandOverKeysDays) is not taken again: returns false.
    bool append(const EventRecordList& records, const QString& key = QString());
    // The same for a hand-over in the compact form (common/EventPack.h);
    // throws tracelet::Error "InvalidArgument" unless it is exactly one list
    // of records of at most eventpack::kMaxRecordBytes each.
    bool appendPacked(HandOver handOver);
    // The same without waiting: `done` gets the error, or nothing once the
    // events are queued (or were received before).
    void handOver(HandOver handOver, Intake::Done done);
    // Waits until the hand-overs under way are queued or refused, and answered.
    void finishHandOvers();

    bool empty() const { return size() == 0; }
    qsizetype size() const { return count_; }
    const std::deque<QueuedEvent>& events() const
    {
        readUnread();
        return events_;
    }

    // Within the caller's transaction, removes the first `count` events from
    // the spool (a hand-over committed in part keeps the rest of its events);
    // the caller calls dropFront(count) once that transaction committed.
    void unspoolFront(const db::Connection& connection, qsizetype count) const;
    void dropFront(qsizetype count);

    // Counts one more refusal of the event at `index`; returns its refusals so far.
    int noteRefusal(qsizetype index)
    {
        readUnread();
        return ++events_[size_t(index)].refusals;
    }

private:
    // A hand-over written to the spool.
    struct Spooled {
        qint64 batch = 0; // its spool row; 0 when nothing was written
        QByteArray packedList;
        qsizetype count = 0;   // its records
        bool repeated = false; // its key was received before: nothing was spooled
    };
    // Reads, checks and spools a hand-over; on the intake's thread.
    Spooled spool(HandOver& handOver);
    // Records the key within the caller's transaction; false when it is known.
    static bool rememberKey(const db::Connection& connection, const QString& key);
    // Appends a spooled hand-over; false when its key was known.
    bool take(const Spooled& spooled);
    // Reads the compact hand-overs not yet read into events_.
    void readUnread() const;
    // Sets count_ from what is queued.
    void recount();

    struct Unread {
        qint64 batch = 0;
        QByteArray list;
    };

    const EventDatabase& database_;
    Intake& intake_;
    // Used on the intake's thread only, kept open between hand-overs.
    std::unique_ptr<KeptConnection> spooling_;
    // Read on first look, behind events_ (a cache of what the spool holds).
    mutable std::deque<QueuedEvent> events_;
    mutable std::deque<Unread> unread_;
    mutable qsizetype unreadCount_ = 0; // their records
    std::atomic<qsizetype> count_ = 0;  // every queued event, read or not
};

} // namespace tracelet::bwdb
