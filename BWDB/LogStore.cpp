#include "BWDB/LogStore.h"

#include "BWDB/DamageCheck.h"
#include "BWDB/Notifier.h"
#include "platform/base/Error.h"
#include "platform/com/PlainValue.h"
#include "platform/db/DamageReports.h"
#include "platform/db/EngineError.h"

#include <QLoggingCategory>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

Q_LOGGING_CATEGORY(lcStore, "tracelet.bwdb.store")

namespace tracelet::bwdb {

namespace {

QString setAsideText(const QString& path, const SetAside& aside, qsizetype waiting)
{
    return QStringLiteral("the event database '%1' is damaged (%2): it is set aside as '%3' and a fresh one is "
                          "started with the %4 waiting events").arg(path, aside.reason, aside.path).arg(waiting);
}

QString lostText(qsizetype lost)
{
    return lost == 0 ? QString() : QStringLiteral("; %1 waiting events could not be read back from it").arg(lost);
}

} // namespace

Error LogStore::endingError()
{
    return Error(QString::fromLatin1(kEnding),
                 QStringLiteral("the log store is ending and did not take this call up: nothing of it was done; call "
                                "again, and the next log store serves it"));
}

LogStore::LogStore(EventDatabase database, qsizetype heldBytes, QObject* parent)
    : QObject(parent), database_(std::move(database)),
      queue_(database_, intake_, [this] { return ending_.timeUp(); }, heldBytes)
{
    queue_.setFollow([this] { follow(); });
    // A query that finds another file in place has it taken up in turn.
    database_.setTakeUpRequest([this] { QMetaObject::invokeMethod(this, &LogStore::followSoon, Qt::QueuedConnection); });
    connect(this, &LogStore::notifierWanted, this, [this] { notifier().wake(); });
}

LogStore::~LogStore()
{
    database_.setTakeUpRequest({});
    damageWatch_.reset(); // no report reaches a store half gone
    importStop_.request_stop();
    queue_.finishHandOvers(); // answered while the engine they wake is still there
}

void LogStore::start(bool thorough)
{
    thorough_ = thorough;
    intake_.runNow([this] { follow(); });
    takenUp();
}

void LogStore::startInTurn(bool thorough, Intake::Done done)
{
    thorough_ = thorough;
    // The file is judged and its tables made before any member reads it,
    // unless another program holds it: then the intake waits for it.
    try {
        prepare(thorough, [waited = QElapsedTimer()]() mutable {
            if (!waited.isValid())
                waited.start();
            return waited.elapsed() >= kQuickStartWaitMs;
        });
    } catch (const Error&) {
        // the intake tries again, and says why it failed
    }
    intake_.run([this] { follow(); }, std::move(done));
}

void LogStore::inTurn(Intake::Work work, Intake::Done done)
{
    intake_.run([this, work = std::move(work)] {
        followBeforeWork();
        work();
    }, std::move(done));
}

void LogStore::inTurnNow(const Intake::Work& work)
{
    intake_.runNow([&] {
        followBeforeWork();
        work();
    });
}

void LogStore::followSoon()
{
    if (std::exchange(followSoon_, true))
        return;
    intake_.run([this] { follow(); }, [this](const std::optional<Error>& error) {
        followSoon_ = false;
        if (error)
            qCWarning(lcStore).noquote() << error->message();
    });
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

void LogStore::follow()
{
    if (database_.inUse()) {
        const bool replaced = database_.replaced();
        if (!replaced && !queue_.spoolHoldsOthers())
            return;
        const CommitQueue::TakenOver moved = moveOut();
        const QString what = replaced ? QStringLiteral("the event database '%1' was removed or replaced")
                                      : QStringLiteral("the spool of the event database '%1' holds hand-overs this "
                                                       "log store did not spool (a copy written over the file)");
        qCWarning(lcStore).noquote()
            << (what + QStringLiteral(" while %2 events waited in it: they are moved out, to be spooled into the "
                                      "file now there%3"))
                   .arg(database_.filePath()).arg(moved.events + moved.lost)
                   .arg(moved.lost == 0 ? QString()
                                        : QStringLiteral("; %1 of them could not be read back and are lost").arg(moved.lost));
    }
    takeUp(thorough_);
}

CommitQueue::TakenOver LogStore::moveOut()
{
    const CommitQueue::TakenOver moved = queue_.moveOut(database_.newWaitingFilePath());
    database_.letGo();
    thorough_ = true; // a file the store did not see written is checked through
    prepared_ = {};
    return moved;
}

void LogStore::takeUp(bool thorough)
{
    // Asked at each step of a wait for the database, which only another
    // program holds at a take-up.
    bool told = false;
    const auto giveUp = [this, &told] {
        if (!std::exchange(told, true))
            qCWarning(lcStore).noquote() << QStringLiteral("the event database '%1' is held by another program: "
                                                           "the log store waits for it").arg(database_.filePath());
        return ending_.begun();
    };
    for (;;) {
        try {
            prepare(thorough, giveUp);
            queue_.load();
            break;
        } catch (const db::EngineError& error) {
            if (!error.held() || ending_.begun())
                throw;
        } // still held when the engine's wait ended: it waits on
    }
    if (const std::optional<SetAside>& aside = *prepared_.checked) {
        const CommitQueue::TakenOver taken = queue_.takeOver(aside->path);
        prepared_.checked = std::optional<SetAside>(); // taken over once, whatever follows
        qCCritical(lcStore).noquote() << setAsideText(database_.filePath(), *aside, queue_.size())
                                             + lostText(taken.lost);
    }
    takeUpWaitingFiles();
    prepared_ = {};
    thorough_ = false;
    database_.useFileAtPath();
    QMetaObject::invokeMethod(this, &LogStore::takenUp, Qt::QueuedConnection);
}

void LogStore::prepare(bool thorough, const std::function<bool()>& giveUp)
{
    if (!prepared_.checked)
        prepared_.checked = setAsideIfDamaged(database_, thorough, giveUp);
    if (!prepared_.created)
        database_.ensureCreated(giveUp);
    prepared_.created = true;
}

void LogStore::takeUpWaitingFiles()
{
    for (const QString& part : database_.unfinishedWaitingFiles())
        QFile::remove(part); // a process died writing it: it never held a whole hand-over
    for (const QString& file : database_.waitingFiles()) {
        const CommitQueue::TakenOver taken = queue_.takeOver(file);
        QFile::remove(file); // taken up once, even should it stay
        qCWarning(lcStore).noquote()
            << QStringLiteral("%1 events that waited in '%2' are spooled into the event database '%3'%4")
                   .arg(taken.events).arg(file, database_.filePath())
                   .arg(taken.lost == 0 ? QString()
                                        : QStringLiteral("; %1 could not be read and are lost").arg(taken.lost));
    }
}

void LogStore::takenUp()
{
    if (!damageWatch_)
        damageWatch_ = std::make_unique<db::DamageWatch>(database_.filePath(), [this] {
            if (!damageCheckDue_.exchange(true))
                QMetaObject::invokeMethod(this, &LogStore::damageReported, Qt::QueuedConnection);
        });
    if (!queue_.empty())
        engine().wake();
}

// What this process committed is copied over from the damaged file where it
// reads; what it still has to commit moves out through the queue's own
// connection to the damaged file (its spool may not be readable) and into the
// fresh database with its take-up.
void LogStore::damageReported()
{
    const auto done = qScopeGuard([this] { damageCheckDue_ = false; });
    try {
        intake_.runNow([this] {
            const std::optional<SetAside> aside = setAsideIfDamaged(database_, true);
            if (!aside) {
                qCWarning(lcStore).noquote() << QStringLiteral("the engine reported damage in the event database "
                                                               "'%1'; its check finds none").arg(database_.filePath());
                return;
            }
            const CommitQueue::TakenOver moved = moveOut();
            takeUp(false); // a fresh file
            qCCritical(lcStore).noquote() << setAsideText(database_.filePath(), *aside, queue_.size())
                                                 + carriedText(aside->path) + lostText(moved.lost);
        });
    } catch (const Error& error) {
        qCCritical(lcStore).noquote() << error.message();
    }
}

QString LogStore::carriedText(const QString& damagedPath) const
{
    try {
        const CarriedOver carried = carryOver(damagedPath, database_, committed_);
        return QStringLiteral("; %1 events committed since the log store started are carried over into it%2")
            .arg(carried.events)
            .arg(carried.complete ? QString() : QStringLiteral(" (some could not be read)"));
    } catch (const Error& error) {
        return QStringLiteral("; the events committed since the log store started cannot be carried over into it: "
                              "%1").arg(error.message());
    }
}

void LogStore::requestEnd()
{
    importStop_.request_stop();
    ending_.begin(endCommitTime_);
}

void LogStore::end()
{
    requestEnd();
    intake_.cancelWaiting(endingError());
    queue_.finishHandOvers();
    if (!queue_.empty() && !ending_.timeUp())
        engine().commitPass();
    if (!queue_.empty())
        qCInfo(lcStore) << queue_.size() << "events stay in the spool for the next log store";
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
    queue_.handOver(std::move(handOver), [this, answer = std::move(answer)](const std::optional<Error>& error) {
        if (!error)
            engine().wake();
        // A spool the end cut short (its wait for the database) took nothing.
        if (error && ending_.begun() && error->kind() == QLatin1String("Database"))
            answer(endingError());
        else
            answer(error);
    });
}

void LogStore::keepEventInformation(const QVariantList& information)
{
    const qint64 size = com::bytesHeld(QVariant(information));
    eventInformation_.push_back(information);
    eventInformationSizes_.push_back(size);
    eventInformationBytes_ += size;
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
        // The notifier's build reads and writes the database on this thread:
        // it waits for the intake instead, as it did for passes on this thread.
        notifier_->holdBuildsWhile([this] { return intake_.busy(); });
        connect(&intake_, &Intake::idle, notifier_.get(), &Notifier::resumeBuild, Qt::QueuedConnection);
    }
    return *notifier_;
}

} // namespace tracelet::bwdb
