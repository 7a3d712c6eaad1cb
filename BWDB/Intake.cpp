/*
 * Runs the pieces it is given one at a time on a thread of its own, and hands their outcomes back
 * on the thread the object lives on. Each piece sits in given_ until delivered and in waiting_
 * until taken. The worker moves it from Waiting through Preparing and Working to Finished under
 * mutex_, and deliver() pops only a finished front of given_, so outcomes leave in order. A timer
 * runs answerLate(), which calls `done` early for pieces past their deadline that have not begun
 * work, and marks them answered so deliver() skips them.
 */
#include "BWDB/Intake.h"

#include <algorithm>
#include <vector>

namespace tracelet::bwdb {

namespace {

// How often callers past their deadline are looked for.
constexpr int kLateAnswersMs = 200;

} // namespace

Intake::Intake()
{
    lateAnswers_.setInterval(kLateAnswersMs);
    connect(&lateAnswers_, &QTimer::timeout, this, &Intake::answerLate);
    lateAnswers_.start();
    // thread_ is declared last, so the mutex, queues and timer exist before the worker starts
    // using them.
    thread_ = std::thread([this] { runPieces(); });
}

Intake::~Intake()
{
    {
        const std::lock_guard lock(mutex_);
        // The worker leaves its loop only once waiting_ is empty as well, so the pieces already
        // given still run before join() returns.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void Intake::run(Work work, Done done)
{
    give({}, std::move(work), std::move(done), std::nullopt);
}

void Intake::run(Work prepare, Work work, Done done, std::optional<Deadline> deadline)
{
    give(std::move(prepare), std::move(work), std::move(done), std::move(deadline));
}

void Intake::runNow(Work work)
{
    // Waiting for a piece from the worker's own thread would wait on itself forever.
    if (onItsThread()) {
        work();
        return;
    }
    // `done` stores the outcome here. deliver() below calls it, after the `done` of every piece
    // given before.
    auto error = std::make_shared<std::optional<Error>>();
    const std::shared_ptr<Piece> piece =
        give({}, std::move(work), [error](const std::optional<Error>& e) { *error = e; }, std::nullopt);
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return piece->state == State::Finished; });
    }
    deliver();
    if (*error)
        throw **error;
}

void Intake::finish()
{
    {
        std::unique_lock lock(mutex_);
        // Every one: a piece cancelled behind one under way is finished before it.
        changed_.wait(lock, [&] {
            return std::all_of(given_.begin(), given_.end(),
                               [](const auto& piece) { return piece->state == State::Finished; });
        });
    }
    deliver();
}

bool Intake::finishWithin(std::chrono::milliseconds most)
{
    {
        std::unique_lock lock(mutex_);
        const bool all = changed_.wait_for(lock, most, [&] {
            return std::all_of(given_.begin(), given_.end(),
                               [](const auto& piece) { return piece->state == State::Finished; });
        });
        if (!all)
            return false;
    }
    deliver();
    return true;
}

void Intake::cancelWaiting(const Error& error)
{
    {
        const std::lock_guard lock(mutex_);
        // Only pieces not yet taken are cancelled; a piece being prepared or worked on finishes
        // normally, and deliver() still hands the outcomes out in order behind it.
        for (const std::shared_ptr<Piece>& piece : waiting_) {
            piece->error = error;
            piece->prepare = nullptr;
            piece->work = nullptr;
            piece->state = State::Finished;
        }
        waiting_.clear();
    }
    changed_.notify_all();
    // Queued, so each `done` runs later on the intake's owning thread, not inside this caller.
    QMetaObject::invokeMethod(this, &Intake::deliver, Qt::QueuedConnection);
}

bool Intake::busy()
{
    const std::lock_guard lock(mutex_);
    return !given_.empty();
}

