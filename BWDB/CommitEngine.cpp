#include "BWDB/CommitEngine.h"

#include "BWDB/CommitPass.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/SizeMaintenance.h"
#include "platform/base/Error.h"
#include "platform/base/Timers.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEngine, "tracelet.bwdb.engine")

namespace tracelet::bwdb {

CommitEngine::CommitEngine(const EventDatabase& database, CommitQueue& queue,
                           const bool& finishRequested, QObject* parent)
    : QObject(parent), database_(database), queue_(queue), finish_(finishRequested)
{
    processTimer_.setInterval(timers::scaled(kCommitIntervalMs));
    autoUnloadTimer_.setInterval(timers::scaled(kAutoUnloadIntervalMs));
    connect(&processTimer_, &QTimer::timeout, this, &CommitEngine::commitPass);
    connect(&autoUnloadTimer_, &QTimer::timeout, this, &CommitEngine::autoUnload);
    processTimer_.start();
}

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
    try {
        auto connection = database_.open();
        committed = CommitPass(*connection, captions_, debug_).run(queue_);
        if (committed > 0)
            compacted = SizeMaintenance(database_).maintain(std::move(connection));
    } catch (const Error& error) {
        qCWarning(lcEngine) << "commit pass:" << error.message() << "-" << queue_.size() << "events stay queued";
    } catch (const std::exception& error) {
        qCWarning(lcEngine) << "commit pass:" << error.what();
    }
    if (committed > 0)
        emit passCommitted(committed, compacted);
    return committed;
}

void CommitEngine::autoUnload()
{
    timers::disable(processTimer_);
    if (!queue_.empty())
        commitPass();
    timers::disable(autoUnloadTimer_);
}

} // namespace tracelet::bwdb
