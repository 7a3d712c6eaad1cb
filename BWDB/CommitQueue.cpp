#include "BWDB/CommitQueue.h"

#include "BWDB/EventDatabase.h"
#include "common/EventPack.h"
#include "common/PackedFile.h"
#include "platform/base/Descriptors.h"
#include "platform/base/Memory.h"
#include "platform/db/Connection.h"
#include "platform/db/DateText.h"
#include "platform/db/Statement.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tracelet::bwdb {

Q_LOGGING_CATEGORY(lcQueue, "tracelet.bwdb.queue")

namespace {

constexpr qsizetype kMiB = 1024 * 1024;
using eventpack::kFirstRecordAt;

Error busy(qsizetype waitingBytes)
{
    return Error(QString::fromLatin1(CommitQueue::kBusy),
                 QStringLiteral("the log store has %1 MiB of handed-over events waiting to be spooled: hand these "
                                "over again shortly").arg(waitingBytes / kMiB));
}

Error busyWithFiles(int waiting)
{
    return Error(QString::fromLatin1(CommitQueue::kBusy),
                 QStringLiteral("the log store has %1 hand-over files waiting to be spooled: hand this one over "
                                "again shortly").arg(waiting));
}

// The whole records of `list`, of at most `count`, as a list of their own;
// `readable` gets how many.
QByteArray readablePart(const QByteArray& list, qsizetype count, qsizetype& readable)
{
    qsizetype end = 0;
    readable = eventpack::wholeRecords(list, count, &end);
    if (readable == count && end == list.size())
        return list;
    return readable > 0 ? eventpack::part(list, kFirstRecordAt, end, readable) : QByteArray();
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
    closeFile();
}

void HandOver::closeFile()
{
    if (file >= 0)
        ::close(std::exchange(file, -1));
}

CommitQueue::Reader::Reader(const CommitQueue& queue, const db::Connection& connection)
    : queue_(queue), connection_(connection)
{
    position_.offset = kFirstRecordAt;
}

const EventRecord* CommitQueue::Reader::next()
{
    const std::deque<Waiting>& waiting = queue_.waiting_;
    while (position_.handOver < qsizetype(waiting.size())) {
        if (loaded_ != position_.handOver)
            load();
        if (position_.record < readable_)
            break;
        ++position_.handOver; // nothing more of it reads
        position_.record = 0;
        position_.offset = kFirstRecordAt;
    }
    if (position_.handOver >= qsizetype(waiting.size()))
        return nullptr;
    qsizetype at = position_.offset;
    std::optional<EventRecord> event = eventpack::read(list_, at);
    if (!event) // wholeRecords() found it whole
        throw Error(QStringLiteral("Database"), QStringLiteral("the spooled hand-over %1 cannot be read at its event %2")
                                                    .arg(waiting[size_t(position_.handOver)].batch).arg(position_.record + 1));
    event_ = std::move(*event);
    ++position_.events;
    ++position_.record;
    position_.offset = at;
    if (position_.record == readable_) {
        ++position_.handOver;
        position_.record = 0;
        position_.offset = kFirstRecordAt;
    }
    return &event_;
}

void CommitQueue::Reader::load()
{
    const Waiting& waiting = queue_.waiting_[size_t(position_.handOver)];
    list_ = QByteArray(); // the last one goes before the next is read back
    std::optional<QByteArray> list = queue_.listOf(connection_, waiting);
    list_ = list.value_or(QByteArray());
    readable_ = eventpack::wholeRecords(list_, waiting.count, &readableEnd_);
    loaded_ = position_.handOver;
    if (readable_ < waiting.count)
        damage_.push_back({position_.handOver, readable_, waiting.count - readable_, std::move(list), readableEnd_});
}

CommitQueue::Position CommitQueue::Reader::settled(Position at) const
{
    while (at.record == 0) {
        const auto empty = std::find_if(damage_.begin(), damage_.end(), [&](const Damage& d) {
            return d.handOver == at.handOver && d.readable == 0;
        });
        if (empty == damage_.end())
            break;
        ++at.handOver;
    }
    return at;
}

QByteArray CommitQueue::Reader::rest(const Position& from) const
{
    Q_ASSERT(from.handOver == loaded_ && from.record > 0);
    return eventpack::part(list_, from.offset, readableEnd_, restCount(from));
}

qsizetype CommitQueue::Reader::restCount(const Position& from) const
{
    return readable_ - from.record;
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
    intake_.runNow([this] { takeUpSpool(); });
}

void CommitQueue::refuseHandOvers(const Error& why)
{
    intake_.runNow([&] { refusal_ = why; });
}

void CommitQueue::takeUpSpool()
{
    waiting_.clear();
    heldBytes_ = 0;
    frontRefusals_ = 0;
    laterRefused_.reset();
    recount();
    spooling_.reset(); // the spool of the file as it is now
    const db::Connection& connection = spoolConnection();
    bool uncounted = false;
    {
        db::Statement rows(connection,
                           QStringLiteral("SELECT Seq, Events FROM CommitQueue INDEXED BY CommitQueueRows ORDER BY Seq"));
        for (bool row = rows.run(); row; row = rows.next()) {
            const QVariant events = rows.value(1);
            uncounted = uncounted || !events.isValid();
            waiting_.push_back({rows.value(0).toLongLong(), events.toLongLong(), {}});
        }
    }
    if (uncounted)
        countOlderRows(connection);
    std::erase_if(waiting_, [](const Waiting& waiting) { return waiting.count <= 0; });
    recount();
    refusal_.reset();
}

// Rows an earlier version spooled without their count: their lists claim it.
void CommitQueue::countOlderRows(const db::Connection& connection)
{
    db::Transaction transaction(connection);
    db::Statement update(connection, QStringLiteral("UPDATE CommitQueue SET Events = ? WHERE Seq = ?"));
    for (Waiting& waiting : waiting_) {
        if (waiting.count != 0)
            continue;
        const QVariant list = connection.scalar(QStringLiteral("SELECT Record FROM CommitQueue WHERE Seq = ?"),
                                                {waiting.batch});
        waiting.count = eventpack::claimedCount(list.toByteArray());
        update.run({waiting.count, waiting.batch});
    }
    connection.execute(QStringLiteral("DELETE FROM CommitQueue WHERE Events = 0"));
    transaction.commit();
}

CommitQueue::TakenOver CommitQueue::takeOver(const QString& path)
{
    TakenOver taken;
    std::unique_ptr<db::Connection> aside;
    try {
        aside = std::make_unique<db::Connection>(path, db::Connection::Mode::Immutable);
        if (!aside->scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'CommitQueue'")).isValid())
            return taken;
    } catch (const Error&) {
        return taken; // not even its schema reads: nothing of it can be taken
    }
    const db::Connection& connection = spoolConnection();
    db::Transaction transaction(connection);
    db::Statement insert(connection, QStringLiteral("INSERT INTO CommitQueue (Events, Record) VALUES (?, ?)"));
    std::deque<Waiting> added;
    try {
        db::Statement rows(*aside, QStringLiteral("SELECT Record FROM CommitQueue ORDER BY Seq"));
        for (bool row = rows.run(); row; row = rows.next()) {
            const QByteArray found = rows.value(0).toByteArray();
            const qsizetype claimed = eventpack::claimedCount(found);
            qsizetype readable = 0;
            const QByteArray list = readablePart(found, claimed, readable);
            taken.lost += claimed - readable;
            if (readable == 0)
                continue;
            insert.run({readable, list});
            added.push_back({insert.lastInsertId(), readable, {}});
            taken.events += readable;
        }
    } catch (const Error& error) {
        // the spool's pages are among the damaged ones: what was read is kept
        qCWarning(lcQueue).noquote() << QStringLiteral("the spool of '%1' cannot be read to its end: %2")
                                            .arg(path, error.message());
    }
    transaction.commit();
    for (Waiting& waiting : added)
        push(std::move(waiting));
    return taken;
}

CommitQueue::TakenOver CommitQueue::followFile()
{
    if (!spooling_ || !spooling_->moved())
        return {};
    // The connection still reads the file it had. Its read transaction begins
    // before anything writes the file now there: begun later, it would take
    // that file's journal, found by its name, for one of its own to roll back.
    std::unique_ptr<db::Connection> former = spooling_->release();
    try {
        former->execute(QStringLiteral("BEGIN"));
        former->scalar(QStringLiteral("SELECT COUNT(*) FROM CommitQueue"));
    } catch (const Error&) {
        former.reset(); // nothing of it reads: only the lists held in memory go over
    }
    const db::Connection& now = openSpool();
    if (spoolHoldsQueue(now))
        return {}; // a copy put in its place (compaction, a backup)
    const TakenOver moved = respool(former.get(), now);
    qCWarning(lcQueue).noquote()
        << QStringLiteral("the event database '%1' was replaced or removed while %2 events waited in its spool: "
                          "they are spooled into the one there now%3")
               .arg(database_.filePath()).arg(moved.events + moved.lost)
               .arg(moved.lost == 0 ? QString()
                                    : QStringLiteral("; %1 of them could not be read back and are lost").arg(moved.lost));
    return moved;
}

const db::Connection& CommitQueue::spoolConnection()
{
    followFile();
    return openSpool();
}

const db::Connection& CommitQueue::openSpool()
{
    if (!spooling_)
        spooling_ = std::make_unique<KeptConnection>(database_.filePath(), giveUpWaiting_);
    const db::Connection& connection = spooling_->current();
    // One sync fewer per hand-over than FULL; a killed log store loses
    // nothing either way, and the file stays sound on a journaling file system.
    if (spooling_->reopened())
        connection.execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    return connection;
}

bool CommitQueue::spoolHoldsQueue(const db::Connection& connection) const
{
    if (waiting_.empty())
        return true;
    const QVariant rows = connection.scalar(QStringLiteral("SELECT COUNT(*) FROM CommitQueue WHERE Seq BETWEEN ? AND ?"),
                                            {waiting_.front().batch, waiting_.back().batch});
    return rows.toLongLong() == qint64(waiting_.size());
}

CommitQueue::TakenOver CommitQueue::respool(const db::Connection* from, const db::Connection& to)
{
    TakenOver moved;
    db::Transaction transaction(to);
    db::Statement insert(to, QStringLiteral("INSERT INTO CommitQueue (Events, Record) VALUES (?, ?)"));
    std::deque<Waiting> again;
    qsizetype held = 0;
    for (const Waiting& waiting : waiting_) {
        std::optional<QByteArray> found;
        try {
            found = waiting.list.isEmpty() && from ? listOf(*from, waiting) : std::optional(waiting.list);
        } catch (const Error&) {
            // unreadable there: its events are lost
        }
        qsizetype readable = 0;
        const QByteArray list = readablePart(found.value_or(QByteArray()), waiting.count, readable);
        moved.lost += waiting.count - readable;
        moved.events += readable;
        if (readable == 0)
            continue;
        insert.run({readable, list});
        const bool keep = !waiting.list.isEmpty();
        held += keep ? list.size() : 0;
        again.push_back({insert.lastInsertId(), readable, keep ? list : QByteArray()});
    }
    transaction.commit();
    waiting_ = std::move(again);
    heldBytes_ = held;
    frontRefusals_ = 0;
    laterRefused_.reset();
    recount();
    return moved;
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
    const int files = handOver.file >= 0 ? 1 : 0;
    if (files > 0 && filesWaiting_ >= waitingFilesBound()) {
        done(busyWithFiles(filesWaiting_));
        return;
    }
    if (bytes > 0 && inCalls_ > 0 && inCalls_ + bytes > kWaitingBytes) {
        done(busy(inCalls_));
        return;
    }
    inCalls_ += bytes;
    filesWaiting_ += files;
    auto given = std::make_shared<HandOver>(std::move(handOver));
    intake_.run([this, given] { take(spool(*given)); },
                [this, bytes, files, done = std::move(done)](const std::optional<Error>& error) {
                    inCalls_ -= bytes;
                    filesWaiting_ -= files;
                    done(error);
                    // what reading it took, and a list not held, go back to the system
                    memory::giveBackFreedSoon();
                });
}

int CommitQueue::waitingFilesBound()
{
    static const int bound = int(std::clamp<long>(descriptors::limit() / 16, 4, kWaitingFiles));
    return bound;
}

void CommitQueue::finishHandOvers()
{
    intake_.finish();
}

CommitQueue::Spooled CommitQueue::spool(HandOver& handOver)
{
    if (refusal_)
        throw *refusal_;
    Spooled spooled;
    Waiting& waiting = spooled.waiting;
    if (handOver.file >= 0) {
        waiting.list = packedfile::read(handOver.file, kMaxFileBytes);
        handOver.closeFile(); // read: its descriptor is not held while the spool waits
    } else {
        waiting.list = std::move(handOver.packedList);
    }
    waiting.count = eventpack::count(waiting.list, eventpack::kMaxRecordBytes);
    if (waiting.count == 0 && handOver.key.isEmpty())
        return spooled;
    const db::Connection& connection = spoolConnection();
    db::Transaction transaction(connection);
    spooled.repeated = !handOver.key.isEmpty() && !rememberKey(connection, handOver.key);
    if (!spooled.repeated && waiting.count > 0) {
        db::Statement insert(connection, QStringLiteral("INSERT INTO CommitQueue (Events, Record) VALUES (?, ?)"));
        insert.run({waiting.count, waiting.list});
        waiting.batch = insert.lastInsertId();
    }
    transaction.commit();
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

std::optional<QByteArray> CommitQueue::listOf(const db::Connection& connection, const Waiting& waiting) const
{
    if (!waiting.list.isEmpty())
        return waiting.list;
    const QVariant list = connection.scalar(QStringLiteral("SELECT Record FROM CommitQueue WHERE Seq = ?"), {waiting.batch});
    if (!list.isValid())
        return std::nullopt;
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
        events.append(eventpack::readable(listOf(*connection, waiting).value_or(QByteArray())).mid(0, waiting.count));
    return events;
}

CommitQueue::Reader CommitQueue::reader(const db::Connection& connection)
{
    laterRefused_.reset(); // a pass begins
    return Reader(*this, connection);
}

void CommitQueue::unspoolFront(const db::Connection& connection, const Reader& reader, const Position& upTo) const
{
    for (const Damage& damage : reader.damage()) {
        const qint64 batch = waiting_[size_t(damage.handOver)].batch;
        if (damage.found)
            connection.execute(QStringLiteral("INSERT INTO SetAsideHandOvers (HandOver, Lost, Record) VALUES (?, ?, ?)"),
                               {batch, damage.lost, *damage.found});
        Q_ASSERT(damage.handOver <= upTo.handOver);
        if (damage.handOver == upTo.handOver && upTo.record == 0) // not begun: it keeps what reads
            connection.execute(QStringLiteral("UPDATE CommitQueue SET Events = ?, Record = ? WHERE Seq = ?"),
                               {damage.readable,
                                eventpack::part(*damage.found, kFirstRecordAt, damage.readableEnd, damage.readable),
                                batch});
    }
    if (upTo.handOver > 0)
        connection.execute(QStringLiteral("DELETE FROM CommitQueue WHERE Seq <= ?"),
                           {waiting_[size_t(upTo.handOver - 1)].batch});
    if (upTo.record > 0) // the rest of a hand-over committed in part
        connection.execute(QStringLiteral("UPDATE CommitQueue SET Events = ?, Record = ? WHERE Seq = ?"),
                           {reader.restCount(upTo), reader.rest(upTo), waiting_[size_t(upTo.handOver)].batch});
}

void CommitQueue::dropFront(const Reader& reader, const Position& upTo)
{
    for (const Damage& damage : reader.damage()) {
        logDamage(damage);
        Waiting& waiting = waiting_[size_t(damage.handOver)];
        waiting.count = damage.readable;
        count_ -= damage.lost;
        heldBytes_ -= waiting.list.size(); // what reads is in the spool
        waiting.list = QByteArray();
    }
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
    if (upTo.events == 0)
        return; // the first event is still the one it was
    count_ -= upTo.events;
    frontRefusals_ = laterRefused_ == upTo.events ? 1 : 0;
    laterRefused_.reset();
}

void CommitQueue::logDamage(const Damage& damage) const
{
    const qint64 batch = waiting_[size_t(damage.handOver)].batch;
    if (!damage.found) {
        qCWarning(lcQueue).noquote() << QStringLiteral("the spooled hand-over %1 is missing from the spool: its %2 "
                                                       "waiting events are lost").arg(batch).arg(damage.lost);
        return;
    }
    qCWarning(lcQueue).noquote()
        << QStringLiteral("the spooled hand-over %1 reads only as far as its event %2 of %3: the %4 events after it "
                          "are lost, and the row as it was found is kept in SetAsideHandOvers")
               .arg(batch).arg(damage.readable).arg(damage.readable + damage.lost).arg(damage.lost);
}

int CommitQueue::noteRefusal(qsizetype index)
{
    if (index == 0)
        return ++frontRefusals_;
    laterRefused_ = index;
    return 1;
}

} // namespace tracelet::bwdb
