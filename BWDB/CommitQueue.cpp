#include "BWDB/CommitQueue.h"

#include "BWDB/EventDatabase.h"
#include "BWDB/KeptConnection.h"
#include "BWDB/WaitingFile.h"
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
#include <set>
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

} // namespace

std::pair<QByteArray, qsizetype> CommitQueue::TakenOver::take(const std::optional<QByteArray>& found, qsizetype count)
{
    const QByteArray list = found.value_or(QByteArray());
    qsizetype end = 0;
    const qsizetype readable = eventpack::wholeRecords(list, count, &end);
    events += readable;
    lost += count - readable;
    if (readable == count && end == list.size())
        return {list, readable};
    return {readable > 0 ? eventpack::part(list, kFirstRecordAt, end, readable) : QByteArray(), readable};
}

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

void CommitQueue::clear()
{
    waiting_.clear();
    heldBytes_ = 0;
    frontRefusals_ = 0;
    laterRefused_.reset();
    recount();
}

void CommitQueue::takeUpSpool()
{
    clear();
    spooling_.reset(); // the spool of the file at the path now
    const db::Connection& connection = spoolConnection();
    bool uncounted = false;
    {
        db::Statement rows(connection,
                           QStringLiteral("SELECT Seq, Events FROM CommitQueue INDEXED BY CommitQueueRows ORDER BY Seq"));
        for (bool row = rows.run(); row; row = rows.next()) {
            const qint64 events = rows.value(1).toLongLong();
            uncounted = uncounted || events <= 0;
            waiting_.push_back({rows.value(0).toLongLong(), events, {}});
        }
    }
    if (uncounted)
        countRows(connection);
    recount();
}

// Rows an earlier version spooled without their count, or whose count is
// none (another program wrote it): their lists claim it. A list that claims
// none holds nothing to commit; it is kept aside as it was found.
void CommitQueue::countRows(const db::Connection& connection)
{
    db::Transaction transaction(connection);
    db::Statement update(connection, QStringLiteral("UPDATE CommitQueue SET Events = ? WHERE Seq = ?"));
    for (Waiting& waiting : waiting_) {
        if (waiting.count > 0)
            continue;
        const QVariant list = connection.scalar(QStringLiteral("SELECT Record FROM CommitQueue WHERE Seq = ?"),
                                                {waiting.batch});
        waiting.count = eventpack::claimedCount(list.toByteArray());
        if (waiting.count > 0) {
            update.run({waiting.count, waiting.batch});
            continue;
        }
        connection.execute(QStringLiteral("INSERT INTO SetAsideHandOvers (HandOver, Lost, Record) "
                                          "SELECT Seq, 0, Record FROM CommitQueue WHERE Seq = ?"), {waiting.batch});
        connection.execute(QStringLiteral("DELETE FROM CommitQueue WHERE Seq = ?"), {waiting.batch});
        qCWarning(lcQueue).noquote() << QStringLiteral("the spooled hand-over %1 holds no events: it is kept in "
                                                       "SetAsideHandOvers").arg(waiting.batch);
    }
    transaction.commit();
    std::erase_if(waiting_, [](const Waiting& waiting) { return waiting.count <= 0; });
}

namespace {

// The lineage of a file's spool, or an empty text when it has none.
QString lineageOf(const db::Connection& connection)
{
    try {
        return connection.scalar(QStringLiteral("SELECT Lineage FROM SpoolLineage LIMIT 1")).toString();
    } catch (const Error&) {
        return {};
    }
}

bool hasTable(const db::Connection& connection, const QString& table)
{
    return connection.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
        .isValid();
}

// The rows `connection`'s spool holds.
std::set<qint64> spooledRows(const db::Connection& connection)
{
    std::set<qint64> rows;
    db::Statement select(connection, QStringLiteral("SELECT Seq FROM CommitQueue INDEXED BY CommitQueueRows"));
    for (bool row = select.run(); row; row = select.next())
        rows.insert(select.value(0).toLongLong());
    return rows;
}

} // namespace

