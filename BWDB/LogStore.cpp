#include "BWDB/LogStore.h"

#include "BWDB/DamageCheck.h"
#include "BWDB/Notifier.h"
#include "platform/base/Error.h"
#include "platform/com/PlainValue.h"
#include "platform/db/DamageReports.h"

#include <QLoggingCategory>
#include <QScopeGuard>

Q_LOGGING_CATEGORY(lcStore, "tracelet.bwdb.store")

namespace tracelet::bwdb {

namespace {

void logSetAside(const QString& path, const SetAside& aside, qsizetype waiting)
{
    qCCritical(lcStore).noquote() << QStringLiteral(
        "the event database '%1' is damaged (%2): it is set aside as '%3' and a fresh one is started with the %4 "
        "waiting events").arg(path, aside.reason, aside.path).arg(waiting);
}

} // namespace

LogStore::LogStore(EventDatabase database, QObject* parent)
    : QObject(parent), database_(std::move(database)), queue_(database_)
{
    connect(this, &LogStore::notifierWanted, this, [this] { notifier().wake(); });
}

LogStore::~LogStore()
{
    damageWatch_.reset(); // no report reaches a store half gone
}

void LogStore::start(bool thorough)
{
    EventRecordList recovered;
    if (const std::optional<SetAside> aside = setAsideIfDamaged(database_, thorough)) {
        logSetAside(database_.filePath(), *aside, aside->spool.size());
        recovered = aside->spool;
    }
    database_.ensureCreated();
    damageWatch_ = std::make_unique<db::DamageWatch>(database_.filePath(), [this] {
        if (!damageCheckDue_.exchange(true))
            QMetaObject::invokeMethod(this, &LogStore::damageReported, Qt::QueuedConnection);
    });
    queue_.load();
    if (!recovered.isEmpty())
        queue_.append(recovered);
    if (!queue_.empty())
        engine();
}

// What this process still has to commit is in its queue, so that is what the
// fresh database's spool takes (the damaged file's spool may not be readable).
void LogStore::damageReported()
{
    const auto done = qScopeGuard([this] { damageCheckDue_ = false; });
    try {
        const std::optional<SetAside> aside = setAsideIfDamaged(database_, true);
        if (!aside) {
            qCWarning(lcStore).noquote() << QStringLiteral(
                "the engine reported damage in the event database '%1'; its check finds none").arg(database_.filePath());
            return;
        }
        logSetAside(database_.filePath(), *aside, queue_.size());
        database_.ensureCreated();
        queue_.spoolAgain();
    } catch (const Error& error) {
        qCCritical(lcStore).noquote() << error.message();
    }
}

void LogStore::flush()
{
    if (!queue_.empty())
        engine().commitPass();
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

void LogStore::queuePacked(const QByteArray& packedList, const QString& key)
{
    queue_.appendPacked(packedList, key);
    engine().wake();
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
        engine_ = std::make_unique<CommitEngine>(database_, queue_, finished_);
        connect(engine_.get(), &CommitEngine::finishRequested, this, &LogStore::finishRequested);
        connect(engine_.get(), &CommitEngine::notifierWanted, this, &LogStore::notifierWanted);
        emit engineCreated(engine_.get());
    }
    return *engine_;
}

Notifier& LogStore::notifier()
{
    if (!notifier_)
        notifier_ = std::make_unique<Notifier>(database_);
    return *notifier_;
}

} // namespace tracelet::bwdb
