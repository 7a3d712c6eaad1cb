#pragma once

#include "BWDB/CommitQueue.h"
#include "BWDB/DebugCaptions.h"
#include "BWDB/Ending.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace tracelet::bwdb {

class CommitPass;
class EventDatabase;
class KeptConnection;
class RunEvents;

// The log store's hidden commit window: from its creation its commit timer
// runs every 1500 ms; each tick that finds events queued commits them, in
// passes one after the other (see CommitPass::kEventsPerPass), each followed by
// the size maintenance and a wake of the notifier. A tick that finds the queue
// empty after an end was requested ends the process. Lives on the server's
// thread; the passes run on the intake's thread, in turn with the hand-overs,
// so the server goes on answering other clients while one runs. Every failure
// of the timer work is logged and the timers keep running. Once the process's
// end has begun, the timers start no pass, and the pass under way stops when
// the end's time is up.
class CommitEngine : public QObject {
    Q_OBJECT

public:
    static constexpr int kCommitIntervalMs = 1500;
    static constexpr int kAutoUnloadIntervalMs = 10000;

    // The numbers of the events it commits are added to `committed`. Each
    // pass first has the queue follow the file (CommitQueue::follow).
    CommitEngine(const EventDatabase& database, CommitQueue& queue, Intake& intake, const bool& finishRequested,
                 RunEvents& committed, const Ending& ending, QObject* parent = nullptr);
    ~CommitEngine() override;

    // Whether events wait in a file the store let go that is still to be
    // taken up: a tick then starts a pass too, which follows the file first.
    void setWaitingElsewhere(std::function<bool()> waiting) { waitingElsewhere_ = std::move(waiting); }

    DebugCaptions& captions() { return captions_; }
    bool debug() const { return debug_; }
    void setDebug(bool debug) { debug_ = debug; }

    // Makes sure the commit timer runs (LogEvents, a refused close).
    void wake();
    // The handler of the commit timer: starts a pass on the intake's thread
    // and returns; the pass's end is handled when the intake delivers it.
    void startPass();
    // Passes run at once, after the one under way, if any, until the queue is
    // empty, a pass commits nothing or the end's time is up: for the end of
    // the process and for tests.
    void commitPass();
    bool passRunning() const { return passRunning_; }
    // Closes the passes' connection, on the intake's thread: it opens anew
    // for the next pass.
    void closeConnection();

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
    // What a pass on the intake's thread did.
    struct Outcome {
        int committed = 0;
        bool compacted = false;
        bool more = false; // the pass ended at its size: the next follows at once
    };

    void autoUnload();
    // The start of a pass on the server's thread; false when none is to run
    // (a timer's pass neither once the end has begun).
    bool beginPass(bool fromTimer);
    // On the intake's thread.
    Outcome commitQueued();
    // The end of a pass on the server's thread.
    void endPass(const Outcome& outcome);
    // The pass on the kept connection, made anew for each connection it opens.
    CommitPass& pass();

    // Whether a tick finds nothing to do: nothing queued, nor waiting elsewhere.
    bool nothingWaits() const;

    const EventDatabase& database_;
    CommitQueue& queue_;
    std::function<bool()> waitingElsewhere_;
    Intake& intake_;
    const bool& finish_;
    RunEvents& committed_;
    const Ending& ending_;
    DebugCaptions captions_;
    std::atomic<bool> debug_ = false;
    bool passRunning_ = false;
    bool unloading_ = false; // the pass under way is the auto-unload's last
    QTimer processTimer_;
    QTimer autoUnloadTimer_;
    // Kept from pass to pass on the intake's thread: the connection, the
    // prepared statements and the name ids found; dropped after a pass that
    // failed or compacted the file.
    std::unique_ptr<KeptConnection> connection_;
    std::unique_ptr<CommitPass> pass_;
    quint64 passOpens_ = 0; // the connection pass_ was made on (see KeptConnection::opens)
};

} // namespace tracelet::bwdb
