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
    unread_.clear();
    unreadCount_ = 0;
    const auto connection = database_.open();
    db::Statement query(*connection, QStringLiteral("SELECT Seq, Record FROM CommitQueue ORDER BY Seq"));
    for (bool row = query.run(); row; row = query.next())
        deserialise(query.value(0).toLongLong(), query.value(1).toByteArray(), events_);
}

void CommitQueue::spoolAgain()
{
    readUnread();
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
    const std::optional<qint64> batch = spool(records.isEmpty() ? QByteArray() : eventpack::list(records), key);
    if (!batch)
        return false;
    readUnread(); // they come after what came before
    for (const EventRecord& record : records)
        events_.push_back({*batch, record});
    return true;
}

bool CommitQueue::appendPacked(const QByteArray& packedList, const QString& key)
{
    // Checked whole before anything is spooled; read only when looked at, so
    // the hand-over is answered sooner.
    const qsizetype count = eventpack::count(packedList);
    const std::optional<qint64> batch = spool(count > 0 ? packedList : QByteArray(), key);
    if (!batch)
        return false;
    if (count > 0) {
        unread_.push_back({*batch, packedList});
        unreadCount_ += count;
    }
    return true;
}

void CommitQueue::readUnread() const
{
    for (const Unread& unread : unread_)
        for (EventRecord& record : eventpack::unpack(unread.list))
            events_.push_back({unread.batch, std::move(record)});
    unread_.clear();
    unreadCount_ = 0;
}

std::optional<qint64> CommitQueue::spool(const QByteArray& packedList, const QString& key)
{
    if (packedList.isEmpty() && key.isEmpty())
        return 0;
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
            return std::nullopt;
        if (!packedList.isEmpty()) {
            db::Statement insert(connection, QStringLiteral("INSERT INTO CommitQueue (Record) VALUES (?)"));
            insert.run({packedList});
            batch = insert.lastInsertId();
        }
        transaction.commit();
    } catch (...) {
        spooling_.reset(); // the next hand-over starts on a fresh connection
        throw;
    }
    return batch;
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
    readUnread();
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
    readUnread();
    events_.erase(events_.begin(), events_.begin() + std::min(count, size()));
}

} // namespace tracelet::bwdb
