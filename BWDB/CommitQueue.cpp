#include "BWDB/CommitQueue.h"

#include "BWDB/EventDatabase.h"
#include "common/EventPack.h"
#include "common/PackedFile.h"
#include "platform/base/Memory.h"
#include "platform/db/Connection.h"
#include "platform/db/DateText.h"
#include "platform/db/Statement.h"

#include <QDateTime>
#include <QFileInfo>

#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tracelet::bwdb {

namespace {

constexpr qsizetype kMiB = 1024 * 1024;

// A spooled list as far as it reads: itself when whole, else the list of its
// records up to the first that cannot be read. `count` gets its records.
QByteArray readablePart(const QByteArray& list, qsizetype& count)
{
    try {
        count = eventpack::count(list);
        return list;
    } catch (const Error&) {
        const EventRecordList records = eventpack::readable(list);
        count = records.size();
        return eventpack::list(records);
    }
}

Error busy(qsizetype waitingBytes)
{
    return Error(QString::fromLatin1(CommitQueue::kBusy),
                 QStringLiteral("the log store has %1 MiB of handed-over events waiting to be spooled: hand these "
                                "over again shortly").arg(waitingBytes / kMiB));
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

CommitQueue::Reader::Reader(const CommitQueue& queue, const db::Connection& connection)
    : queue_(queue), connection_(connection)
{
    position_.offset = eventpack::kFirstRecordAt;
}

const EventRecord* CommitQueue::Reader::next()
{
    const std::deque<Waiting>& waiting = queue_.waiting_;
    if (position_.handOver >= qsizetype(waiting.size()))
        return nullptr;
    if (loaded_ != position_.handOver)
        load();
    const Waiting& handOver = waiting[size_t(position_.handOver)];
    qsizetype at = position_.offset;
    std::optional<EventRecord> event = eventpack::read(list_, at);
    if (!event)
        throw Error(QStringLiteral("Database"), QStringLiteral("the spooled hand-over %1 cannot be read at its event %2")
                                                    .arg(handOver.batch).arg(position_.record + 1));
    event_ = std::move(*event);
    ++position_.events;
    ++position_.record;
    position_.offset = at;
    if (position_.record == handOver.count) {
        ++position_.handOver;
        position_.record = 0;
        position_.offset = eventpack::kFirstRecordAt;
    }
    return &event_;
}

void CommitQueue::Reader::load()
{
    list_ = QByteArray(); // the last one goes before the next is read back
    list_ = queue_.listOf(connection_, queue_.waiting_[size_t(position_.handOver)]);
    loaded_ = position_.handOver;
}

QByteArray CommitQueue::Reader::rest(const Position& from) const
{
    Q_ASSERT(from.handOver == loaded_ && from.record > 0);
    return eventpack::tail(list_, from.offset, queue_.waiting_[size_t(from.handOver)].count - from.record);
}

CommitQueue::CommitQueue(const EventDatabase& database, Intake& intake, std::function<bool()> giveUpWaiting,
                         qsizetype heldBytes)
    : database_(database), intake_(intake), giveUpWaiting_(std::move(giveUpWaiting)), heldBound_(heldBytes)
{
}

CommitQueue::~CommitQueue()
{
    intake_.runNow([this] { spooling_.reset(); }); // closed on the thread that opened it
}

void CommitQueue::load()
{
    waiting_.clear();
    heldBytes_ = 0;
    frontRefusals_ = 0;
    laterRefused_.reset();
    recount();
    const auto connection = database_.open();
    std::vector<std::pair<qint64, QByteArray>> repaired;
    {
        db::Statement query(*connection, QStringLiteral("SELECT Seq, Record FROM CommitQueue ORDER BY Seq"));
        for (bool row = query.run(); row; row = query.next()) {
            const QByteArray stored = query.value(1).toByteArray();
            Waiting waiting{query.value(0).toLongLong(), 0, {}};
            waiting.list = readablePart(stored, waiting.count);
            if (waiting.list.size() != stored.size())
                repaired.emplace_back(waiting.batch, waiting.list);
            if (waiting.count > 0)
                push(std::move(waiting));
        }
    }
    // A row damaged at its end keeps what reads, so that it matches its count.
    for (const auto& [batch, list] : repaired)
        connection->execute(QStringLiteral("UPDATE CommitQueue SET Record = ? WHERE Seq = ?"), {list, batch});
}

qsizetype CommitQueue::spoolAgain(const QString& setAsidePath)
{
    std::unique_ptr<db::Connection> aside;
    try {
        if (QFileInfo(setAsidePath).isFile())
            aside = std::make_unique<db::Connection>(setAsidePath, db::Connection::Mode::ReadOnly);
    } catch (const Error&) {
        // its spool cannot be read: only the lists held in memory go over
    }
    qsizetype lost = 0;
    const auto connection = database_.open();
    db::Transaction transaction(*connection);
    db::Statement insert(*connection, QStringLiteral("INSERT INTO CommitQueue (Record) VALUES (?)"));
    std::deque<Waiting> again;
    for (const Waiting& waiting : waiting_) {
        QByteArray list = waiting.list;
        qsizetype count = waiting.count;
        if (list.isEmpty()) {
            try {
                list = aside ? readablePart(listOf(*aside, waiting), count) : QByteArray();
            } catch (const Error&) {
                list.clear();
            }
            if (list.isEmpty())
                count = 0;
        }
        lost += waiting.count - count;
        if (count == 0)
            continue;
        insert.run({list});
        again.push_back({insert.lastInsertId(), count, waiting.list.isEmpty() ? QByteArray() : list});
    }
    transaction.commit();
    waiting_ = std::move(again);
    frontRefusals_ = 0;
    laterRefused_.reset();
    recount();
    return lost;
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
    const qsizetype bytes = handOver.packedList.size();
    if (bytes > 0 && inCalls_ > 0 && inCalls_ + bytes > kWaitingBytes) {
        done(busy(inCalls_));
        return;
    }
    inCalls_ += bytes;
    auto given = std::make_shared<HandOver>(std::move(handOver));
    intake_.run([this, given] { take(spool(*given)); },
                [this, bytes, done = std::move(done)](const std::optional<Error>& error) {
                    inCalls_ -= bytes;
                    done(error);
                    // what reading it took, and a list not held, go back to the system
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
    Waiting& waiting = spooled.waiting;
    waiting.list = handOver.file >= 0 ? packedfile::read(handOver.file, kMaxFileBytes) : std::move(handOver.packedList);
    waiting.count = eventpack::count(waiting.list, eventpack::kMaxRecordBytes);
    if (waiting.count == 0 && handOver.key.isEmpty())
        return spooled;
    if (!spooling_)
        spooling_ = std::make_unique<KeptConnection>(database_.filePath(), giveUpWaiting_);
    try {
        const db::Connection& connection = spooling_->current();
        // One sync fewer per hand-over than FULL; a killed log store loses
        // nothing either way, and the file stays sound on a journaling file system.
        if (spooling_->reopened())
            connection.execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
        db::Transaction transaction(connection);
        spooled.repeated = !handOver.key.isEmpty() && !rememberKey(connection, handOver.key);
        if (!spooled.repeated && waiting.count > 0) {
            db::Statement insert(connection, QStringLiteral("INSERT INTO CommitQueue (Record) VALUES (?)"));
            insert.run({waiting.list});
            waiting.batch = insert.lastInsertId();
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

bool CommitQueue::take(Spooled spooled)
{
    if (spooled.repeated)
        return false;
    if (spooled.waiting.count > 0)
        push(std::move(spooled.waiting));
    return true;
}

void CommitQueue::push(Waiting waiting)
{
    if (heldBytes_ + waiting.list.size() <= heldBound_)
        heldBytes_ += waiting.list.size();
    else
        waiting.list = QByteArray(); // read back from the spool when its turn comes
    count_ += waiting.count;
    waiting_.push_back(std::move(waiting));
}

QByteArray CommitQueue::listOf(const db::Connection& connection, const Waiting& waiting) const
{
    if (!waiting.list.isEmpty())
        return waiting.list;
    const QVariant list = connection.scalar(QStringLiteral("SELECT Record FROM CommitQueue WHERE Seq = ?"), {waiting.batch});
    if (!list.isValid())
        throw Error(QStringLiteral("Database"),
                    QStringLiteral("the spooled hand-over %1 is missing from the spool").arg(waiting.batch));
    return list.toByteArray();
}

void CommitQueue::recount()
{
    qsizetype count = 0;
    for (const Waiting& waiting : waiting_)
        count += waiting.count;
    count_ = count;
}

EventRecordList CommitQueue::events() const
{
    EventRecordList events;
    const auto connection = database_.open();
    for (const Waiting& waiting : waiting_)
        events.append(eventpack::unpack(listOf(*connection, waiting)));
    return events;
}

CommitQueue::Reader CommitQueue::reader(const db::Connection& connection)
{
    laterRefused_.reset(); // a pass begins
    return Reader(*this, connection);
}

void CommitQueue::unspoolFront(const db::Connection& connection, const Reader& reader, const Position& upTo) const
{
    if (upTo.events == 0)
        return;
    if (upTo.handOver > 0)
        connection.execute(QStringLiteral("DELETE FROM CommitQueue WHERE Seq <= ?"),
                           {waiting_[size_t(upTo.handOver - 1)].batch});
    if (upTo.record > 0) // the rest of a hand-over committed in part
        connection.execute(QStringLiteral("UPDATE CommitQueue SET Record = ? WHERE Seq = ?"),
                           {reader.rest(upTo), waiting_[size_t(upTo.handOver)].batch});
}

void CommitQueue::dropFront(const Position& upTo)
{
    if (upTo.events == 0)
        return;
    for (qsizetype i = 0; i < upTo.handOver; ++i) {
        heldBytes_ -= waiting_.front().list.size();
        waiting_.pop_front();
    }
    if (upTo.record > 0) { // its rest is in the spool alone now
        Waiting& front = waiting_.front();
        front.count -= upTo.record;
        heldBytes_ -= front.list.size();
        front.list = QByteArray();
    }
    count_ -= upTo.events;
    frontRefusals_ = laterRefused_ == upTo.events ? 1 : 0;
    laterRefused_.reset();
}

int CommitQueue::noteRefusal(qsizetype index)
{
    if (index == 0)
        return ++frontRefusals_;
    laterRefused_ = index;
    return 1;
}

} // namespace tracelet::bwdb
