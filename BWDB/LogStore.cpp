/*
 * The log store's side on the server's thread. It hands each piece of event-database work to the
 * intake, with follow() run first so the work meets the file in use, and answers callers through
 * their Done callbacks. Reads are answered at once when the store is at the file; otherwise they
 * wait in waitingReads_ until a follow ends or their time runs out. The commit engine and notifier
 * are made on first use. Ending stops imports, cancels waiting pieces and reads with
 * endingError(), finishes hand-overs and may run one last commit pass.
 */
#include "BWDB/LogStore.h"

#include "BWDB/Notifier.h"
#include "platform/base/Error.h"
#include "platform/com/PlainValue.h"
#include "platform/db/DamageReports.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStore, "tracelet.bwdb.store")

namespace tracelet::bwdb {

namespace {

constexpr int kReadsDueMs = 200;

Intake::Deadline answerDeadline()
{
    // The deadline counts kAnswerWithin from when the piece is given, not from when it reaches the
    // front.
    return {Intake::Clock::now() + LogStore::kAnswerWithin, LogStore::busyError()};
}

} // namespace

Error LogStore::endingError()
{
    return Error(QString::fromLatin1(kEnding),
                 QStringLiteral("the log store is ending and did not take this call up: nothing of it was done; call "
                                "again, and the next log store serves it"));
}

Error LogStore::busyError()
{
    return Error(QString::fromLatin1(CommitQueue::kBusy),
                 QStringLiteral("the log store could not come to this call in time (it takes up the event database, or "
                                "another program holds it): nothing of it was done; call again shortly"));
}

LogStore::LogStore(EventDatabase database, qsizetype heldBytes, QObject* parent)
    : QObject(parent), database_(std::move(database)),
      queue_(database_, intake_, [this] { return ending_.timeUp(); }, heldBytes)
{
    // follow() is set here, because the queue is built in the initialiser list before this body
    // runs.
    queue_.setFollow([this] { follow(); });
    connect(this, &LogStore::notifierWanted, this, [this] { notifier().wake(); });
    readsDue_.setInterval(kReadsDueMs);
    connect(&readsDue_, &QTimer::timeout, this, [this] { answerWaitingReads(std::nullopt); });
}

LogStore::~LogStore()
{
    damageWatch_.reset(); // no report reaches a store half gone
    importStop_.request_stop();
    ending_.begin(std::chrono::milliseconds(0)); // a follow under way stops
    notifier_.reset(); // the outcomes it writes at its end take their turns below
    queue_.finishHandOvers(); // answered while the engine they wake is still there
}

void LogStore::start(bool thorough)
{
    thorough_ = thorough;
    // runNow() means the file is taken up before start() returns; followed() then runs on this
    // thread.
    intake_.runNow([this] { follow(); });
    followed(std::nullopt);
}

void LogStore::startInTurn(bool thorough, Intake::Done done)
{
    thorough_ = thorough;
    followAsked_ = true;
    intake_.run([this] { follow(); }, [this, done = std::move(done)](const std::optional<Error>& error) {
        followAsked_ = false;
        followed(error);
        done(error);
    });
    // Mostly the file is taken up at once: then it is, with its tables, before
    // the first client is answered. Held or large, it is taken up meanwhile.
    intake_.finishWithin(kQuickStart);
}

void LogStore::inTurn(Intake::Work work, Intake::Done done)
{
    // follow() runs as the preparation, so while it goes on the deadline can still answer the
    // caller with busyError() and drop the work.
    intake_.run([this] { followBeforeWork(); }, std::move(work), std::move(done), answerDeadline());
}

void LogStore::inTurnNow(const Intake::Work& work)
{
    // Capturing by reference holds, because runNow() returns only after the work has run.
    intake_.runNow([&] {
        followBeforeWork();
        work();
    });
}

bool LogStore::atTheFile() const
{
    // Reads go straight on only when the file in use is still the one at the path and is not in
    // WAL mode.
    return database_.inUse() && !database_.replaced() && !database_.inWalMode();
}

bool LogStore::readable()
{
    if (atTheFile())
        return true;
    if (database_.inWalMode()) // the store takes it back; the queries' connection must not hold it in that mode
        database_.closeReader();
    // The exchange queues at most one follow at a time; its `done` clears followAsked_ again.
    if (!std::exchange(followAsked_, true))
        intake_.run([this] { follow(); }, [this](const std::optional<Error>& error) {
            followAsked_ = false;
            followed(error);
        });
    return false;
}

void LogStore::whenReadable(std::function<void(const std::optional<Error>&)> read)
{
    if (readable()) {
        read(std::nullopt);
        return;
    }
    if (ending_.begun()) {
        read(endingError());
        return;
    }
    // Each waiting read gets kAnswerWithin. readsDue_ looks at it every 200 ms and answers it with
    // busyError() once that has passed.
    waitingReads_.push_back({std::chrono::steady_clock::now() + kAnswerWithin, std::move(read)});
    readsDue_.start();
}

void LogStore::waitUntilReadable()
{
    if (atTheFile())
        return;
    // The empty work still runs follow() as its preparation, and runNow() waits for it.
    inTurnNow([] {});
    followed(std::nullopt);
}

void LogStore::followed(const std::optional<Error>& error)
{
    if (!error && database_.inUse()) {
        // The watch is made once, after the first follow that succeeds, and matches reports
        // against the name in use. While damageCheckDue_ stays set, further reports queue no
        // second call.
        if (!damageWatch_)
            damageWatch_ = std::make_unique<db::DamageWatch>(
                [database = database_](const QString& path) { return db::DamageWatch::samePath(path, database.inUseName()); },
                [this] {
                    if (!damageCheckDue_.exchange(true))
                        QMetaObject::invokeMethod(this, &LogStore::damageReported, Qt::QueuedConnection);
                });
        // A non-empty spool needs the engine awake to commit what the follow left waiting.
        if (!queue_.empty())
            engine().wake();
    }
    answerWaitingReads(error);
}

void LogStore::answerWaitingReads(const std::optional<Error>& error)
{
    // The list is taken whole and rebuilt with only the reads still unanswered, keeping their
    // order.
    std::deque<WaitingRead> reads = std::exchange(waitingReads_, {});
    const auto now = std::chrono::steady_clock::now();
    const bool canRead = atTheFile();
    for (WaitingRead& waiting : reads) {
        // A readable file wins over an error, and an error wins over a passed time limit.
        if (canRead)
            waiting.read(std::nullopt);
        else if (error)
            waiting.read(error);
        else if (now >= waiting.until)
            waiting.read(busyError());
        else
            waitingReads_.push_back(std::move(waiting));
    }
    if (waitingReads_.empty())
        readsDue_.stop();
    else
        readable(); // the intake follows the file, if it is not at it already
}

void LogStore::followBeforeWork()
{
    try {
        follow();
    } catch (const Error&) {
        if (ending_.begun()) // its wait for the database cut short: nothing of the work was done
            throw endingError();
        throw;
    }
}

void LogStore::stopIfEnding() const
{
    if (ending_.begun()) // what waits stays where it is, whole, for the next log store
        throw endingError();
}

bool LogStore::followingLong() const
{
    const auto since = followingSince_.load();
    // followingSince_ holds steady_clock ticks since its epoch, with 0 meaning no follow is under
    // way. The follow counts as long once kHandOverWhileFollowing has passed since then.
    return since != 0
           && std::chrono::steady_clock::now() - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(since))
                  >= kHandOverWhileFollowing;
}

