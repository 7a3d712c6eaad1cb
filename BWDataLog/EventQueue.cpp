/*
 * Runs the queue. QueueEvents, callable from any thread, writes records to the spool and then
 * keeps them in memory or, past the memory limit, leaves them to the spool as a backlog. On the
 * main thread the CheckQueue timer calls FlushQueue. FlushQueue takes a batch through nextBatch (a
 * failed batch first, then left spools, then the queue), and send() hands it to LogStoreLink. Its
 * callback ended() settles the batch, lets spool files go, reads backlog back and may chain the
 * next batch. terminate() and drain() hand over what waits at the end. mutex_ covers what the
 * logging threads share; handingOver_, retry_ and left_ are kept outside it.
 */
#include "BWDataLog/EventQueue.h"

#include "BWDataLog/LogStoreLink.h"
#include "common/EventPack.h"
#include "platform/base/Error.h"
#include "platform/base/Timers.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <chrono>

Q_LOGGING_CATEGORY(lcQueue, "tracelet.bwdatalog.queue")

namespace tracelet::bwdatalog {

namespace {

// Pauses between the hand-overs that the end of the process tries again.
constexpr int kFirstRetryPauseMs = 50;
// The pause doubles from 50 ms: 50, 100, 200, 400, 800, 1600, then 2000 from there on.
constexpr int kLongestRetryPauseMs = 2000;

// Runs the event loop until `sender` sends `signal` (if given) or the deadline.
template <typename Sender, typename Signal>
void waitFor(const Sender* sender, Signal signal, const QDeadlineTimer& deadline)
{
    QEventLoop loop;
    if (sender)
        QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    // The remaining time is clamped at 0, so an expired deadline makes the loop quit at its first
    // pass.
    QTimer::singleShot(std::max<qint64>(deadline.remainingTime(), 0), &loop, &QEventLoop::quit);
    loop.exec();
}

// Takes `mutex` for a logging call. The others hold it for one spool write
// at a time: waiting that out awake is much cheaper than sleeping on the lock
// and being woken again on a virtual machine, so it sleeps only after a while.
void lockAwake(std::mutex& mutex)
{
    constexpr std::chrono::microseconds kAwake{50};
    const auto until = std::chrono::steady_clock::now() + kAwake;
    // Spins on try_lock for at most 50 µs, with pause instructions on x86 between tries, then
    // blocks.
    while (!mutex.try_lock()) {
        if (std::chrono::steady_clock::now() >= until) {
            mutex.lock();
            return;
        }
#if defined(__x86_64__) || defined(__i386__)
        for (int i = 0; i < 16; ++i)
            __builtin_ia32_pause();
#endif
    }
}

} // namespace

EventQueue::EventQueue(LogStoreLink& logs, const QString& spoolFolder, qsizetype memoryLimit, QObject* parent)
    : QObject(parent), logs_(logs), spool_(spoolFolder), memoryLimit_(memoryLimit)
{
    // CheckQueue_ is not started here; keepChecking() starts it once something is queued.
    CheckQueue_.setInterval(timers::scaled(kCheckQueueIntervalMs));
    connect(&CheckQueue_, &QTimer::timeout, this, &EventQueue::tick);
    takeOver_.setInterval(timers::scaled(kTakeOverIntervalMs));
    connect(&takeOver_, &QTimer::timeout, this, &EventQueue::takeOverLeftSpools);
    takeOver_.start();
    takeOverLeftSpools();
}

EventQueue::~EventQueue() = default;

void EventQueue::takeOverLeftSpools()
{
    std::vector<std::unique_ptr<LeftSpool>> found = LeftSpool::takeOver(spool_.folder(), kMaxHandOverBytes);
    for (std::unique_ptr<LeftSpool>& left : found) {
        qCInfo(lcQueue) << "taking over" << left->waiting() << "events that the spool" << left->id() << "left";
        left_.push_back(std::move(left));
    }
    if (found.empty())
        return;
    // keepChecking() expects mutex_ held, hence locked().
    locked([this] { keepChecking(); });
    // Queued for the next loop pass rather than called inside this one, for example from the
    // constructor.
    QTimer::singleShot(0, this, &EventQueue::FlushQueue); // they waited long enough
}

void EventQueue::pack(const EventRecord& record, PackedEvents& into)
{
    const qsizetype size = eventpack::packedSize(record);
    // The size is checked before appending, so a refused record leaves `into` unchanged.
    if (size > kMaxEventBytes)
        throw Error(QStringLiteral("EventTooLarge"),
                    QStringLiteral("the event takes %1 bytes to hand over to the log store, more than the %2 a hand-over "
                                   "may carry: log fewer or shorter variables")
                        .arg(size)
                        .arg(kMaxEventBytes));
    into.append(record);
}

void EventQueue::QueueEvent(const EventRecord& record)
{
    PackedEvents one;
    pack(record, one);
    QueueEvents(one);
}

void EventQueue::QueueEvents(const PackedEvents& records)
{
    if (records.isEmpty())
        return;
    lockAwake(mutex_);
    // lockAwake() already took the mutex; the guard only releases it, also when the spool write
    // throws.
    const std::lock_guard lock(mutex_, std::adopt_lock);
    // If the spool write throws, nothing is queued and no count changes.
    EventSpool::Appended at = spool_.append(records); // before the answer
    records.forEach([&](QByteArrayView record) {
        // Once a backlog begins, every later record also stays spool-only, even if memory frees
        // up, so that reading back keeps the order. With a limit of 100, 90 bytes held and a
        // 20-byte record, the backlog starts there, and a following 5-byte record joins it too.
        if (backlog_ || memoryBytes_ + record.size() > memoryLimit_) {
            if (!backlog_)
                backlog_ = at.at;
            ++spooledOnly_;
        } else {
            memoryBytes_ += record.size();
            colEventQueue_.append(record, at.seq);
            colHeldEvents_ += bFlushing_ ? 1 : 0;
        }
        // append() gave the first record's position; each record moves the sequence number and
        // file offset on by one entry.
        ++at.seq;
        at.at.offset += EventSpool::eventEntryBytes(record.size());
    });
    keepChecking();
}

void EventQueue::keepChecking()
{
    // The timer is only touched on its own thread; other threads queue one call, and checking_
    // keeps further calls from being queued until checkingOff().
    if (QThread::currentThread() == thread()) {
        timers::enable(CheckQueue_);
    } else if (!checking_) {
        QMetaObject::invokeMethod(this, [this] { timers::enable(CheckQueue_); }, Qt::QueuedConnection);
    }
    checking_ = true;
}

void EventQueue::checkingOff()
{
    const std::lock_guard lock(mutex_);
    timers::disable(CheckQueue_);
    checking_ = false;
}

std::optional<EventQueue::Batch> EventQueue::nextBatch()
{
    if (retry_) // first at the next try, exactly as it went
        return std::exchange(retry_, std::nullopt);
    for (const std::unique_ptr<LeftSpool>& left : left_) {
        if (left->finished())
            continue;
        LeftSpool::Batch read = left->next();
        const qsizetype count = read.records.size();
        // bytes stays 0, because records from a left spool are not counted in memoryBytes_.
        return Batch{read.key, read.first, read.last, eventpack::list(read.records), count, 0, left.get()};
    }
    Queued& queue = colEventQueue_;
    Batch batch;
    std::vector<QByteArrayView> pieces;
    {
        const std::lock_guard lock(mutex_);
        if (queue.records.isEmpty())
            return std::nullopt;
        for (; batch.count < queue.records.count(); ++batch.count) {
            const qsizetype size = queue.records.size(batch.count);
            // The first record is always taken, even beyond kMaxHandOverBytes. With records of 600
            // KB and 500 KB, the batch carries only the first.
            if (batch.count > 0 && batch.bytes + size > kMaxHandOverBytes)
                break;
            batch.bytes += size;
        }
        batch.key = LogStoreLink::newHandOverKey();
        batch.first = queue.seqs.front();
        batch.last = queue.seqs[std::size_t(batch.count - 1)];
        try {
            // Key and sequence range are spooled before the batch goes; if that fails, no record
            // is taken and the next tick tries again.
            spool_.keyed(batch.key, batch.first, batch.last);
        } catch (const Error& error) {
            qCWarning(lcQueue) << "hand-over put off:" << error.message();
            return std::nullopt;
        }
        pieces = queue.records.pieces(batch.count);
    }
    // Records stay in place until dropped, and only this thread drops them:
    // copying them out need not hold up the logging calls.
    batch.list = PackedEvents::list(batch.count, pieces);
    const std::lock_guard lock(mutex_);
    // Dropped only after copying, under the lock again.
    queue.records.drop(batch.count);
    queue.seqs.erase(queue.seqs.begin(), queue.seqs.begin() + batch.count);
    return batch;
}

void EventQueue::FlushQueue()
{
    if (flushing())
        return;
    std::optional<Batch> batch = nextBatch();
    if (batch)
        send(std::move(*batch));
}

void EventQueue::send(Batch batch)
{
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, so QueueEvents counts its arrivals as held from here on.
        bFlushing_ = true; // from now on new records are held
        moreAfterThis_ = !colEventQueue_.records.isEmpty() || backlog_;
    }
    // More also waits when the left spools hold beyond this batch.
    moreAfterThis_ = moreAfterThis_ || leftWaiting() > batch.count;
    // List and key are copied before the batch moves into handingOver_.
    const QByteArray list = batch.list;
    const QString key = batch.key;
    handingOver_ = std::move(batch);
    logs_.LogEvents(list, key, [this](bool delivered) { ended(delivered); });
}

