#include "BWDB/CommitEngine.h"

#include "BWDB/CommitPass.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/KeptConnection.h"
#include "platform/db/Connection.h"
#include "BWDB/SizeMaintenance.h"
#include "platform/base/Error.h"
#include "platform/base/Memory.h"
#include "platform/base/Timers.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEngine, "tracelet.bwdb.engine")

namespace tracelet::bwdb {

namespace {

// The commit connection's page cache: a pass of many events writes its pages
// once at the commit instead of spilling them part way.
constexpr int kCommitCacheKiB = 32768;

} // namespace

CommitEngine::CommitEngine(const EventDatabase& database, CommitQueue& queue, Intake& intake,
                           const bool& finishRequested, RunEvents& committed, const Ending& ending,
                           QObject* parent)
    : QObject(parent), database_(database), queue_(queue), intake_(intake), finish_(finishRequested),
      committed_(committed), ending_(ending)
{
    processTimer_.setInterval(timers::scaled(kCommitIntervalMs));
    autoUnloadTimer_.setInterval(timers::scaled(kAutoUnloadIntervalMs));
    connect(&processTimer_, &QTimer::timeout, this, &CommitEngine::startPass);
    connect(&autoUnloadTimer_, &QTimer::timeout, this, &CommitEngine::autoUnload);
    processTimer_.start();
}

CommitEngine::~CommitEngine()
{
    intake_.runNow([this] { // closed on the thread that opened it
        pass_.reset();
        connection_.reset();
    });
}

void CommitEngine::wake()
{
    timers::enable(processTimer_);
}

void CommitEngine::startPass()
{
    if (!beginPass(true))
        return;
    auto outcome = std::make_shared<Outcome>();
    intake_.run([this, outcome] { *outcome = commitQueued(); },
                [this, outcome](const std::optional<Error>&) {
                    endPass(*outcome);
                    if (outcome->more)
                        startPass();
                });
}

void CommitEngine::commitPass()
{
    intake_.finish(); // passes never overlap
    Outcome outcome;
    do {
        if (!beginPass(false))
            return;
        intake_.runNow([&] { outcome = commitQueued(); });
        endPass(outcome);
    } while (outcome.more);
}

bool CommitEngine::beginPass(bool fromTimer)
{
    if (passRunning_ || (fromTimer && ending_.begun()))
        return false; // passes never overlap
    timers::disable(autoUnloadTimer_);
    if (nothingWaits()) {
        if (finish_)
            emit finishRequested();
        else
            timers::enable(autoUnloadTimer_);
        return false;
    }
    passRunning_ = true;
    emit notifierWanted();
    return true;
}

bool CommitEngine::nothingWaits() const
{
    return queue_.empty() && !(waitingElsewhere_ && waitingElsewhere_());
}

void CommitEngine::endPass(const Outcome& outcome)
{
    if (outcome.committed > 0)
        emit passCommitted(outcome.committed, outcome.compacted);
    emit notifierWanted();
    passRunning_ = false;
    memory::giveBackFreedSoon(); // what the pass read
    if (std::exchange(unloading_, false))
        timers::disable(autoUnloadTimer_);
    else
        timers::enable(autoUnloadTimer_);
}

CommitEngine::Outcome CommitEngine::commitQueued()
{
    Outcome outcome;
    bool failed = false;
    try {
        queue_.follow(); // before the pass's transaction holds the file: what waits elsewhere is taken up
        if (queue_.empty())
            return outcome;
        std::optional<EventDatabase::WriteWatch> watch;
        const CommitPass::Result result = pass().run(queue_, [this] { return ending_.timeUp(); },
                                                     {[&] { watch.emplace(database_); }, [&] { watch->check(); }});
        outcome.committed = result.committed;
        outcome.more = result.more;
        // A file put in place meanwhile is followed before the next pass, not compacted.
        if (outcome.committed > 0 && !ending_.begun() && !database_.replaced())
            outcome.compacted = SizeMaintenance(database_).maintain(*connection_->open());
        // Nothing waits: the pages the passes cached go back.
        if (!outcome.compacted && queue_.empty())
            connection_->open()->execute(QStringLiteral("PRAGMA shrink_memory"));
    } catch (const Error& error) {
        qCWarning(lcEngine) << "commit pass:" << error.message() << "-" << queue_.size() << "events stay queued";
        failed = true;
    } catch (const std::exception& error) {
        qCWarning(lcEngine) << "commit pass:" << error.what();
        failed = true;
    }
    if (failed || outcome.compacted) { // the next pass starts on a fresh connection
        pass_.reset();
        connection_.reset();
    }
    return outcome;
}

void CommitEngine::closeConnection()
{
    pass_.reset(); // its statements go before the connection they were made on
    connection_.reset();
}

CommitPass& CommitEngine::pass()
{
    if (!connection_)
        connection_ = std::make_unique<KeptConnection>(database_, [this] { return ending_.timeUp(); });
    if (connection_->stale())
        pass_.reset(); // its statements go with the connection they were made on
    const db::Connection& connection = connection_->current();
    if (!pass_ || passOpens_ != connection_->opens()) {
        pass_.reset();
        connection.execute(QStringLiteral("PRAGMA cache_size = %1").arg(kCommitCacheKiB * -1));
        // Deleted rows are still wiped within their pages; pages going to the
        // free list are not also zeroed (and journaled first): mostly those a
        // committed hand-over's spool row frees, copies of events just stored.
        connection.execute(QStringLiteral("PRAGMA secure_delete = FAST"));
        // A pass's pages stay in memory until its commit, so one that finds
        // the file written over meanwhile is rolled back without a page of it
        // in the file (see EventDatabase::WriteWatch).
        connection.execute(QStringLiteral("PRAGMA cache_spill = OFF"));
        pass_ = std::make_unique<CommitPass>(connection, captions_, debug_, committed_);
        passOpens_ = connection_->opens();
    }
    return *pass_;
}

void CommitEngine::autoUnload()
{
    timers::disable(processTimer_);
    timers::disable(autoUnloadTimer_);
    if (nothingWaits() || passRunning_)
        return;
    startPass();
    unloading_ = passRunning_; // its end leaves the auto-unload timer off
}

} // namespace tracelet::bwdb
