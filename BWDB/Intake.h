#pragma once

#include "platform/base/Error.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tracelet::bwdb {

// The log store's thread for every piece of work on the event database:
// reading, checking and spooling hand-overs, commit passes, the members that
// write, imports, backups, the notifier's writes and the following of the
// file, one after another in the order they were given, while the server's
// thread goes on answering other clients. Each piece's outcome, the error it
// threw or none, goes to its `done` on the server's thread (where the intake
// lives), in the same order.
//
// A piece that serves a caller may carry a deadline: when its work has not
// begun by then (it waits behind others, or its preparation, such as
// following the file, goes on), its caller is answered with the deadline's
// error at once, and its work is never done.
class Intake : public QObject {
    Q_OBJECT

public:
    using Work = std::function<void()>;
    using Done = std::function<void(const std::optional<Error>&)>;
    using Clock = std::chrono::steady_clock;

    struct Deadline {
        Clock::time_point at;
        Error late; // the answer once it has passed
        // Asked while the work has not begun: once it says yes, the deadline
        // has passed already.
        std::function<bool()> passedEarly = {};
    };

    Intake();
    // Runs what was given; outcomes not yet delivered are dropped.
    ~Intake() override;

    // Runs `work` after the pieces given before; `done` follows later.
    void run(Work work, Done done);
    // The same, `prepare` first: until it has returned, the work has not
    // begun, and `deadline` may still answer the caller instead.
    void run(Work prepare, Work work, Done done, std::optional<Deadline> deadline);
    // Runs `work` after the pieces given before, waiting for it: the
    // outcomes of the pieces given before are delivered first, then its
    // error is thrown, if any. On the intake's own thread (a piece that
    // calls it) it runs at once.
    void runNow(Work work);
    // Waits until every piece given has run, and delivers the outcomes.
    void finish();
    // The same, waiting no longer than `most`; whether they all ran.
    bool finishWithin(std::chrono::milliseconds most);
    // The pieces not yet begun are not run: each `done` gets `error`, in
    // order, when the outcomes are next delivered (the process is ending).
    void cancelWaiting(const Error& error);
    // Whether pieces were given whose outcomes are not delivered yet.
    bool busy();
    // Whether the calling thread is the intake's.
    bool onItsThread() const { return std::this_thread::get_id() == thread_.get_id(); }

signals:
    // The outcomes of every piece given so far are delivered.
    void idle();

private:
    enum class State { Waiting, Preparing, Working, Finished };
    struct Piece {
        Work prepare;
        Work work;
        Done done;
        std::optional<Deadline> deadline;
        State state = State::Waiting;
        bool answered = false; // its done was called before its turn to be delivered
        std::optional<Error> error;
    };

    std::shared_ptr<Piece> give(Work prepare, Work work, Done done, std::optional<Deadline> deadline);
    void runPieces();
    // Runs `step` of `piece` on the intake's thread; false when it threw.
    bool runStep(Piece& piece, const Work& step);
    void deliver();
    // Answers the callers whose deadline passed before their work began.
    void answerLate();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Piece>> given_;   // in order, until delivered
    std::deque<std::shared_ptr<Piece>> waiting_; // not yet taken by the thread
    bool stopping_ = false;
    QTimer lateAnswers_;
    std::thread thread_;
};

} // namespace tracelet::bwdb
