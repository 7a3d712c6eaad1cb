#pragma once

#include "BWDB/Intake.h"
#include "platform/base/Error.h"
#include "common/EventRecord.h"

#include <QByteArray>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

class EventDatabase;
class KeptConnection;

// One hand-over of events as it came: its records in the compact form
// (common/EventPack.h), or the regular file that holds them, read from its
// start (the descriptor is owned: closed once read, or when the hand-over goes).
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
    void closeFile();
};

// The events handed over and not yet committed, in arrival order. Each
// hand-over is written as one row of the spool table (CommitQueue) of the
// event database, with the count of its events, before it is answered, and
// its events leave the spool in the transaction that commits them, so a log
// store that ends or crashes between the two loses nothing and commits
// nothing twice: the next start takes the spool up again, reading what each
// row holds and not its list. Hand-overs are checked, spooled and queued off
// the server's thread (see Intake), in the order they came.
//
// The queue holds the spooled lists of the first hand-overs in memory, up to
// its bound; the lists of those past it stay in the spool alone and are read
// back when a pass comes to them, and a pass reads one event at a time. So
// the memory waiting events take stays bounded however many wait.
//
// When the file at the database's path is removed or replaced under it, what
// waits stays in that file, which the log store keeps under a name of its own
// (forget), and the take-up of the file now there spools it in (load,
// takeOver). Each row keeps a token of its own wherever it moves, so no row
// is spooled twice into one file, and rows of two copies that went apart
// never pass for each other.
// A row found cut short or missing is set aside with what it held: only the
// events whose bytes are gone are lost, and the log says how many.
//
// The queue is the intake thread's: another thread looks at it only while
// the intake is idle (after finishHandOvers()), except for empty() and
// size(), which any thread may ask.
class CommitQueue {
public:
    // The most bytes a hand-over file may hold.
    static constexpr qsizetype kMaxFileBytes = 64 * 1024 * 1024;
    // Keys of keyed hand-overs, and the tokens of committed spool rows, are
    // remembered this long.
    static constexpr int kKeptHandOverKeysDays = 1;
    // The most bytes of spooled lists held in memory.
    static constexpr qsizetype kHeldBytes = 64 * 1024 * 1024;
    // Hand-overs that carry their events in the call wait to be spooled with
    // at most about this many bytes of them in all; one that would pass it is
    // refused with kBusy (a lone one is always taken), and its sender hands
    // it over again.
    static constexpr qsizetype kWaitingBytes = 64 * 1024 * 1024;
    // At most this many hand-over files wait to be spooled, each holding a
    // descriptor or two, and no more than a sixteenth of the process's
    // descriptor limit; one more is refused with kBusy.
    static constexpr int kWaitingFiles = 256;
    static int waitingFilesBound();
    static constexpr const char* kBusy = "Busy";

    // A place in the queue: `events` from its front, which are the hand-overs
    // before the `handOver`-th and the first `record` records of that one,
    // which fill its list up to byte `offset`.
    struct Position {
        qsizetype events = 0;
        qsizetype handOver = 0;
        qsizetype record = 0;
        qsizetype offset = 0;
    };

    // A spooled hand-over a reader found holding fewer whole records than
    // its count: cut short or overwritten part way, or missing altogether.
    struct Damage {
        qsizetype handOver = 0;   // its place in the queue
        qsizetype readable = 0;   // its first records that read whole
        qsizetype lost = 0;       // the rest
        std::optional<QByteArray> found; // its row as it was found; none when missing
        qsizetype readableEnd = 0; // the byte after its last whole record
    };

    // Reads the queued events in order, one at a time, for a commit pass on
    // the intake's thread; a list that is in the spool alone is read back
    // through `connection`. A hand-over that reads only in part is read as
    // far as it reads, and noted (damage()).
    class Reader {
    public:
        Reader(const CommitQueue& queue, const db::Connection& connection);
        // The next event, or nothing after the last; valid until the next call.
        const EventRecord* next();
        // Just before the event next() returns next.
        const Position& position() const { return position_; }
        // `at`, moved past the hand-overs right after it that hold nothing
        // readable: the same place, once their damage is dealt with.
        Position settled(Position at) const;
        // The spool row that keeps the events from `from` (a place within
        // the hand-over this reader is in) to the end of what reads of it.
        QByteArray rest(const Position& from) const;
        // How many events that row keeps.
        qsizetype restCount(const Position& from) const;
        // The hand-overs read so far that read only in part, in order.
        const std::vector<Damage>& damage() const { return damage_; }
        // The token of the `handOver`-th hand-over, once read; empty for one
        // spooled without a token and not read.
        QString tokenOf(qsizetype handOver) const;