void LogStore::requestEnd()
{
    importStop_.request_stop();
    ending_.begin(endCommitTime_);
}

void LogStore::end()
{
    requestEnd();
    // Pieces and reads not yet begun are answered first, then hand-overs are finished, then a
    // commit pass runs only while the end still has time.
    intake_.cancelWaiting(endingError());
    answerWaitingReads(endingError());
    queue_.finishHandOvers();
    if (!queue_.empty() && !ending_.timeUp())
        engine().commitPass();
    if (!queue_.empty())
        qCInfo(lcStore) << queue_.size() << "events stay in the spool for the next log store";
    // The intake is done: what it left is this thread's to read.
    for (const LetGo& file : letGo_)
        if (!file.ownName.isEmpty())
            qCInfo(lcStore).noquote() << QStringLiteral("what waited in the event database as it was ('%1') stays in "
                                                        "it, as '%2', for the next log store")
                                             .arg(file.location, file.ownName);
    for (const QString& file : database_.waitingFiles())
        qCInfo(lcStore).noquote() << QStringLiteral("%1 events stay in '%2' for the next log store")
                                         .arg(CommitQueue::eventsIn(file)).arg(file);
}

void LogStore::objectStarted()
{
    finished_ = false;
    emit notifierWanted();
}

bool LogStore::queue(const EventRecordList& records, const QString& key)
{
    const bool taken = queue_.append(records, key);
    engine().wake();
    return taken;
}