void EventQueue::ended(bool delivered)
{
    Batch batch = std::move(*handingOver_);
    handingOver_.reset();
    const int count = int(batch.count);
    if (!delivered) {
        // A failed batch is kept whole, with its key, and nextBatch returns it first.
        retry_ = std::move(batch);
    } else if (batch.left) {
        batch.left->delivered(batch.last);
        // A left spool is removed once all its records were delivered.
        std::erase_if(left_, [](const std::unique_ptr<LeftSpool>& left) { return left->finished(); });
    }
    bool queueEmpty = false;
    std::vector<QString> unneeded;
    {
        const std::lock_guard lock(mutex_);
        if (delivered && !batch.left) {
            // Only this process's own records free spool files and memory.
            unneeded = spool_.delivered(batch.last);
            memoryBytes_ -= batch.bytes;
        }
        colHeldEvents_ = 0; // they join the queue where they are
        readBacklog();
        bFlushing_ = false;
        queueEmpty = colEventQueue_.records.isEmpty();
        if (!delivered)
            keepChecking(); // try again at the next tick
    }
    // The files are removed outside the lock.
    for (const QString& file : unneeded)
        QFile::remove(file);

    // Chains the next batch only after a delivery, when more waited at the start or a termination
    // asked, and something is still left; otherwise the next tick sends it.
    const bool goOn = delivered && (moreAfterThis_ || flushWhenDone_) && (!queueEmpty || leftWaiting() > 0);
    if (!goOn)
        flushWhenDone_ = false;
    emit handOverEnded(count, delivered);
    if (goOn)
        FlushQueue();
}

