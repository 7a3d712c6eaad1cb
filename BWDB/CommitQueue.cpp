#include "BWDB/CommitQueue.h"

#include "BWDB/EventDatabase.h"
#include "platform/db/Connection.h"

#include <QDataStream>
#include <QIODevice>

namespace tracelet::bwdb {

namespace {

constexpr quint32 kRecordFormat = 1;

QByteArray serialise(const EventRecord& r)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kRecordFormat << r.ComputerName << r.ProjectName << r.Application << r.Category << r.EventName
        << r.MethodName << r.Comment << r.Severity << r.Icon << r.Flag << r.User << r.Names << r.Values;
    return bytes;
}

EventRecord deserialise(const QByteArray& bytes)
{
    EventRecord r;
    quint32 format = 0;
    QDataStream in(bytes);
    in >> format >> r.ComputerName >> r.ProjectName >> r.Application >> r.Category >> r.EventName >> r.MethodName
        >> r.Comment >> r.Severity >> r.Icon >> r.Flag >> r.User >> r.Names >> r.Values;
    return r;
}

} // namespace

CommitQueue::CommitQueue(const EventDatabase& database)
    : database_(database)
{
}

void CommitQueue::load()
{
    events_.clear();
    const auto connection = database_.open();
    QSqlQuery query = connection->prepare(QStringLiteral("SELECT Seq, Record FROM CommitQueue ORDER BY Seq"));
    db::Connection::run(query);
    while (query.next())
        events_.push_back({query.value(0).toLongLong(), deserialise(query.value(1).toByteArray())});
}

void CommitQueue::append(const EventRecordList& records)
{
    if (records.isEmpty())
        return;
    std::deque<QueuedEvent> spooled;
    {
        const auto connection = database_.open();
        db::Transaction transaction(*connection);
        QSqlQuery insert = connection->prepare(QStringLiteral("INSERT INTO CommitQueue (Record) VALUES (?)"));
        for (const EventRecord& record : records) {
            db::Connection::run(insert, {serialise(record)});
            spooled.push_back({insert.lastInsertId().toLongLong(), record});
        }
        transaction.commit();
    }
    events_.insert(events_.end(), std::make_move_iterator(spooled.begin()), std::make_move_iterator(spooled.end()));
}

void CommitQueue::unspoolFront(const db::Connection& connection, qsizetype count) const
{
    if (count <= 0)
        return;
    connection.execute(QStringLiteral("DELETE FROM CommitQueue WHERE Seq <= ?"), {events_.at(count - 1).sequence});
}

void CommitQueue::dropFront(qsizetype count)
{
    events_.erase(events_.begin(), events_.begin() + std::min(count, size()));
}

} // namespace tracelet::bwdb
