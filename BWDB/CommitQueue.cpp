#include "BWDB/CommitQueue.h"

#include "BWDB/EventDatabase.h"
#include "common/EventPack.h"
#include "common/PackedFile.h"
#include "platform/base/Memory.h"
#include "platform/db/Connection.h"
#include "platform/db/DateText.h"
#include "platform/db/Statement.h"

#include <QDateTime>

#include <fcntl.h>
#include <unistd.h>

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

HandOver::HandOver(QString key, QByteArray packedList)
    : key(std::move(key)), packedList(std::move(packedList))
{
}

HandOver HandOver::fromFile(QString key, int fileDescriptor)
{
    HandOver handOver(std::move(key), QByteArray());
    handOver.file = ::fcntl(fileDescriptor, F_DUPFD_CLOEXEC, 0);
    if (handOver.file < 0)
        throw invalidArgument(QStringLiteral("the hand-over file cannot be used: %1").arg(qt_error_string(errno)));
    return handOver;
}

HandOver::HandOver(HandOver&& other) noexcept
    : key(std::move(other.key)), packedList(std::move(other.packedList)), file(std::exchange(other.file, -1))
{
}

HandOver::~HandOver()
{
    if (file >= 0)
        ::close(file);
}

CommitQueue::CommitQueue(const EventDatabase& database, Intake& intake)
    : database_(database), intake_(intake)
{
}

CommitQueue::~CommitQueue()
{
    intake_.runNow([this] { spooling_.reset(); }); // closed on the thread that opened it
}

void CommitQueue::load()
{
    events_.clear();
    unread_.clear();
    unreadCount_ = 0;
    const auto connection = database_.open();
    db::Statement query(*connection, QStringLiteral("SELECT Seq, Record FROM CommitQueue ORDER BY Seq"));
    for (bool row = query.run(); row; row = query.next())
        deserialise(query.value(0).toLongLong(), query.value(1).toByteArray(), events_);
    recount();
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
    return appendPacked(HandOver(key, eventpack::list(records)));
}

bool CommitQueue::appendPacked(HandOver handOver)
{
    bool taken = false;
    intake_.runNow([&] { taken = take(spool(handOver)); });
    return taken;
}

void CommitQueue::handOver(HandOver handOver, Intake::Done done)
{
    auto given = std::make_shared<HandOver>(std::move(handOver));
    intake_.run([this, given] { take(spool(*given)); },
                [done = std::move(done)](const std::optional<Error>& error) {
                    done(error);
                    if (error) // what reading a refused file took goes back to the system
                        memory::giveBackFreedSoon();
                });
}

void CommitQueue::finishHandOvers()
{
    intake_.finish();
}

CommitQueue::Spooled CommitQueue::spool(HandOver& handOver)
{
    Spooled spooled;
    spooled.packedList = handOver.file >= 0 ? packedfile::read(handOver.file, kMaxFileBytes) : std::move(handOver.packedList);
    spooled.count = eventpack::count(spooled.packedList, eventpack::kMaxRecordBytes);
    if (spooled.count == 0 && handOver.key.isEmpty())
        return spooled;
    if (!spooling_)
        spooling_ = std::make_unique<KeptConnection>(database_.filePath());
    try {
        const db::Connection& connection = spooling_->current();
        // One sync fewer per hand-over than FULL; a killed log store loses
        // nothing either way, and the file stays sound on a journaling file system.
        if (spooling_->reopened())
            connection.execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
        db::Transaction transaction(connection);
        spooled.repeated = !handOver.key.isEmpty() && !rememberKey(connection, handOver.key);
        if (!spooled.repeated && spooled.count > 0) {
            db::Statement insert(connection, QStringLiteral("INSERT INTO CommitQueue (Record) VALUES (?)"));
            insert.run({spooled.packedList});
            spooled.batch = insert.lastInsertId();
        }
        transaction.commit();
    } catch (...) {
        spooling_.reset(); // the next hand-over starts on a fresh connection
        throw;
    }
    return spooled;
}

bool CommitQueue::rememberKey(const db::Connection& connection, const QString& key)
{
    if (connection.scalar(QStringLiteral("SELECT 1 FROM HandOvers WHERE HandOverKey = ?"), {key}).isValid())
        return false;
    connection.execute(QStringLiteral("DELETE FROM HandOvers WHERE Received < ?"),
                       {db::toIsoText(QDateTime::currentDateTime().addDays(-kKeptHandOverKeysDays))});
    connection.execute(QStringLiteral("INSERT INTO HandOvers (HandOverKey) VALUES (?)"), {key});
    return true;
}

bool CommitQueue::take(const Spooled& spooled)
{
    if (spooled.repeated)
        return false;
    if (spooled.count > 0) { // behind what came before, read when looked at
        unread_.push_back({spooled.batch, spooled.packedList});
        unreadCount_ += spooled.count;
        recount();
    }
    return true;
}

void CommitQueue::recount()
{
    count_ = qsizetype(events_.size()) + unreadCount_;
}

void CommitQueue::readUnread() const
{
    for (const Unread& unread : unread_)
        for (EventRecord& record : eventpack::unpack(unread.list))
            events_.push_back({unread.batch, std::move(record)});
    unread_.clear();
    unreadCount_ = 0;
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
    recount();
}

} // namespace tracelet::bwdb
