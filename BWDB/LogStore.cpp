#include "BWDB/LogStore.h"

#include "BWDB/DamageCheck.h"
#include "BWDB/Notifier.h"
#include "BWDB/WaitingFile.h"
#include "platform/base/Error.h"
#include "platform/com/PlainValue.h"
#include "platform/db/DamageReports.h"
#include "platform/db/EngineError.h"

#include <QLoggingCategory>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

#include <fcntl.h>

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
    connect(this, &LogStore::notifierWanted, this, [this] { notifier().wake(); });
}

LogStore::~LogStore()
{
    database_.setFollow({});
    damageWatch_.reset(); // no report reaches a store half gone
    importStop_.request_stop();
    queue_.finishHandOvers(); // answered while the engine they wake is still there
}

void LogStore::start(bool thorough)
{
    thorough_ = thorough;
    intake_.runNow([this] { follow(); });
    followOnThisThread();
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
    followOnThisThread();
}

void LogStore::followOnThisThread()
{
    // Queries and members on this thread wait for the file to be taken up
    // whenever another is in place of the one in use.
    database_.setFollow([this] { intake_.runNow([this] { followBeforeWork(); }); });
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
        QString why;
        if (database_.replaced())
            why = QStringLiteral("the event database '%1' was removed or replaced");
        else if (ready_ && !queue_.spoolMatchesQueue())
            why = QStringLiteral("the spool of the event database '%1' does not hold what this log store spooled (a "
                                 "copy written over the file)");
        if (!why.isEmpty()) {
            const CommitQueue::TakenOver moved = moveOut();
            qCWarning(lcStore).noquote()
                << (why + QStringLiteral(" while %2 events waited in it: they are moved out, to be spooled into the "
                                         "file now there%3"))
                       .arg(database_.filePath()).arg(moved.events + moved.lost)
                       .arg(moved.lost == 0 ? QString()
                                            : QStringLiteral("; %1 of them could not be read back and are lost")
                                                  .arg(moved.lost));
        }
    }
    if (!database_.inUse())
        useFileAtPath();
    if (!ready_)
        takeUpSpool();
}

CommitQueue::TakenOver LogStore::moveOut()
{
    const CommitQueue::TakenOver moved = queue_.moveOut(database_.newWaitingFilePath());
    // What waited is whole in the waiting file: only now is the file let go.
    database_.letGo();
    ready_ = false;
    thorough_ = true; // a file the store did not see written is checked through
    prepared_ = {};
    return moved;
}

void LogStore::whileHeld(const std::function<void(const std::function<bool()>& giveUp)>& step)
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
            step(giveUp);
            return;
        } catch (const db::EngineError& error) {
            if (!error.held() || ending_.begun())
                throw;
        } // still held when the engine's wait ended: it waits on
    }
}

void LogStore::useFileAtPath()
{
    whileHeld([this](const std::function<bool()>& giveUp) { prepare(thorough_, giveUp); });
    UniqueFd file(::open(QFile::encodeName(database_.filePath()).constData(), O_RDONLY | O_CLOEXEC));
    const std::optional<FileIdentity> identity = file.isValid() ? FileIdentity::of(file.get()) : std::nullopt;
    if (!identity || (prepared_.judged && *identity != *prepared_.judged)) {
        prepared_ = {};
        throw Error(QStringLiteral("Database"),
                    QStringLiteral("the event database '%1' was removed or replaced as it was taken up: the file now "
                                   "there is taken up next").arg(database_.filePath()));
    }
    database_.use(std::move(file));
    if (*prepared_.checked)
        aside_ = **prepared_.checked;
    prepared_ = {};
}

void LogStore::prepare(bool thorough, const std::function<bool()>& giveUp)
{
    if (!prepared_.checked) {
        const std::optional<FileIdentity> before = FileIdentity::of(database_.filePath());
        prepared_.checked = setAsideIfDamaged(database_, thorough, giveUp);
        prepared_.judged = *prepared_.checked ? std::nullopt : before; // set aside: a fresh one is made
    }
    if (!prepared_.created)
        database_.ensureCreated(giveUp);
    prepared_.created = true;
}

void LogStore::takeUpSpool()
{
    whileHeld([this](const std::function<bool()>&) { queue_.load(); });
    if (aside_) {
        const SetAside aside = *aside_;
        CommitQueue::TakenOver taken;
        try {
            taken = queue_.takeOver(aside.path, CommitQueue::Reading::AsFarAsItReads);
        } catch (const CommitQueue::Unreadable&) {
            // nothing of it reads
        }
        aside_.reset(); // taken over once, whatever follows
        qCCritical(lcStore).noquote() << setAsideText(database_.filePath(), aside, queue_.size()) + lostText(taken.lost);
    }
    takeUpWaitingFiles();
    ready_ = true;
    thorough_ = false;
    QMetaObject::invokeMethod(this, &LogStore::takenUp, Qt::QueuedConnection);
}

void LogStore::takeUpWaitingFiles()
{
    for (const QString& part : database_.unfinishedWaitingFiles())
        qCCritical(lcStore).noquote() << WaitingFile::leftUnfinished(part);
    for (const QString& file : database_.waitingFiles()) {
        CommitQueue::TakenOver taken;
        try {
            taken = queue_.takeOver(file, CommitQueue::Reading::Whole);
        } catch (const CommitQueue::Unreadable& error) {
            qCCritical(lcStore).noquote()
                << QStringLiteral("the waiting file %1: it is kept with its events, and taken up when the event "
                                  "database is next taken up (a start, or another file in its place)")
                       .arg(error.message());
            continue;
        }
        QFile::remove(file); // its events are in the spool of the file in use
        if (taken.before)
            continue;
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
// reads; what it still has to commit moves out through the descriptor held
// on the damaged file (its spool may not be readable) and into the fresh
// database with its take-up.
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
            thorough_ = false; // a fresh file
            follow();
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