    private:
        void load();

        const CommitQueue& queue_;
        const db::Connection& connection_;
        Position position_;
        qsizetype loaded_ = -1; // the hand-over whose list is in list_
        qsizetype readable_ = 0; // its whole records
        qsizetype readableEnd_ = 0; // where the last of them ends
        QByteArray list_;
        EventRecord event_;
        std::vector<Damage> damage_;
        std::map<qsizetype, QString> tokens_; // of hand-overs read that were spooled without one
    };

    // Hand-overs are read, checked and spooled on `intake`'s thread; the
    // spooling connection stops waiting for a locked database once
    // `giveUpWaiting` says so. At most `heldBytes` of lists stay in memory.
    CommitQueue(const EventDatabase& database, Intake& intake, std::function<bool()> giveUpWaiting = {},
                qsizetype heldBytes = kHeldBytes);
    ~CommitQueue();

    // What taking events over from elsewhere came to.
    struct TakenOver {
        qsizetype events = 0; // queued
        qsizetype lost = 0;   // whose bytes could not be read
        qsizetype uncounted = 0; // rows lost whose count could not be read either
        bool before = false;  // a waiting file taken up before: nothing taken

        // The whole records of `found`, a list of `count` events (none: its
        // row is missing), as a list of their own with their number; they
        // are counted here as taken, the rest as lost.
        std::pair<QByteArray, qsizetype> take(const std::optional<QByteArray>& found, qsizetype count);
    };
    // A file to take over that cannot be read: nothing more of it was taken.
    class Unreadable : public Error {
    public:
        using Error::Error;
    };
    // How much of a file to take over must read.
    enum class Reading {
        Whole,  // every row, or the file stays where it is, named in the log (a waiting file of an earlier version)
        AsFarAsItReads, // a file let go, or set aside as damaged: a damaged row costs only its own events
    };

    // `follow` runs on the intake's thread before each hand-over is spooled
    // and each pass (follow()): the log store makes sure the file at the path
    // is the one in use.
    void setFollow(std::function<void()> follow) { follow_ = std::move(follow); }
    void follow() const
    {
        if (follow_)
            follow_();
    }

    // Takes up the spool of the file in use, in place of what was queued:
    // each row's count, not its list, which is read when its pass comes. A
    // row that holds no event is set aside. On the intake's thread. Throws
    // when unreadable.
    void load();
    // Spools and queues the rows of the spool `from` reads (a file let go,
    // a database set aside as damaged, a waiting file; `label` names it),
    // after what is queued, with the keys it received, a part of a few MiB
    // at a time, each in a transaction of its own. A row the spool holds
    // already, or committed within kKeptHandOverKeysDays (by its token), is
    // not taken twice, nor a waiting file taken up before (`before`). Each
    // row is read on its own: a damaged one loses only its own events.
    // Throws Unreadable when the spool cannot be listed, or, `Whole`, a row
    // cannot be read, having taken what came before; any other error is the
    // spool's. `stop`, called between two rows, stops it by throwing. On
    // the intake's thread.
    TakenOver takeOver(const db::Connection& from, const QString& label, Reading reading,
                       const std::function<void()>& stop = {});
    // The file in use is let go: what was queued waits in its spool alone.
    void forget();
    // Closes the spooling connection: it opens anew at its next use.
    void closeSpool();
    // What waits, as the queue holds it, for a file whose spool was written
    // over: the rows whose lists are held in memory can be spooled again.
    struct Held {
        QString token;
        qsizetype count = 0;
        QByteArray list; // empty when not held
    };
    std::vector<Held> held() const;
    // Spools `rows` again into the file in use, skipping those its spool
    // holds or committed lately; a row not held in memory is lost.
    TakenOver spoolAgain(const std::vector<Held>& rows);
    // Whether the spool holds just what the queue holds, from its first row
    // to its last: not so once a copy was written over the file in place.
    // On the intake's thread.
    bool spoolMatchesQueue();
    // The events a waiting file holds.
    static qsizetype eventsIn(const QString& path);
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
    // events are queued (or were received before); `deadline` answers it
    // when it is not being spooled by then. Called on the intake's owning
    // thread, as `done` is.
    void handOver(HandOver handOver, Intake::Done done, std::optional<Intake::Deadline> deadline = {});
    // Waits until the hand-overs under way are queued or refused, and answered.
    void finishHandOvers();

