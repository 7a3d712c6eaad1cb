#pragma once

#include "common/EventRecord.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>

class QDBusError;
class QDBusPendingCallWatcher;

namespace tracelet::bwdatalog {

// The data marshal's Logs object in the log store, used without ever blocking
// the marshal's thread: creating the object, SetDebug and LogEvents are
// asynchronous calls whose answers come back through the event loop. Calls go
// to the log store process that created the object, so once that process has
// gone they fail at once, and the next use creates a new object, starting the
// log store again by activation. Lives on the marshal's main thread.
class LogStoreLink : public QObject {
    Q_OBJECT

public:
    // A hand-over counts as failed when the bus reports the log store gone,
    // or after this long (the log store serves one call at a time and may be
    // busy committing or compacting). Its retry carries the same key, so a
    // log store that did take it does not take it twice.
    static constexpr int kHandOverTimeoutMs = 60 * 1000;
    // A failed creation is tried again no sooner than this.
    static constexpr int kCreateRetryMs = 1000;
    // SetDebug goes out at most this often; the requests in between are
    // answered by one call at the end of the interval.
    static constexpr int kSetDebugPacingMs = 1000;

    using Done = std::function<void(bool delivered)>;
    // A new key for a hand-over; the same events handed over again keep theirs.
    static QString newHandOverKey();

    explicit LogStoreLink(const QDBusConnection& connection, QObject* parent = nullptr);
    ~LogStoreLink() override;

    // Calls SetDebug(false), creating the object first when there is none.
    // Every request is answered by a call made no later than
    // kSetDebugPacingMs after it; requests in between share that call. Any
    // thread: requests from other threads wake this one at most once an
    // interval.
    void SetDebugOff();
    // Hands `records` (a list in the compact form of common/EventPack.h) to
    // the log store under `key` (LogEventsPackedFile or LogEventsPacked),
    // creating the object first when there is none; `done` runs later, once:
    // true only when the log
    // store acknowledged them, which it does after spooling them. A retry
    // passes the same key, so a hand-over whose answer was lost is never
    // queued twice. One hand-over at a time.
    void LogEvents(QByteArray records, const QString& key, Done done);
    // Releases the object once the calls already sent are through; the next
    // use creates a new one.
    void release();

    bool hasObject() const { return !path_.isEmpty(); }
    const QString& objectPath() const { return path_; }
    int objectsCreated() const { return objectsCreated_; }
    int handOversSent() const { return handOversSent_; }

private:
    struct Waiting {
        QByteArray records;
        QString key;
        Done done;
    };

    void takeDebugAsks();
    void needObject();
    void create();
    void created(QDBusPendingCallWatcher* watcher);
    void sendSetDebug();
    void sendLogEvents(Waiting handOver);
    void forgetIfGone(const QDBusError& error, const QString& owner, const QString& path);
    void sendRelease(const QString& owner, const QString& path) const;
    QDBusMessage member(const QString& name) const;
    // The hand-over call: the bytes in a memory file when the bus can pass
    // one (LogEventsPackedFile), else in the message (LogEventsPacked).
    QDBusMessage packedFileCall(const QString& key, const QByteArray& records) const;

    QDBusConnection connection_;
    QString owner_; // unique bus name of the log store process holding the object
    QString path_;
    bool creating_ = false;
    bool releaseWhenCreated_ = false;
    QTimer createRetry_;
    QTimer debugPacing_;
    bool debugWanted_ = false;   // SetDebug waits for the object
    bool debugInFlight_ = false; // a SetDebug call awaits its answer
    bool debugAgain_ = false;    // a request came after the last call went out
    std::optional<Waiting> waiting_;
    std::atomic<bool> debugAsked_ = false; // another thread asked since this one last looked
    std::atomic<bool> debugWoken_ = false; // this thread looks at the end of debugAsks_, or was woken to
    QTimer debugAsks_;
    int objectsCreated_ = 0;
    int handOversSent_ = 0;
};

} // namespace tracelet::bwdatalog
