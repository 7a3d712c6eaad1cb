#include "BWDataLog/EventQueue.h"

#include "BWDataLog/LogStoreLink.h"
#include "platform/base/Timers.h"

#include <QDeadlineTimer>
#include <QEventLoop>

#include <algorithm>

namespace tracelet::bwdatalog {

namespace {

// Roughly what a record takes on the bus.
qsizetype busSize(const EventRecord& r)
{
    qsizetype units = r.ComputerName.size() + r.ProjectName.size() + r.Application.size() + r.Category.size()
        + r.EventName.size() + r.MethodName.size() + r.Comment.size() + r.Severity.size() + r.Icon.size()
        + r.User.size();
    for (const QString& s : r.Names)
        units += s.size() + 8;
    for (const QString& s : r.Values)
        units += s.size() + 8;
    return 3 * units + 64; // UTF-8 takes at most three bytes per UTF-16 unit
}

} // namespace

EventQueue::EventQueue(LogStoreLink& logs, QObject* parent)
    : QObject(parent), logs_(logs)
{
    CheckQueue_.setInterval(timers::scaled(kCheckQueueIntervalMs));
    connect(&CheckQueue_, &QTimer::timeout, this, &EventQueue::tick);
}

void EventQueue::QueueEvent(EventRecord record)
{
    if (bFlushing_)
        colHeldEvents_.append(std::move(record));
    else
        colEventQueue_.append(std::move(record));
    timers::enable(CheckQueue_);
}

void EventQueue::FlushQueue()
{
    if (bFlushing_ || (colEventQueue_.isEmpty() && retry_.isEmpty()))
        return;
    bFlushing_ = true; // from now on new records wait in the side queue
    if (!retry_.isEmpty()) {
        handingOver_ = std::exchange(retry_, {});
        handOverKey_ = std::exchange(retryKey_, {});
        moreAfterThis_ = !colEventQueue_.isEmpty();
        logs_.LogEvents(handingOver_, handOverKey_, [this](bool delivered) { ended(delivered); });
        return;
    }
    qsizetype count = 0;
    for (qsizetype bytes = 0; count < colEventQueue_.size(); ++count) {
        bytes += busSize(colEventQueue_.at(count));
        if (count > 0 && bytes > kMaxHandOverBytes)
            break;
    }
    if (count == colEventQueue_.size()) {
        handingOver_ = std::exchange(colEventQueue_, {});
    } else {
        handingOver_ = colEventQueue_.first(count);
        colEventQueue_.remove(0, count);
    }
    moreAfterThis_ = !colEventQueue_.isEmpty();
    handOverKey_ = LogStoreLink::newHandOverKey();
    logs_.LogEvents(handingOver_, handOverKey_, [this](bool delivered) { ended(delivered); });
}

void EventQueue::ended(bool delivered)
{
    const int count = int(handingOver_.size());
    if (!delivered) { // first at the next try, exactly as it went
        retry_ = std::exchange(handingOver_, {});
        retryKey_ = std::exchange(handOverKey_, {});
    }
    handingOver_ = {};
    colEventQueue_.append(std::exchange(colHeldEvents_, {}));
    bFlushing_ = false;

    const bool goOn = delivered && (moreAfterThis_ || flushWhenDone_) && !colEventQueue_.isEmpty();
    if (!goOn)
        flushWhenDone_ = false;
    if (!delivered)
        timers::enable(CheckQueue_); // try again at the next tick
    emit handOverEnded(count, delivered);
    if (goOn)
        FlushQueue();
}

void EventQueue::tick()
{
    FlushQueue(); // does nothing while a hand-over runs or nothing waits
}

void EventQueue::terminate()
{
    timers::disable(CheckQueue_);
    if (bFlushing_)
        flushWhenDone_ = true;
    else
        FlushQueue();
    logs_.release();
}

bool EventQueue::waiting() const
{
    return bFlushing_ || !retry_.isEmpty() || !colEventQueue_.isEmpty() || !colHeldEvents_.isEmpty();
}

bool EventQueue::drain(int timeoutMs)
{
    timers::disable(CheckQueue_);
    const QDeadlineTimer deadline(timeoutMs);
    while (waiting() && !deadline.hasExpired()) {
        FlushQueue();
        QEventLoop loop;
        connect(this, &EventQueue::handOverEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::clamp<qint64>(deadline.remainingTime(), 0, 100), &loop, &QEventLoop::quit);
        loop.exec();
    }
    timers::disable(CheckQueue_);
    return !waiting();
}

} // namespace tracelet::bwdatalog