    bool empty() const { return size() == 0; }
    qsizetype size() const { return count_; }
    // The bytes of spooled lists held in memory.
    qsizetype heldBytes() const { return heldBytes_; }
    // Every queued event, read from memory and the spool (for a look at the
    // queue while the intake is idle).
    EventRecordList events() const;

    // A reader from the front, for a pass that begins.
    Reader reader(const db::Connection& connection);
    // Within the caller's transaction, removes the events before `upTo` (a
    // settled place `reader` reached) from the spool: a hand-over committed
    // in part keeps the rest of its events. The damaged hand-overs it read
    // are set aside in SetAsideHandOvers, keeping what reads of them. The
    // caller calls dropFront(reader, upTo) once that transaction committed.
    void unspoolFront(const db::Connection& connection, const Reader& reader, const Position& upTo) const;
    void dropFront(const Reader& reader, const Position& upTo);

    // Counts one more refusal of the event `index` places from the front
    // (the first one a pass did not commit); returns its refusals so far.
    int noteRefusal(qsizetype index);

private:
    // A spooled hand-over still to commit.
    struct Waiting {
        qint64 batch = 0;   // its spool row
        qsizetype count = 0; // its records not yet committed
        QByteArray list;     // its spool row held in memory; empty when only in the spool
        QString token;       // the row's token (see the spool table)
    };
    // What spooling a hand-over gave.
    struct Spooled {
        Waiting waiting;
        bool repeated = false; // its key was received before: nothing was spooled
    };

    // The spooling connection, opened first when there is none.
    const db::Connection& spoolConnection();
    void takeUpSpool();
    // Counts the rows spooled without a count (by an earlier version) or
    // with none that can be; a row whose list holds none is set aside.
    void countRows(const db::Connection& connection);
    // The token of `waiting`, whose list is `list`: its own, or for a row an
    // earlier version spooled without one, the one its lineage, number and
    // list give.
    QString tokenOf(const Waiting& waiting, const QByteArray& list) const;
    // Copies the keys of the hand-overs `from` received, within the
    // spooling connection's transaction; keys that cannot be read are
    // skipped, saying so.
    void takeKeys(const db::Connection& from, const QString& label) const;
    void logUnreadable(const QString& label, qint64 row, qsizetype events) const;
    // Reads, checks and spools a hand-over; on the intake's thread.
    Spooled spool(HandOver& handOver);
    // Records the key within the caller's transaction; false when it is known.
    static bool rememberKey(const db::Connection& connection, const QString& key);
    // Appends a spooled hand-over; false when its key was known.
    bool take(Spooled spooled);
    // Appends a hand-over, its list held while there is room for it.
    void push(Waiting waiting);
    // The list of `waiting`, from memory or the spool; none when its row is missing.
    std::optional<QByteArray> listOf(const db::Connection& connection, const Waiting& waiting) const;
    void clear();
    void logDamage(const Damage& damage) const;
    void recount();

    const EventDatabase& database_;
    Intake& intake_;
    std::function<bool()> giveUpWaiting_;
    std::function<void()> follow_;
    const qsizetype heldBound_;
    // Used on the intake's thread only, kept open from the start.
    std::unique_ptr<KeptConnection> spooling_;
    std::deque<Waiting> waiting_;
    QString lineage_; // of the spool of the file in use
    qsizetype heldBytes_ = 0;
    qsizetype inCalls_ = 0;       // bytes of hand-overs in calls given to the intake, not yet answered
    int filesWaiting_ = 0;        // hand-over files given to the intake, not yet answered
    int frontRefusals_ = 0;       // of the first event
    std::optional<qsizetype> laterRefused_; // an event behind it refused once in the last pass
    std::atomic<qsizetype> count_ = 0;
};

} // namespace tracelet::bwdb
