#pragma once

#include "BWDB/CommitEngine.h"
#include "BWDB/CommitQueue.h"
#include "BWDB/DamageCheck.h"
#include "BWDB/Ending.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/RunEvents.h"
#include "platform/base/Error.h"
#include "platform/base/FileIdentity.h"
#include "platform/base/UniqueFd.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <atomic>
#include <chrono>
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
//
// Every piece of work on the event database (hand-overs, commit passes, the
// members that write, imports, backups, the notifier's writes, the following
// of the file) runs on the intake's thread, one after another, so that none
// meets another's write (see Intake); the queries read on this object's
// thread meanwhile. This thread never waits for the intake while it serves
// clients: a call whose work has not begun within kAnswerWithin is answered
// Busy, and a hand-over is answered Busy at once while the file is being
// taken up.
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
    // A call whose work on the database has not begun by then is answered Busy.
    static constexpr std::chrono::milliseconds kAnswerWithin{15000};
    // A file found damaged that was written lately is judged again once left
    // alone this long.
    static constexpr std::chrono::milliseconds kLeftAlone{2000};
    static constexpr std::chrono::seconds kLeftAloneAtMost{60};
    // How long a start waits for the file to be taken up before it serves.
    static constexpr std::chrono::milliseconds kQuickStart{200};
    // A hand-over is answered Busy once the file has been followed this long
    // (a take-up of many waiting events, a wait for a file another program
    // holds) and its turn has not come.
    static constexpr std::chrono::milliseconds kHandOverWhileFollowing{1000};
    static constexpr const char* kEnding = Ending::kErrorKind;
    // The error of a call the end left undone.
    static Error endingError();
    // The error of a call whose work did not begin in time.
    static Error busyError();

    // At most `heldBytes` of waiting events are held in memory (see CommitQueue).
    explicit LogStore(EventDatabase database, qsizetype heldBytes = CommitQueue::kHeldBytes, QObject* parent = nullptr);
    ~LogStore() override;

    // Takes the database up: the file at the path is judged, made when
    // missing, given its tables and a name of the store's own, and becomes
    // the one in use, its spool and what waits beside it (files the store
    // let go, waiting files of earlier versions) taken up, starting the
    // engine for them. A damaged file, or one whose tables cannot be made
    // the store's, is set aside first and a fresh one started with the
    // waiting events still readable in it; `thorough` (the last run did not
    // end cleanly) has the engine check every page. A database another
    // program holds is waited for (the log says which), until it lets go or
    // the end is requested. From then on, before each piece of work on the
    // file, a file removed or replaced under the store is followed the same
    // way (see follow()), and damage the engine reports has the file checked
    // through (see damageReported). Waits for it; throws when the database
    // cannot be created or read.
    void start(bool thorough = false);
    // The same in turn, without waiting: the intake takes the database up
    // before anything handed in after, and `done` gets the outcome on this
    // object's thread. A take-up that failed is tried again before the next
    // piece of work.
    void startInTurn(bool thorough, Intake::Done done);
    // Runs `work` on the file in use, in turn with the hand-overs and passes
    // (see Intake); `done` gets its outcome, or Busy when it has not begun
    // within kAnswerWithin.
    void inTurn(Intake::Work work, Intake::Done done);
    // The same waiting for it (for callers on no server's thread, and tests).
    void inTurnNow(const Intake::Work& work);

    // Whether the queries may read now: a file is in use and still at the
    // path. When not, the intake is asked to follow the file.
    bool readable();
    // Runs `read` on this object's thread once the queries may read: at
    // once when they may, else once the file is followed; `read` gets the
    // error to answer instead (the following failed, or Busy when it did not
    // end within kAnswerWithin).
    void whenReadable(std::function<void(const std::optional<Error>&)> read);
    // The same waiting for it; throws the error.
    void waitUntilReadable();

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
    // or nothing once it is queued, on this object's thread; Busy at once
    // while the file is being followed.
    void handOver(HandOver handOver, Intake::Done answer);
    // The thread for the work on the database (see Intake).
    Intake& intake() { return intake_; }
    const CommitQueue& queued() const { return queue_; }

    // The process ends: imports stop at once (entering nothing), the timers
    // start no commit pass, the following of the file stops, and the pass
    // under way stops once the end's commit time is up. Called before the
    // bus name goes.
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
    // A file the store let go (removed or replaced under it, or set aside as
    // damaged) whose spool is still to be taken over, held by a descriptor
    // and, where the file system allows, under a name of the store's own.
    struct LetGo {
        UniqueFd file;
        QString ownName;
        FileIdentity identity;
        QString location; // where it was when let go, for the log
        std::optional<SetAside> damaged;
        bool carry = false; // what this process committed into it is carried over
    };
    // A query waiting for the file to be followed.
    struct WaitingRead {
        std::chrono::steady_clock::time_point until;
        std::function<void(const std::optional<Error>&)> read;
    };

    // On the intake's thread, before each piece of work on the file (a
    // spool, a pass, a member, an import, a backup), in steps that each
    // leave what waits whole somewhere: when the file in use is no longer at
    // the path it is let go, what waited staying in it (letGoOf); when
    // another program wrote over it, or put it in WAL mode, it is taken up
    // anew; with none in use, the file at the path is judged and used
    // (useFileAtPath); a file used and not yet taken up has its spool and
    // what waits in the files let go taken up (takeUp). Throws when a step
    // fails: the next call goes on from there.
    void follow();
    // The same before a member's work, failing kEnding once the end cut it short.
    void followBeforeWork();
    // Throws endingError() once the end has begun.
    void stopIfEnding() const;
    // Whether the file in use is at the path, as the store keeps it: the queries may read it.
    bool atTheFile() const;
    // Whether the file has been followed for kHandOverWhileFollowing or longer.
    bool followingLong() const;
    // The file in use no longer at the path is let go, under its own name.
    void letGoOf(const QString& why);
    // The spool of the file in use does not hold what was spooled into it:
    // another program wrote a copy over it. It is taken up again as a file
    // put in place, and what the queue holds in memory spooled again.
    void writtenOver();
    // Another program put the file in use in WAL mode: the store's
    // connections close (they must not hold it in that mode, and the
    // queries' is asked to), and the file goes back to a rollback journal,
    // its write-ahead log checkpointed into it.
    void backFromWalMode();
    // The file at the path, judged and given its tables, becomes the one in
    // use; throws when another took its place meanwhile.
    void useFileAtPath();
    // One attempt of it; false when the file was set aside and the next one
    // at the path is to be taken up.
    bool tryFileAtPath(const std::function<bool()>& giveUp);
    // Why the file `name` (open on `file`) is damaged, or nothing (see
    // damageIn). Another program may still be writing it (a copy written
    // over it, as cp does, emptying it first, or a copy being made at the
    // path): found damaged, it is judged again once left alone for
    // kLeftAlone, so that a copy half written is never taken for a damaged
    // file; after kLeftAloneAtMost, as it is.
    QString judged(int file, const QString& name, bool thorough, const std::function<bool()>& giveUp) const;
    // Waits until the file open on `file` has not been written for
    // kLeftAlone; whether it had been lately.
    bool untilLeftAlone(int file) const;
    // Its steps once the file at the path is open on `file` (`fresh`: made
    // just now): what other programs left beside it is tidied, it gets a name
    // of the store's own (`ownName`), is judged and given its tables.
    bool judgeAndUse(UniqueFd file, const FileIdentity& identity, bool fresh, QString& ownName,
                     const std::function<bool()>& giveUp);
    // What another program left beside the path: a write-ahead log is
    // checkpointed into its file, or set aside when it is not the file's.
    void tidyPathLogs(int file, const std::function<bool()>& giveUp);
    // The spool of the file in use, what waits in the files let go and the
    // waiting files of earlier versions are taken up.
    void takeUp();
    void takeUpLetGo(LetGo& file);
    void takeUpWaitingFiles();
    // The files the store's own folder names besides the one in use: let go
    // by a log store that ended before it took them up.
    void findLetGo();
    // Runs `step`, waiting while another program holds the database (the log
    // says so once), until the end is requested.
    void whileHeld(const std::function<void(const std::function<bool()>& giveUp)>& step);
    // On this object's thread, once a file is taken up or following failed.
    void followed(const std::optional<Error>& error);
    // Answers the queries waiting for the file whose time is up.
    void answerWaitingReads(const std::optional<Error>& error);
    // The engine reported damage: the file is checked through, and a damaged
    // one is set aside and a fresh one taken up with the events this process
    // committed into it (as far as they read) and the events still waiting.
    void damageReported();
    QString carriedText(const QString& damagedPath) const;

    EventDatabase database_;
    Ending ending_;
    Intake intake_;
    CommitQueue queue_;
    RunEvents committed_; // every event this process committed: what a fresh file must take over
    std::deque<QVariantList> eventInformation_;
    std::deque<qint64> eventInformationSizes_;
    qint64 eventInformationBytes_ = 0;
    bool finished_ = false;
    // On the intake's thread:
    std::deque<LetGo> letGo_;       // in the order they were let go
    std::optional<std::vector<CommitQueue::Held>> writtenOver_; // to spool again into the copy
    bool letGoFound_ = false;       // the store's own folder was looked through
    bool ready_ = false;            // the file in use is taken up
    std::atomic<bool> waitingElsewhere_ = false; // events wait in files let go, to be taken up
    bool thorough_ = false;         // the next take-up checks every page
    bool toldNoOwnNames_ = false;
    // Since when the intake follows the file (taking it up, waiting for it); 0 when it does not.
    std::atomic<std::chrono::steady_clock::rep> followingSince_ = 0;
    // On this object's thread:
    std::deque<WaitingRead> waitingReads_;
    bool followAsked_ = false;
    QTimer readsDue_;
    std::stop_source importStop_;
    std::chrono::milliseconds endCommitTime_ = kEndCommitTime;
    std::unique_ptr<CommitEngine> engine_;
    std::atomic<CommitEngine*> engineMade_ = nullptr; // for the intake's thread
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<db::DamageWatch> damageWatch_;
    std::atomic<bool> damageCheckDue_ = false; // reports while one is due or running add nothing
};

} // namespace tracelet::bwdb
