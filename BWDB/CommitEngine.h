#pragma once

#include "BWDB/DebugCaptions.h"
#include "BWDB/CommitQueue.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace tracelet::bwdb {

class CommitPass;
class EventDatabase;
class KeptConnection;
class RunEvents;

// The log store's hidden commit window: from its creation its commit timer
// runs every 1500 ms; each tick that finds events queued commits them all, then
// runs the size maintenance and wakes the notifier. A tick that finds the
// queue empty after an end was requested ends the process. Lives on the
// server's one thread; every failure of the timer work is logged and the
// timers keep running.
class CommitEngine : public QObject {
    Q_OBJECT

public:
    static constexpr int kCommitIntervalMs = 1500;
    static constexpr int kAutoUnloadIntervalMs = 10000;

    // The numbers of the events it commits are added to `committed`.
    CommitEngine(const EventDatabase& database, CommitQueue& queue, const bool& finishRequested,
                 RunEvents& committed, QObject* parent = nullptr);
    ~CommitEngine() override;

    DebugCaptions& captions() { return captions_; }
    bool debug() const { return debug_; }
    void setDebug(bool debug) { debug_ = debug; }

    // Makes sure the commit timer runs (LogEvents, a refused close).
    void wake();
    // The handler of the commit timer; public so tests can run a pass at once.
    void commitPass();

    bool commitTimerActive() const { return processTimer_.isActive(); }
    bool autoUnloadActive() const { return autoUnloadTimer_.isActive(); }

signals:
    // A tick found the queue empty while an end was requested.
    void finishRequested();
    // The notifier should build its queue (pass start and end).
    void notifierWanted();
    // A pass committed `count` events (compacted tells whether it compacted).
    void passCommitted(int count, bool compacted);

private:
    void autoUnload();
    int commitQueued();
    // The pass on the kept connection, made anew when that was reopened.
    CommitPass& pass();

    const EventDatabase& database_;
    CommitQueue& queue_;
    const bool& finish_;
    RunEvents& committed_;
    DebugCaptions captions_;
    bool debug_ = false;
    bool passRunning_ = false;
    QTimer processTimer_;
    QTimer autoUnloadTimer_;
    // Kept from pass to pass: the connection, the prepared statements and the
    // name ids found; dropped after a pass that failed or compacted the file.
    std::unique_ptr<KeptConnection> connection_;
    std::unique_ptr<CommitPass> pass_;
};

} // namespace tracelet::bwdb
