#include "BWDB/LogStore.h"

#include "BWDB/DamageCheck.h"
#include "BWDB/Notifier.h"
#include "platform/com/PlainValue.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStore, "tracelet.bwdb.store")

namespace tracelet::bwdb {

LogStore::LogStore(EventDatabase database, QObject* parent)
    : QObject(parent), database_(std::move(database)), queue_(database_)
{
    connect(this, &LogStore::notifierWanted, this, [this] { notifier().wake(); });
}

LogStore::~LogStore() = default;

void LogStore::start(bool thorough)
{
    EventRecordList recovered;
    if (const std::optional<SetAside> aside = setAsideIfDamaged(database_, thorough)) {
        qCCritical(lcStore).noquote() << QStringLiteral(
            "the event database '%1' is damaged (%2): it is set aside as '%3' and a fresh one is started with the %4 "
            "waiting events that could be read from it").arg(database_.filePath(), aside->reason, aside->path)
            .arg(aside->spool.size());
        recovered = aside->spool;
    }
    database_.ensureCreated();
    queue_.load();
    if (!recovered.isEmpty())
        queue_.append(recovered);
    if (!queue_.empty())
        engine();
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