CommitQueue::TakenOver CommitQueue::takeOver(const QString& path)
{
    TakenOver taken;
    std::unique_ptr<db::Connection> from;
    try {
        from = std::make_unique<db::Connection>(path, db::Connection::Mode::Immutable);
        if (!hasTable(*from, QStringLiteral("CommitQueue")))
            return taken;
    } catch (const Error&) {
        return taken; // not even its schema reads: nothing of it can be taken
    }
    const db::Connection& to = spoolConnection();
    db::Transaction transaction(to);
    if (hasTable(*from, QStringLiteral("WaitingFile"))) {
        const QString id = from->scalar(QStringLiteral("SELECT Id FROM WaitingFile")).toString();
        if (!rememberKey(to, QString::fromLatin1(WaitingFile::kTakenKey) + id))
            return taken; // taken up before
    }
    // Rows of the same line of copies that the spool holds are the file's own.
    const QString lineage = lineageOf(*from);
    const std::set<qint64> own = !lineage.isEmpty() && lineage == lineageOf(to) ? spooledRows(to) : std::set<qint64>();
    db::Statement insert(to, QStringLiteral("INSERT INTO CommitQueue (Events, Record) VALUES (?, ?)"));
    std::deque<Waiting> added;
    try {
        if (hasTable(*from, QStringLiteral("HandOvers"))) {
            db::Statement key(to, QStringLiteral("INSERT OR IGNORE INTO HandOvers (HandOverKey, Received) VALUES (?, ?)"));
            db::Statement keys(*from, QStringLiteral("SELECT HandOverKey, Received FROM HandOvers"));
            for (bool row = keys.run(); row; row = keys.next())
                key.run({keys.value(0), keys.value(1).isNull() ? QVariant(db::toIsoText(QDateTime::currentDateTime()))
                                                                : keys.value(1)});
        }
        db::Statement rows(*from, QStringLiteral("SELECT Seq, Record FROM CommitQueue ORDER BY Seq"));
        for (bool row = rows.run(); row; row = rows.next()) {
            if (own.contains(rows.value(0).toLongLong()))
                continue;
            const QByteArray found = rows.value(1).toByteArray();
            const auto [list, readable] = taken.take(found, eventpack::claimedCount(found));
            if (readable == 0)
                continue;
            insert.run({readable, list});
            added.push_back({insert.lastInsertId(), readable, {}});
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

bool CommitQueue::spoolHoldsOthers()
{
    const db::Recordset ends = spoolConnection().select(QStringLiteral("SELECT MIN(Seq), MAX(Seq) FROM CommitQueue"));
    const QVariant lowest = ends.value(0, 0);
    if (waiting_.empty())
        return !lowest.isNull();
    return !lowest.isNull()
           && (lowest.toLongLong() < waiting_.front().batch || ends.value(0, 1).toLongLong() > waiting_.back().batch);
}

CommitQueue::TakenOver CommitQueue::moveOut(const QString& path)
{
    TakenOver moved;
    // A read transaction on the file the connection had, begun before the
    // file now at the path is written: begun later, it would take that
    // file's journal, found by its name, for one of its own to roll back.
    const db::Connection* former = spooling_ ? spooling_->open() : nullptr;
    try {
        if (former) {
            former->execute(QStringLiteral("BEGIN"));
            former->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        }
    } catch (const Error&) {
        former = nullptr; // nothing of it reads: only the lists held in memory go
    }
    WaitingFile file(path);
    if (former) {
        try {
            file.setLineage(lineageOf(*former));
            db::Statement keys(*former, QStringLiteral("SELECT HandOverKey, Received FROM HandOvers"));
            for (bool row = keys.run(); row; row = keys.next())
                file.addKey(keys.value(0).toString(), keys.value(1));
        } catch (const Error&) {
            // the keys are lost with the file: a hand-over sent again may be taken again
        }
    }
    for (const Waiting& waiting : waiting_) {
        std::optional<QByteArray> found;
        try {
            found = !waiting.list.isEmpty() ? std::optional(waiting.list)
                    : former               ? listOf(*former, waiting)
                                           : std::nullopt;
        } catch (const Error&) {
            // unreadable there: its events are lost
        }
        const auto [list, readable] = moved.take(found, waiting.count);
        if (readable > 0)
            file.add(waiting.batch, readable, list);
    }
    if (!file.empty())
        file.finish();
    spooling_.reset(); // the read transaction ends with it
    clear();
    return moved;
}

qsizetype CommitQueue::eventsIn(const QString& path)
{
    try {
        const db::Connection file(path, db::Connection::Mode::ReadOnly);
        return file.scalar(QStringLiteral("SELECT TOTAL(Events) FROM CommitQueue")).toLongLong();
    } catch (const Error&) {
        return 0;
    }
}

const db::Connection& CommitQueue::spoolConnection()
{
    if (!spooling_)
        spooling_ = std::make_unique<KeptConnection>(database_, giveUpWaiting_);
    const quint64 opens = spooling_->opens();
    const db::Connection& connection = spooling_->current();
    // One sync fewer per hand-over than FULL; a killed log store loses
    // nothing either way, and the file stays sound on a journaling file system.
    if (spooling_->opens() != opens)
        connection.execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    return connection;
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
    if (follow_)
        follow_();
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
    // By their rows: a row the queue does not know of is never deleted unseen.
    db::Statement remove(connection, QStringLiteral("DELETE FROM CommitQueue WHERE Seq = ?"));
    for (qsizetype i = 0; i < upTo.handOver; ++i)
        remove.run({waiting_[size_t(i)].batch});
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