void EventQueue::readBacklog()
{
    // Reads back only once memory is at most half the limit, and only as much as fits: with 64 MiB
    // and 20 MiB held, up to 44 MiB.
    if (!backlog_ || memoryBytes_ > memoryLimit_ / 2)
        return;
    bool end = false;
    QList<SpooledEvent> events = spool_.readBack(*backlog_, memoryLimit_ - memoryBytes_, end);
    for (const SpooledEvent& event : events) {
        memoryBytes_ += event.record.size();
        colEventQueue_.append(event.record, event.seq);
    }
    spooledOnly_ -= events.size();
    if (end) {
        backlog_.reset();
        spooledOnly_ = 0;
        ::malloc_trim(0); // what the backlog took goes back to the system
    }
}

void EventQueue::tick()
{
    FlushQueue(); // does nothing while a hand-over runs or nothing waits
}

void EventQueue::terminate()
{
    checkingOff();
    // flushWhenDone_ makes ended() chain the batches that follow the running one.
    if (flushing())
        flushWhenDone_ = true;
    else
        FlushQueue();
    logs_.release();
}

qsizetype EventQueue::leftWaiting() const
{
    qsizetype count = 0;
    for (const std::unique_ptr<LeftSpool>& left : left_)
        count += left->waiting();
    return count;
}

qsizetype EventQueue::waitingCount() const
{
    qsizetype count = locked([this] {
        return colEventQueue_.records.count() + spooledOnly_;
    }) + toRetry();
    if (handingOver_ && !handingOver_->left)
        count += handingOver_->count;
    if (retry_ && retry_->left)
        count -= retry_->count; // counted with what its spool left
    return count + leftWaiting();
}

bool EventQueue::waiting() const
{
    return flushing() || waitingCount() > 0;
}

bool EventQueue::drain(int timeoutMs)
{
    checkingOff();
    // Both timers are stopped, so only this loop starts hand-overs.
    takeOver_.stop();
    const QDeadlineTimer deadline(timeoutMs);
    int pauseMs = kFirstRetryPauseMs;
    while (waiting() && !deadline.hasExpired()) {
        FlushQueue();
        bool delivered = false;
        if (flushing()) {
            const QMetaObject::Connection outcome =
                connect(this, &EventQueue::handOverEnded, this, [&](int, bool d) { delivered = d; });
            waitFor(this, &EventQueue::handOverEnded, deadline);
            disconnect(outcome);
        }
        if (delivered) {
            pauseMs = kFirstRetryPauseMs;
            continue;
        }
        // A log store that refuses is not asked again at once.
        const QDeadlineTimer pause(std::min<qint64>(pauseMs, std::max<qint64>(deadline.remainingTime(), 0)));
        // With no sender this only runs the event loop until the pause ends.
        waitFor<EventQueue>(nullptr, &EventQueue::handOverEnded, pause);
        pauseMs = std::min(2 * pauseMs, kLongestRetryPauseMs);
    }
    // A failed hand-over inside the loop turned the timer on again through ended(), so it is
    // turned off once more.
    checkingOff();
    return !waiting();
}

} // namespace tracelet::bwdatalog
