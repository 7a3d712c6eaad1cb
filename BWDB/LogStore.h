#pragma once

#include "BWDB/CommitEngine.h"
#include "BWDB/CommitQueue.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/RunEvents.h"

#include <QObject>
#include <QVariantList>

#include <atomic>
#include <deque>
#include <memory>
#include <stop_token>

namespace tracelet::db {
class DamageWatch;
}

namespace tracelet::bwdb {

class Notifier;

// The state one log store process shares among all its Logs objects: the
// event database, the commit queue, the request to end, and the commit engine
// (created on first use, never destroyed while the process runs).
class LogStore : public QObject {
    Q_OBJECT

public:
    // LogEvent keeps at most this many of its arrays, the newest, and no more
    // than kKeptEventInformationBytes of them in all.
    static constexpr qsizetype kKeptEventInformation = 100;
    static constexpr qint64 kKeptEventInformationBytes = 16 * 1024 * 1024;

    explicit LogStore(EventDatabase database, QObject* parent = nullptr);
    ~LogStore() override;

    // Creates the database when missing and takes up the events an earlier
    // process left uncommitted (starting the engine for them). A damaged
    // database is set aside first and a fresh one started with the waiting
    // events still readable in it; `thorough` (the last run did not end
    // cleanly) has the engine check every page. Throws when the database
    // cannot be created or read; members then answer with that error.
    // From then on, damage the engine reports on the file during the run
    // has it checked through at once (see damageReported).
    void start(bool thorough = false);

    const EventDatabase& database() const { return database_; }

    // A new Logs object: cancels an earlier request to end and wakes the notifier.
    void objectStarted();
    void setFinished(bool finished) { finished_ = finished; }
    bool finished() const { return finished_; }

    // Spools and appends copies of the records to the commit queue and wakes
    // the engine; throws, queuing nothing, when they cannot be spooled. A
    // keyed hand-over already received is acknowledged and not queued again.
    void queue(const EventRecordList& records, const QString& key = QString());
    // The same for a hand-over in the compact form (common/EventPack.h).
    void queuePacked(HandOver handOver);
    // The same without waiting: `answer` gets the error it was refused with,
    // or nothing once it is queued, on this object's thread.
    void handOver(HandOver handOver, Intake::Done answer);
    // The thread for the work on what clients hand in (see Intake).
    Intake& intake() { return intake_; }
    const CommitQueue& queued() const { return queue_; }

    // Takes the hand-overs under way and commits whatever is queued then
    // (shutdown), after stopping the imports; failures are logged.
    void flush();

    // Imports stop once this is asked (the process ends): one under way or
    // waiting fails with EventImport::kStopped, having entered nothing.
    void stopImports() { importStop_.request_stop(); }
    std::stop_token importStop() const { return importStop_.get_token(); }

    void keepEventInformation(const QVariantList& information);
    const std::deque<QVariantList>& eventInformation() const { return eventInformation_; }
    qint64 eventInformationBytes() const { return eventInformationBytes_; }

    // The commit engine, created (and its commit timer started) on first use.
    CommitEngine& engine();
    bool hasEngine() const { return engine_ != nullptr; }

    // The notifier, created (its build timer running) on first use; every
    // notifierWanted wakes it.
    Notifier& notifier();

signals:
    void finishRequested();
    // Notification building is wanted: a new Logs object, or a commit pass.
    void notifierWanted();
    void engineCreated(tracelet::bwdb::CommitEngine* engine);

private:
    // The engine reported damage: the file is checked through, and a damaged
    // one is set aside and a fresh one started with the events this process
    // committed into it (as far as they read) and the events still queued.
    void damageReported();

    EventDatabase database_;
    Intake intake_;
    CommitQueue queue_;
    RunEvents committed_; // every event this process committed: what a fresh file must take over
    std::deque<QVariantList> eventInformation_;
    std::deque<qint64> eventInformationSizes_;
    qint64 eventInformationBytes_ = 0;
    bool finished_ = false;
    std::stop_source importStop_;
    std::unique_ptr<CommitEngine> engine_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<db::DamageWatch> damageWatch_;
    std::atomic<bool> damageCheckDue_ = false; // reports while one is due or running add nothing
};

} // namespace tracelet::bwdb
