#include "BWDB/Intake.h"

#include <algorithm>

namespace tracelet::bwdb {

Intake::Intake()
{
    thread_ = std::thread([this] { runPieces(); });
}

Intake::~Intake()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void Intake::run(Work work, Done done)
{
    give(std::move(work), std::move(done));
}

void Intake::runNow(Work work)
{
    if (std::this_thread::get_id() == thread_.get_id()) {
        work();
        return;
    }
    auto error = std::make_shared<std::optional<Error>>();
    const std::shared_ptr<Piece> piece = give(std::move(work), [error](const std::optional<Error>& e) { *error = e; });
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return piece->finished; });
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
            return std::all_of(given_.begin(), given_.end(), [](const auto& piece) { return piece->finished; });
        });
    }
    deliver();
}

void Intake::cancelWaiting(const Error& error)
{
    {
        const std::lock_guard lock(mutex_);
        for (const std::shared_ptr<Piece>& piece : waiting_) {
            piece->error = error;
            piece->work = nullptr;
            piece->finished = true;
        }
        waiting_.clear();
    }
    changed_.notify_all();
    QMetaObject::invokeMethod(this, &Intake::deliver, Qt::QueuedConnection);
}

bool Intake::busy()
{
    const std::lock_guard lock(mutex_);
    return !given_.empty();
}

std::shared_ptr<Intake::Piece> Intake::give(Work work, Done done)
{
    auto piece = std::make_shared<Piece>(Piece{std::move(work), std::move(done), std::nullopt, false});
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
            if (waiting_.empty())
                break;
            piece = std::move(waiting_.front());
            waiting_.pop_front();
        }
        std::optional<Error> error;
        try {
            piece->work();
        } catch (const Error& e) {
            error = e;
        } catch (const std::exception& e) {
            error = Error(QStringLiteral("Failed"), QString::fromLocal8Bit(e.what()));
        }
        {
            const std::lock_guard lock(mutex_);
            piece->error = std::move(error);
            piece->work = nullptr; // what it held goes here, the rest with the outcome
            piece->finished = true;
            piece.reset();
        }
        changed_.notify_all();
        QMetaObject::invokeMethod(this, &Intake::deliver, Qt::QueuedConnection);
    }
}

void Intake::deliver()
{
    bool delivered = false;
    bool nothingLeft = false;
    for (;;) {
        std::shared_ptr<Piece> piece;
        {
            const std::lock_guard lock(mutex_);
            if (given_.empty() || !given_.front()->finished) {
                nothingLeft = given_.empty();
                break;
            }
            piece = std::move(given_.front());
            given_.pop_front();
        }
        if (piece->done)
            piece->done(piece->error);
        delivered = true;
    }
    if (delivered && nothingLeft)
        emit idle();
}

} // namespace tracelet::bwdb
