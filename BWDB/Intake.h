#pragma once

#include "platform/base/Error.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tracelet::bwdb {

// The log store's thread for the work that would hold up the bus: reading,
// checking and spooling hand-overs, commit passes, imports and backups, which
// all write the event database and so take their turns here, one after another
// in the order they were given, while the server's thread goes on answering
// other clients. Each piece's outcome, the error it threw or none, goes to
// its `done` on the server's thread (where the intake lives), in the same
// order.
class Intake : public QObject {
    Q_OBJECT

public:
    using Work = std::function<void()>;
    using Done = std::function<void(const std::optional<Error>&)>;

    Intake();
    // Runs what was given; outcomes not yet delivered are dropped.
    ~Intake() override;

    // Runs `work` after the pieces given before; `done` follows later.
    void run(Work work, Done done);
    // The same, waiting for it: the outcomes of the pieces given before are
    // delivered first, then its error is thrown, if any. On the intake's own
    // thread (a piece that calls it) it runs at once.
    void runNow(Work work);
    // Waits until every piece given has run, and delivers the outcomes.
    void finish();
    // The pieces not yet begun are not run: each `done` gets `error`, in
    // order, when the outcomes are next delivered (the process is ending).
    void cancelWaiting(const Error& error);
    // Whether pieces were given whose outcomes are not delivered yet.
    bool busy();

signals:
    // The outcomes of every piece given so far are delivered.
    void idle();

private:
    struct Piece {
        Work work;
        Done done;
        std::optional<Error> error;
        bool finished = false;
    };

    std::shared_ptr<Piece> give(Work work, Done done);
    void runPieces();
    void deliver();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Piece>> given_;   // in order, until delivered
    std::deque<std::shared_ptr<Piece>> waiting_; // not yet taken by the thread
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tracelet::bwdb