std::shared_ptr<Intake::Piece> Intake::give(Work prepare, Work work, Done done, std::optional<Deadline> deadline)
{
    auto piece = std::make_shared<Piece>();
    piece->prepare = std::move(prepare);
    piece->work = std::move(work);
    piece->done = std::move(done);
    piece->deadline = std::move(deadline);
    {
        const std::lock_guard lock(mutex_);
        given_.push_back(piece);
        waiting_.push_back(piece);
    }
    changed_.notify_all();
    return piece;
}

void Intake::runPieces()
{
    for (;;) {
        std::shared_ptr<Piece> piece;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            // This is reached only when stopping with nothing left to run.
            if (waiting_.empty())
                break;
            piece = std::move(waiting_.front());
            waiting_.pop_front();
            piece->state = State::Preparing;
        }
        // A piece with no preparation counts as prepared.
        bool begin = !piece->prepare || runStep(*piece, piece->prepare);
        {
            const std::lock_guard lock(mutex_);
            begin = begin && !piece->answered; // answered late meanwhile: its work is not done
            if (begin)
                piece->state = State::Working;
        }
        if (begin)
            runStep(*piece, piece->work);
        {
            const std::lock_guard lock(mutex_);
            piece->prepare = nullptr; // what they held goes here, the rest with the outcome
            piece->work = nullptr;
            piece->state = State::Finished;
            piece.reset();
        }
        changed_.notify_all();
        // Queued to the owning thread, where deliver() hands this and any earlier finished pieces
        // to their `done`.
        QMetaObject::invokeMethod(this, &Intake::deliver, Qt::QueuedConnection);
    }
}

bool Intake::runStep(Piece& piece, const Work& step)
{
    std::optional<Error> error = errorOf(step);
    if (!error)
        return true;
    const std::lock_guard lock(mutex_);
    // Written under the lock, because deliver() and answerLate() read pieces from the other
    // thread.
    piece.error = std::move(error);
    return false;
}

void Intake::deliver()
{
    bool delivered = false;
    bool nothingLeft = false;
    for (;;) {
        std::shared_ptr<Piece> piece;
        {
            const std::lock_guard lock(mutex_);
            // Delivery stops at the first unfinished piece. A finished second piece behind a first
            // that is still working waits, which keeps the order.
            if (given_.empty() || given_.front()->state != State::Finished) {
                nothingLeft = given_.empty();
                break;
            }
            piece = std::move(given_.front());
            given_.pop_front();
        }
        // An answered piece already had its `done` called by answerLate(), so it is not called
        // twice.
        if (piece->done && !piece->answered)
            piece->done(piece->error);
        delivered = true;
    }
    // idle is emitted only when this call delivered something and left nothing given.
    if (delivered && nothingLeft)
        emit idle();
}

void Intake::answerLate()
{
    std::vector<std::shared_ptr<Piece>> late;
    {
        const std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        for (const std::shared_ptr<Piece>& piece : given_) {
            // Only pieces that have a deadline, are not yet answered and have not begun work can
            // be late.
            if (!piece->deadline || piece->answered
                || (piece->state != State::Waiting && piece->state != State::Preparing))
                continue;
            if (now < piece->deadline->at && !(piece->deadline->passedEarly && piece->deadline->passedEarly()))
                continue;
            piece->answered = true;
            late.push_back(piece);
            // A waiting piece is finished outright. A piece being prepared stays Preparing: once
            // its preparation returns, the worker sees `answered` and skips its work.
            if (piece->state == State::Waiting) {
                std::erase(waiting_, piece);
                piece->prepare = nullptr;
                piece->work = nullptr;
                piece->state = State::Finished;
            }
        }
    }
    if (late.empty())
        return;
    changed_.notify_all();
    // The `done` calls are made outside the lock, with the deadline's own error.
    for (const std::shared_ptr<Piece>& piece : late)
        if (piece->done)
            piece->done(piece->deadline->late);
    // Delivers any pieces this made finished, along with the rest in order.
    deliver();
}

} // namespace tracelet::bwdb
