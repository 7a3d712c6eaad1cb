#pragma once

#include "BWDataLog/EventSpool.h"
#include "BWDataLog/PackedEvents.h"
#include "common/EventPack.h"
#include "common/EventRecord.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace tracelet::bwdatalog {

class LogStoreLink;

// The marshal's event queue and its once-a-second hand-over to the log store.
// Every record is written to the spool before QueueEvent returns (so before
// the logging call is answered), then queues in colEventQueue; those that
// come while a hand-over is under way are held (colHeldEvents, kept in place
// behind the queue) and join it the moment the hand-over ends. Only one
// hand-over runs at a time, and hand-overs take the records in the order they
// were spooled. The key of a hand-over is spooled before it goes; one that
// fails is kept as it is, with its key, and goes again first, so the log
// store recognises it if it had taken it after all; records are dropped only
// once the log store has acknowledged them. Beyond the memory limit records
// wait in the spool alone and are read back as the queue empties. What spools
// of ended processes left goes first. Lives on the marshal's main thread;
// records may be queued from any thread (the direct channels' threads), the
// queue and the spool being held under one short lock.
class EventQueue : public QObject {
    Q_OBJECT

public:
    static constexpr int kCheckQueueIntervalMs = 1000;
    // A hand-over carries about this many bytes at most (some 700 events), so
    // that building its message holds up the logging calls for a few
    // milliseconds only and a backlog stays far below the bus's message limit;
    // the pieces follow one another without waiting for a tick.
    static constexpr qsizetype kMaxHandOverBytes = 1024 * 1024;
    // An event whose hand-over form is larger is refused at the call.
    static constexpr qsizetype kMaxEventBytes = eventpack::kMaxRecordBytes;
    // Records held in memory at most; the rest wait in the spool.
    static constexpr qsizetype kMemoryLimitBytes = 64 * 1024 * 1024;
    // The queue holds its records in pieces of this size (PackedEvents).
    static constexpr qsizetype kChunkBytes = 1024 * 1024;
    // Spools of processes that ended meanwhile are looked for this often.
    static constexpr int kTakeOverIntervalMs = 30 * 1000;

    // Takes over the spools that ended processes left in `spoolFolder`.
    EventQueue(LogStoreLink& logs, const QString& spoolFolder, qsizetype memoryLimit = kMemoryLimitBytes,
               QObject* parent = nullptr);
    ~EventQueue() override;

    // Appends the compact form of `record` to `into`; throws tracelet::Error
    // "EventTooLarge" beyond kMaxEventBytes, appending nothing.
    static void pack(const EventRecord& record, PackedEvents& into);
    // Spools records in the compact form, in one write, and queues them in
    // order (held while a hand-over runs), and makes sure the CheckQueue timer
    // runs. Throws tracelet::Error "Spool" when the spool cannot be written;
    // none of them is queued then. Any thread.
    void QueueEvents(const PackedEvents& records);
    // One record, packed and queued, with the errors of both.
    void QueueEvent(const EventRecord& record);
    // Starts a hand-over, unless one is under way or nothing waits.
    void FlushQueue();
    // The termination of any LogData object: stops the timer, hands over what
    // waits (at once, or as soon as the running hand-over ends) and releases
    // the Logs object; a failed hand-over turns the timer on again to retry.
    void terminate();
    // Process end: hands over everything, running the event loop until nothing
    // waits or `timeoutMs` passed, failed hand-overs tried again after a pause
    // that grows; true when nothing is left. What is left stays in the spool.
    bool drain(int timeoutMs);
    // Looks for spools that processes which have ended left.
    void takeOverLeftSpools();

    qsizetype queued() const { return locked([this] { return colEventQueue_.records.count() - colHeldEvents_; }); }
    qsizetype held() const { return locked([this] { return colHeldEvents_; }); }
    qsizetype handingOver() const { return handingOver_ ? handingOver_->count : 0; }
    // The records of a failed hand-over, waiting to go again under their key.
    qsizetype toRetry() const { return retry_ ? retry_->count : 0; }
    QString retryKey() const { return retry_ ? retry_->key : QString(); }
    // Records that wait in the spool alone, beyond the memory limit.
    qsizetype spooledOnly() const { return locked([this] { return spooledOnly_; }); }
    // Records that spools of ended processes left, not yet handed over.
    qsizetype leftWaiting() const;
    // Bytes of the records held in memory.
    qsizetype memoryBytes() const { return locked([this] { return memoryBytes_; }); }
    // Bytes of memory the queue holds for its records, in use or kept for more.
    qsizetype memoryHeld() const { return locked([this] { return colEventQueue_.records.capacity(); }); }
    // Every record not yet taken by the log store, wherever it waits.
    qsizetype waitingCount() const;
    bool flushing() const { return locked([this] { return bFlushing_; }); }
    bool checkQueueActive() const { return CheckQueue_.isActive(); }
    const EventSpool& spool() const { return spool_; }

signals:
    // A hand-over of `count` records ended.
    void handOverEnded(int count, bool delivered);

private:
    struct Queued {
        PackedEvents records{kChunkBytes};
        std::deque<quint64> seqs; // their numbers in the spool
        void append(QByteArrayView record, quint64 seq)
        {
            records.append(record);
            seqs.push_back(seq);
        }
    };
    struct Batch {
        QString key;
        quint64 first = 0;
        quint64 last = 0;
        QByteArray list; // the records in the list form, as they go
        qsizetype count = 0;
        qsizetype bytes = 0;         // of this process's own records, held in memory
        LeftSpool* left = nullptr; // the spool it was read from, when an ended process left it
    };

    template <typename F>
    std::invoke_result_t<F> locked(F f) const
    {
        const std::lock_guard lock(mutex_);
        return f();
    }
    void keepChecking();  // with mutex_ held
    void checkingOff();
    std::optional<Batch> nextBatch();
    void send(Batch batch);
    void ended(bool delivered);
    void readBacklog(); // with mutex_ held
    void tick();
    bool waiting() const;

    LogStoreLink& logs_;
    EventSpool spool_;
    std::vector<std::unique_ptr<LeftSpool>> left_;
    qsizetype memoryLimit_;
    // Guards what other threads' QueueEvents touch: the spool, the queue, the
    // backlog and the counts, bFlushing_ and checking_.
    mutable std::mutex mutex_;
    bool checking_ = false;     // CheckQueue_ runs, or was asked to

    Queued colEventQueue_;
    qsizetype colHeldEvents_ = 0; // of the queue's last records, those that came during the running hand-over
    std::optional<Batch> handingOver_;
    std::optional<Batch> retry_;
    std::optional<SpoolPosition> backlog_; // where the records that wait in the spool alone begin
    qsizetype spooledOnly_ = 0;
    qsizetype memoryBytes_ = 0;
    bool bFlushing_ = false;
    bool moreAfterThis_ = false; // more waited when the running hand-over began
    bool flushWhenDone_ = false; // a termination came during the running hand-over
    QTimer CheckQueue_;
    QTimer takeOver_;
};

} // namespace tracelet::bwdatalog
