#pragma once

#include "common/EventRecord.h"

#include <QByteArray>

#include <deque>
#include <memory>
#include <optional>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

class EventDatabase;
class KeptConnection;

struct QueuedEvent {
    qint64 batch = 0; // the spool row holding it
    EventRecord record;
    int refusals = 0; // passes of this process in which the database refused it
};

// The events handed over and not yet committed, in arrival order. Each
// hand-over is written as one row of the spool table (CommitQueue) of the
// event database before it returns, and its events leave the spool in the
// transaction that commits them, so a log store that ends or crashes between
// the two loses nothing and commits nothing twice: the next start loads the
// spool again. A hand-over in the compact form is only checked before it is
// answered; its records are read when the events are first looked at.
class CommitQueue {
public:
    explicit CommitQueue(const EventDatabase& database);
    ~CommitQueue();

    // Loads the spool left by an earlier process; throws when unreadable.
    void load();
    // Writes every queued event into the spool of a fresh database (the old
    // one was set aside), hand-over by hand-over, its refusals forgotten.
    void spoolAgain();
    // Spools and appends copies of `records`; throws (appending nothing) when
    // the spool cannot be written. A hand-over with a key that was already
    // received (within kKeptHandOverKeysDays) is not taken again: returns false.
    bool append(const EventRecordList& records, const QString& key = QString());
    // The same for a list in the compact form (common/EventPack.h), which is
    // spooled as it came; throws tracelet::Error "InvalidArgument" unless
    // `packedList` is exactly one list.
    bool appendPacked(const QByteArray& packedList, const QString& key);

    static constexpr int kKeptHandOverKeysDays = 1;

    bool empty() const { return events_.empty() && unread_.empty(); }
    qsizetype size() const { return qsizetype(events_.size()) + unreadCount_; }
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
    // Records the key within the caller's transaction; false when it is known.
    bool rememberKey(const db::Connection& connection, const QString& key) const;
    // Spools `packedList` (nothing when empty) under `key`; the spool row, 0
    // when none was written, or nothing when the key was known.
    std::optional<qint64> spool(const QByteArray& packedList, const QString& key);
    // Reads the compact hand-overs not yet read into events_.
    void readUnread() const;

    struct Unread {
        qint64 batch = 0;
        QByteArray list;
    };

    const EventDatabase& database_;
    // Hand-overs are spooled on a connection kept open between them.
    std::unique_ptr<KeptConnection> spooling_;
    // Read on first look, behind events_ (a cache of what the spool holds).
    mutable std::deque<QueuedEvent> events_;
    mutable std::deque<Unread> unread_;
    mutable qsizetype unreadCount_ = 0; // their records
};

} // namespace tracelet::bwdb
