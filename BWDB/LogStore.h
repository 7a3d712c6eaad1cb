#pragma once

#include "BWDB/CommitEngine.h"
#include "BWDB/CommitQueue.h"
#include "BWDB/DamageCheck.h"
#include "BWDB/Ending.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/RunEvents.h"
#include "platform/base/Error.h"
#include "platform/base/FileIdentity.h"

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
    // At its end the process commits what waits for at most this long; the
    // rest stays in the spool, which the next log store takes up.
    static constexpr std::chrono::milliseconds kEndCommitTime{2000};
    static constexpr const char* kEnding = Ending::kErrorKind;
    // The error of a call the end left undone.
    static Error endingError();

    // At most `heldBytes` of waiting events are held in memory (see CommitQueue).
    explicit LogStore(EventDatabase database, qsizetype heldBytes = CommitQueue::kHeldBytes, QObject* parent = nullptr);
    ~LogStore() override;

    // Takes the database up: the file at the path is judged, made when
    // missing, and becomes the one in use, its spool and what waits beside it
    // (waiting files) taken up, starting the engine for them. A damaged file
    // is set aside first and a fresh one started with the waiting events still
    // readable in it; `thorough` (the last run did not end cleanly) has the
    // engine check every page. A database another program holds is waited for
    // (the log says which), until it lets go or the end is requested. From
    // then on, before each piece of work on the file, a file removed or
    // replaced under the store is followed the same way (see follow()), and
    // damage the engine reports has the file checked through at once (see
    // damageReported). Waits for it; throws when the database cannot be
    // created or read.
    void start(bool thorough = false);
    // The same in turn, without waiting: the intake takes the database up
    // before anything handed in after, and `done` gets the outcome on this
    // object's thread. A take-up that failed is tried again before the next
    // piece of work, a hand-over being refused with its error if it fails again.
    void startInTurn(bool thorough, Intake::Done done);
    // Runs `work` on the file in use, in turn with the hand-overs and passes
    // (see Intake); the same waiting for it.
    void inTurn(Intake::Work work, Intake::Done done);
    void inTurnNow(const Intake::Work& work);

    const EventDatabase& database() const { return database_; }

    // A new Logs object: cancels an earlier request to end and wakes the notifier.
    void objectStarted();
    void setFinished(bool finished) { finished_ = finished; }
    bool finished() const { return finished_; }

    // Spools and appends copies of the records to the commit queue and wakes
    // the engine; throws, queuing nothing, when they cannot be spooled. A
    // keyed hand-over already received is acknowledged and not queued again:
    // returns false.
    bool queue(const EventRecordList& records, const QString& key = QString());
    // The same for a hand-over in the compact form (common/EventPack.h).
    void queuePacked(HandOver handOver);
    // The same without waiting: `answer` gets the error it was refused with,
    // or nothing once it is queued, on this object's thread.
    void handOver(HandOver handOver, Intake::Done answer);
    // The thread for the work on what clients hand in (see Intake).
    Intake& intake() { return intake_; }
    const CommitQueue& queued() const { return queue_; }

    // The process ends: imports stop at once (entering nothing), the timers
    // start no commit pass, and the pass under way stops once the end's
    // commit time is up. Called before the bus name goes.
    void requestEnd();
    // How long the end commits: kEndCommitTime unless set.
    void setEndCommitTime(std::chrono::milliseconds time) { endCommitTime_ = time; }
    // Then: the work not yet begun (hand-overs, passes, imports, backups) is
    // answered kEnding undone, the work under way finishes or stops, and what
    // waits is committed until the end's commit time is up; failures are logged.
    void end();

    // Imports under way or waiting fail with EventImport::kStopped, having
    // entered nothing, once the end is requested.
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
    // How long a start waits on this thread for a database another program holds.
    static constexpr int kQuickStartWaitMs = 200;
    // The steps of a start before the file is used, each done once.
    struct Prepared {
        std::optional<std::optional<SetAside>> checked; // the damage check's outcome
        std::optional<FileIdentity> judged;              // the file the check found sound
        bool created = false;
    };

    // On the intake's thread, before each piece of work on the file (a
    // spool, a pass, an import, a backup), in steps that each leave what
    // waits whole somewhere: when the file in use is no longer at the path
    // (or a copy was written over it), what waited in it moves out into a
    // waiting file and it is let go (moveOut); with none in use, the file at
    // the path is judged and used (useFileAtPath); a file used and not yet
    // taken up has its spool and the waiting files taken up (takeUpSpool).
    // Throws when a step fails: the next call goes on from there.
    void follow();
    // The same before a member's work, failing kEnding once the end cut it short.
    void followBeforeWork();
    // From the start on, this object's thread has the file followed before
    // a query or a member opens it (EventDatabase::setFollow).
    void followOnThisThread();
    // What waits in the file in use moves into a waiting file, and the file
    // is let go; throws, changing nothing, when it cannot.
    CommitQueue::TakenOver moveOut();
    // The file at the path, judged and given its tables, becomes the one in
    // use; throws when another took its place meanwhile.
    void useFileAtPath();
    // The damage check and the tables, what is not done yet of them.
    void prepare(bool thorough, const std::function<bool()>& giveUp);
    // The spool of the file in use, the spool of a file set aside as damaged
    // and the waiting files beside the database are taken up.
    void takeUpSpool();
    // Spools in what waits in the waiting files beside the database.
    void takeUpWaitingFiles();
    // Runs `step`, waiting while another program holds the database (the log
    // says so once), until the end is requested.
    void whileHeld(const std::function<void(const std::function<bool()>& giveUp)>& step);
    // On this object's thread, once a file is taken up.
    void takenUp();
    // Carries what this process committed over from the damaged file; what
    // it came to, for the log.
    QString carriedText(const QString& damagedPath) const;
    // The engine reported damage: the file is checked through, and a damaged
    // one is set aside and a fresh one taken up with the events this process
    // committed into it (as far as they read) and the events still waiting.
    void damageReported();

    EventDatabase database_;
    Ending ending_;
    Intake intake_;
    CommitQueue queue_;
    RunEvents committed_; // every event this process committed: what a fresh file must take over
    std::deque<QVariantList> eventInformation_;
    std::deque<qint64> eventInformationSizes_;
    qint64 eventInformationBytes_ = 0;
    bool finished_ = false;
    Prepared prepared_;
    std::optional<SetAside> aside_; // a file set aside as damaged, whose spool the take-up takes over
    bool ready_ = false;    // the file in use is taken up
    bool thorough_ = false; // the next take-up checks every page
    std::stop_source importStop_;
    std::chrono::milliseconds endCommitTime_ = kEndCommitTime;
    std::unique_ptr<CommitEngine> engine_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<db::DamageWatch> damageWatch_;
    std::atomic<bool> damageCheckDue_ = false; // reports while one is due or running add nothing
};

} // namespace tracelet::bwdb