void LogStore::queuePacked(HandOver handOver)
{
    queue_.appendPacked(std::move(handOver));
    engine().wake();
}

void LogStore::handOver(HandOver handOver, Intake::Done answer)
{
    // While the file is being followed for long, a hand-over is answered now,
    // not once it is taken up.
    if (followingLong()) {
        answer(busyError());
        return;
    }
    Intake::Deadline deadline = answerDeadline();
    // A hand-over already waiting when the follow turns long is answered at the next timer check,
    // not at its full deadline.
    deadline.passedEarly = [this] { return followingLong(); };
    queue_.handOver(std::move(handOver), [this, answer = std::move(answer)](const std::optional<Error>& error) {
        if (!error)
            engine().wake();
        // A spool the end cut short (its wait for the database) took nothing.
        if (error && ending_.begun() && error->kind() == QLatin1String("Database"))
            answer(endingError());
        else
            answer(error);
    }, std::move(deadline));
}

void LogStore::keepEventInformation(const QVariantList& information)
{
    const qint64 size = com::bytesHeld(QVariant(information));
    eventInformation_.push_back(information);
    eventInformationSizes_.push_back(size);
    eventInformationBytes_ += size;
    // The list is trimmed from the oldest while it is over either limit. A single entry larger
    // than kKeptEventInformationBytes empties the list, itself included.
    while (!eventInformation_.empty()
           && (qsizetype(eventInformation_.size()) > kKeptEventInformation
               || eventInformationBytes_ > kKeptEventInformationBytes)) {
        eventInformationBytes_ -= eventInformationSizes_.front();
        eventInformation_.pop_front();
        eventInformationSizes_.pop_front();
    }
}

CommitEngine& LogStore::engine()
{
    if (!engine_) {
        engine_ = std::make_unique<CommitEngine>(database_, queue_, intake_, finished_, committed_, ending_);
        engine_->setWaitingElsewhere([this] { return waitingElsewhere_.load(); });
        engineMade_ = engine_.get();
        connect(engine_.get(), &CommitEngine::finishRequested, this, &LogStore::finishRequested);
        connect(engine_.get(), &CommitEngine::notifierWanted, this, &LogStore::notifierWanted);
        emit engineCreated(engine_.get());
    }
    return *engine_;
}

Notifier& LogStore::notifier()
{
    if (!notifier_) {
        notifier_ = std::make_unique<Notifier>(database_);
        // Its reads and writes of the database take their turns with the rest.
        notifier_->setTurns([this](Intake::Work work, Intake::Done done) {
            // No deadline is set, so the notifier's turns wait however long the follow takes.
            intake_.run([this] { followBeforeWork(); }, std::move(work), std::move(done), std::nullopt);
        });
    }
    return *notifier_;
}

} // namespace tracelet::bwdb
