#pragma once

#include "common/EventRecord.h"

#include <QObject>
#include <QTimer>

namespace tracelet::bwdatalog {

class LogStoreLink;

// The marshal's event queue and its once-a-second hand-over to the log store.
// Records queue in colEventQueue; while a hand-over is under way, new ones
// wait in the side queue colHeldEvents and join the main queue the moment it
// ends. Only one hand-over runs at a time. A hand-over that fails is kept as
// it is, with its key, and goes again first at the next tick, so the log
// store recognises it if it had taken it after all; records are dropped only
// once the log store has acknowledged them. Lives on the marshal's one thread.
class EventQueue : public QObject {
    Q_OBJECT

public:
    static constexpr int kCheckQueueIntervalMs = 1000;
    // A hand-over carries about this many bytes at most (some 700 events), so
    // that building its message holds up the logging calls for a few
    // milliseconds only and a backlog stays far below the bus's message limit;
    // the pieces follow one another without waiting for a tick.
    static constexpr qsizetype kMaxHandOverBytes = 1024 * 1024;

    explicit EventQueue(LogStoreLink& logs, QObject* parent = nullptr);

    // Queues one record (held while a hand-over runs) and makes sure the
    // CheckQueue timer runs.
    void QueueEvent(EventRecord record);
    // Starts a hand-over of the queue, unless one is under way or nothing waits.
    void FlushQueue();
    // The termination of any LogData object: stops the timer, hands over what
    // waits (at once, or as soon as the running hand-over ends) and releases
    // the Logs object; a failed hand-over turns the timer on again to retry.
    void terminate();
    // Process end: hands over everything, running the event loop until nothing
    // waits or `timeoutMs` passed; true when nothing is left.
    bool drain(int timeoutMs);

    qsizetype queued() const { return colEventQueue_.size(); }
    qsizetype held() const { return colHeldEvents_.size(); }
    qsizetype handingOver() const { return handingOver_.size(); }
    // The records of a failed hand-over, waiting to go again under their key.
    qsizetype toRetry() const { return retry_.size(); }
    const QString& retryKey() const { return retryKey_; }
    bool flushing() const { return bFlushing_; }
    bool checkQueueActive() const { return CheckQueue_.isActive(); }

signals:
    // A hand-over of `count` records ended.
    void handOverEnded(int count, bool delivered);

private:
    void tick();
    void ended(bool delivered);
    bool waiting() const;

    LogStoreLink& logs_;
    EventRecordList colEventQueue_;
    EventRecordList colHeldEvents_;
    EventRecordList handingOver_;
    QString handOverKey_;
    EventRecordList retry_;
    QString retryKey_;
    bool bFlushing_ = false;
    bool moreAfterThis_ = false; // the running hand-over was cut to size
    bool flushWhenDone_ = false; // a termination came during the running hand-over
    QTimer CheckQueue_;
};

} // namespace tracelet::bwdatalog
