#include "BWDB/CommitEngine.h"

#include "BWDB/CommitPass.h"
#include "BWDB/EventDatabase.h"
#include "platform/db/Connection.h"
#include "BWDB/SizeMaintenance.h"
#include "platform/base/Error.h"
#include "platform/base/Timers.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEngine, "tracelet.bwdb.engine")

namespace tracelet::bwdb {

namespace {

// The commit connection's page cache: a pass of many events writes its pages
// once at the commit instead of spilling them part way.
constexpr int kCommitCacheKiB = 32768;

} // namespace

CommitEngine::CommitEngine(const EventDatabase& database, CommitQueue& queue, const bool& finishRequested,
                           RunEvents& committed, QObject* parent)
    : QObject(parent), database_(database), queue_(queue), finish_(finishRequested), committed_(committed)
{
    processTimer_.setInterval(timers::scaled(kCommitIntervalMs));
    autoUnloadTimer_.setInterval(timers::scaled(kAutoUnloadIntervalMs));
    connect(&processTimer_, &QTimer::timeout, this, &CommitEngine::commitPass);
    connect(&autoUnloadTimer_, &QTimer::timeout, this, &CommitEngine::autoUnload);
    processTimer_.start();
}

CommitEngine::~CommitEngine() = default;

void CommitEngine::wake()
{
    timers::enable(processTimer_);
}

void CommitEngine::commitPass()
{
    if (passRunning_)
        return; // passes never overlap
    timers::disable(autoUnloadTimer_);
    if (queue_.empty()) {
        if (finish_) {
            emit finishRequested();
            return;
        }
        timers::enable(autoUnloadTimer_);
        return;
    }
    passRunning_ = true;
    emit notifierWanted();
    commitQueued();
    emit notifierWanted();
    passRunning_ = false;
    timers::enable(autoUnloadTimer_);
}

int CommitEngine::commitQueued()
{
    int committed = 0;
    bool compacted = false;
    bool failed = false;
    try {
        committed = pass().run(queue_);
        if (committed > 0)
            compacted = SizeMaintenance(database_).maintain(connection_->current());
    } catch (const Error& error) {
        qCWarning(lcEngine) << "commit pass:" << error.message() << "-" << queue_.size() << "events stay queued";
        failed = true;
    } catch (const std::exception& error) {
        qCWarning(lcEngine) << "commit pass:" << error.what();
        failed = true;
    }
    if (failed || compacted) { // the next pass starts on a fresh connection
        pass_.reset();
        connection_.reset();
    }
    if (committed > 0)
        emit passCommitted(committed, compacted);
    return committed;
}

CommitPass& CommitEngine::pass()
{
    if (!connection_)
        connection_ = std::make_unique<KeptConnection>(database_.filePath());
    const db::Connection& connection = connection_->current();
    if (!pass_ || connection_->reopened()) {
        pass_.reset();
        connection.execute(QStringLiteral("PRAGMA cache_size = %1").arg(kCommitCacheKiB * -1));
        // Deleted rows are still wiped within their pages; pages going to the
        // free list are not also zeroed (and journaled first): mostly those a
        // committed hand-over's spool row frees, copies of events just stored.
        connection.execute(QStringLiteral("PRAGMA secure_delete = FAST"));
        pass_ = std::make_unique<CommitPass>(connection, captions_, debug_, committed_);
    }
    return *pass_;
}

void CommitEngine::autoUnload()
{
    timers::disable(processTimer_);
    if (!queue_.empty())
        commitPass();
    timers::disable(autoUnloadTimer_);
}

} // namespace tracelet::bwdb
