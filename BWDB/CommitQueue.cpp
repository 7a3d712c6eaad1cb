#include "BWDB/CommitQueue.h"

#include "BWDB/EventDatabase.h"
#include "common/EventPack.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

namespace tracelet::bwdb {

namespace {

// A spooled hand-over is a list in the compact form of the data marshal's
// hand-overs.
QByteArray serialise(const std::deque<QueuedEvent>::const_iterator from, const std::deque<QueuedEvent>::const_iterator to)
{
    EventRecordList records;
    records.reserve(std::distance(from, to));
    for (auto it = from; it != to; ++it)
        records.append(it->record);
    return eventpack::list(records);
}

void deserialise(qint64 batch, const QByteArray& bytes, std::deque<QueuedEvent>& into)
{
    for (EventRecord& r : eventpack::readable(bytes))
        into.push_back({batch, std::move(r)});
}

} // namespace

CommitQueue::CommitQueue(const EventDatabase& database)
    : database_(database)
{
}

CommitQueue::~CommitQueue() = default;

void CommitQueue::load()
{
    events_.clear();
    const auto connection = database_.open();
    db::Statement query(*connection, QStringLiteral("SELECT Seq, Record FROM CommitQueue ORDER BY Seq"));
    for (bool row = query.run(); row; row = query.next())
        deserialise(query.value(0).toLongLong(), query.value(1).toByteArray(), events_);
}

void CommitQueue::spoolAgain()
{
    const auto connection = database_.open();
    db::Transaction transaction(*connection);
    db::Statement insert(*connection, QStringLiteral("INSERT INTO CommitQueue (Record) VALUES (?)"));
    std::deque<QueuedEvent> spooled = events_;
    for (auto first = spooled.begin(); first != spooled.end();) {
        auto end = first;
        while (end != spooled.end() && end->batch == first->batch)
            ++end;
        insert.run({serialise(first, end)});
        for (auto it = first; it != end; ++it) {
            it->batch = insert.lastInsertId();
            it->refusals = 0;
        }
        first = end;
    }
    transaction.commit();
    events_ = std::move(spooled);
}

bool CommitQueue::append(const EventRecordList& records, const QString& key)
{
    return spoolAndAppend(records.isEmpty() ? QByteArray() : eventpack::list(records), records, key);
}

bool CommitQueue::appendPacked(const QByteArray& packedList, const QString& key)
{
    return spoolAndAppend(packedList, eventpack::unpack(packedList), key);
}

bool CommitQueue::spoolAndAppend(const QByteArray& packedList, EventRecordList records, const QString& key)
{
    if (records.isEmpty() && key.isEmpty())
        return true;
    if (!spooling_)
        spooling_ = std::make_unique<KeptConnection>(database_.filePath());
    qint64 batch = 0;
    try {
        const db::Connection& connection = spooling_->current();
        // One sync fewer per hand-over than FULL; a killed log store loses
        // nothing either way, and the file stays sound on a journaling file system.
        if (spooling_->reopened())
            connection.execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
        db::Transaction transaction(connection);
        if (!key.isEmpty() && !rememberKey(connection, key))
            return false;
        if (!records.isEmpty()) {
            db::Statement insert(connection, QStringLiteral("INSERT INTO CommitQueue (Record) VALUES (?)"));
            insert.run({packedList});
            batch = insert.lastInsertId();
        }
        transaction.commit();
    } catch (...) {
        spooling_.reset(); // the next hand-over starts on a fresh connection
        throw;
    }
    for (EventRecord& record : records)
        events_.push_back({batch, std::move(record)});
    return true;
}

bool CommitQueue::rememberKey(const db::Connection& connection, const QString& key) const
{
    if (connection.scalar(QStringLiteral("SELECT 1 FROM HandOvers WHERE HandOverKey = ?"), {key}).isValid())
        return false;
    connection.execute(QStringLiteral("DELETE FROM HandOvers WHERE Received < ?"),
                       {db::toIsoText(QDateTime::currentDateTime().addDays(-kKeptHandOverKeysDays))});
    connection.execute(QStringLiteral("INSERT INTO HandOvers (HandOverKey) VALUES (?)"), {key});
    return true;
}

void CommitQueue::unspoolFront(const db::Connection& connection, qsizetype count) const
{
    if (count <= 0)
        return;
    if (count >= size()) {
        connection.execute(QStringLiteral("DELETE FROM CommitQueue WHERE Seq <= ?"), {events_.back().batch});
        return;
    }
    const auto next = events_.cbegin() + count;
    connection.execute(QStringLiteral("DELETE FROM CommitQueue WHERE Seq < ?"), {next->batch});
    if (count > 0 && (next - 1)->batch == next->batch) { // the rest of a hand-over committed in part
        auto end = next;
        while (end != events_.cend() && end->batch == next->batch)
            ++end;
        connection.execute(QStringLiteral("UPDATE CommitQueue SET Record = ? WHERE Seq = ?"),
                           {serialise(next, end), next->batch});
    }
}

void CommitQueue::dropFront(qsizetype count)
{
    events_.erase(events_.begin(), events_.begin() + std::min(count, size()));
}

} // namespace tracelet::bwdb
