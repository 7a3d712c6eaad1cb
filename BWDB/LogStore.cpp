#include "BWDB/LogStore.h"

#include "BWDB/DamageCheck.h"
#include "BWDB/Notifier.h"
#include "platform/base/Error.h"
#include "platform/com/PlainValue.h"
#include "platform/db/DamageReports.h"
#include "platform/db/EngineError.h"

#include <QLoggingCategory>
#include <QElapsedTimer>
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

LogStore::LogStore(EventDatabase database, QObject* parent)
    : QObject(parent), database_(std::move(database)),
      queue_(database_, intake_, [this] { return ending_.timeUp(); })
{
    connect(this, &LogStore::notifierWanted, this, [this] { notifier().wake(); });
}

LogStore::~LogStore()
{
    damageWatch_.reset(); // no report reaches a store half gone
    importStop_.request_stop();
    queue_.finishHandOvers(); // answered while the engine they wake is still there
}

void LogStore::start(bool thorough)
{
    startFailed_ = false;
    try {
        intake_.runNow([&] { takeUp(thorough); });
    } catch (const Error&) {
        startFailed_ = true;
        throw;
    }
    takenUp();
}

void LogStore::startInTurn(bool thorough, Intake::Done done)
{
    startFailed_ = false;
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
    intake_.run([this, thorough] { takeUp(thorough); },
                [this, done = std::move(done)](const std::optional<Error>& error) {
                    startFailed_ = error.has_value();
                    if (!error)
                        takenUp();
                    done(error);
                });
}

void LogStore::takeUp(bool thorough)
{
    // Asked at each step of a wait for the database, which at the start only
    // another program holds.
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
            if (!error.held() || ending_.begun()) {
                queue_.refuseHandOvers(error);
                throw;
            } // still held when the engine's wait ended: it waits on
        } catch (const Error& error) {
            queue_.refuseHandOvers(error);
            throw;
        }
    }
    if (const std::optional<SetAside>& aside = *prepared_.checked) {
        const CommitQueue::TakenOver taken = queue_.takeOver(aside->path);
        qCCritical(lcStore).noquote() << setAsideText(database_.filePath(), *aside, queue_.size())
                                             + lostText(taken.lost);
    }
}

void LogStore::prepare(bool thorough, const std::function<bool()>& giveUp)
{
    if (!prepared_.checked)
        prepared_.checked = setAsideIfDamaged(database_, thorough, giveUp);
    if (!prepared_.created)
        database_.ensureCreated(giveUp);
    prepared_.created = true;
}

void LogStore::takenUp()
{
    damageWatch_ = std::make_unique<db::DamageWatch>(database_.filePath(), [this] {
        if (!damageCheckDue_.exchange(true))
            QMetaObject::invokeMethod(this, &LogStore::damageReported, Qt::QueuedConnection);
    });
    if (!queue_.empty())
        engine();
}

// What this process committed is copied over from the damaged file where it
// reads; what it still has to commit is in its queue, which the queue's own
// connection to the damaged file reads back into the fresh database's spool
// (the damaged file's spool may not be readable).
void LogStore::damageReported()
{
    const auto done = qScopeGuard([this] { damageCheckDue_ = false; });
    try {
        queue_.finishHandOvers(); // what is spooled into the file goes over with the queue
        const std::optional<SetAside> aside = setAsideIfDamaged(database_, true);
        if (!aside) {
            qCWarning(lcStore).noquote() << QStringLiteral(
                "the engine reported damage in the event database '%1'; its check finds none").arg(database_.filePath());
            return;
        }
        database_.ensureCreated();
        QString carriedText;
        try {
            const CarriedOver carried = carryOver(aside->path, database_, committed_);
            carriedText = QStringLiteral("; %1 events committed since the log store started are carried over into it%2")
                              .arg(carried.events)
                              .arg(carried.complete ? QString() : QStringLiteral(" (some could not be read)"));
        } catch (const Error& error) {
            carriedText = QStringLiteral("; the events committed since the log store started cannot be carried over "
                                         "into it: %1").arg(error.message());
        }
        CommitQueue::TakenOver moved;
        intake_.runNow([&] { moved = queue_.followFile(); });
        qCCritical(lcStore).noquote() << setAsideText(database_.filePath(), *aside, queue_.size()) + carriedText
                                             + lostText(moved.lost);
    } catch (const Error& error) {
        qCCritical(lcStore).noquote() << error.message();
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
}

void LogStore::objectStarted()
{
    finished_ = false;
    emit notifierWanted();
}

void LogStore::queue(const EventRecordList& records, const QString& key)
{
    queue_.append(records, key);
    engine().wake();
}

void LogStore::queuePacked(HandOver handOver)
{
    queue_.appendPacked(std::move(handOver));
    engine().wake();
}

void LogStore::handOver(HandOver handOver, Intake::Done answer)
{
    if (startFailed_) // tried again first; the hand-over waits behind it
        startInTurn(thorough_, [](const std::optional<Error>& error) {
            if (error)
                qCCritical(lcStore).noquote() << error->message();
        });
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
