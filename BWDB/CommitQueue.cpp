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
#include "platform/db/EngineError.h"
#include "platform/db/Statement.h"

#include <QDateTime>
#include <QUuid>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <map>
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

// A spool's rows with their tokens, in order: rows spooled by earlier
// versions, without one, are told by the file's lineage and their number.
class SpoolRows {
public:
    // `columns` follow Seq, Events and the token.
    SpoolRows(const db::Connection& connection, const QString& columns = QString())
        : statement_(connection, sql(connection, columns)), lineage_(lineageOf(connection))
    {
    }
    bool next() { return started_ ? statement_.next() : (started_ = true, statement_.run({lineage_})); }
    qint64 row() const { return statement_.value(0).toLongLong(); }
    qsizetype events() const { return statement_.value(1).toLongLong(); }
    QString token() const { return statement_.value(2).toString(); }
    QVariant value(int column) const { return statement_.value(3 + column); }

private:
    static QString sql(const db::Connection& connection, const QString& columns)
    {
        const bool tokens = connection.scalar(QStringLiteral(
            "SELECT 1 FROM pragma_table_info('CommitQueue') WHERE name = 'Token'")).isValid();
        return QStringLiteral("SELECT Seq, Events, %1%2 FROM CommitQueue ORDER BY Seq")
            .arg(tokens ? QStringLiteral("COALESCE(Token, ? || ':' || Seq)") : QStringLiteral("? || ':' || Seq"),
                 columns.isEmpty() ? QString() : QStringLiteral(", ") + columns);
    }

    db::Statement statement_;
    QString lineage_;
    bool started_ = false;
};

// The tokens of the rows `connection`'s spool holds.
std::set<QString> spooledTokens(const db::Connection& connection)
{
    std::set<QString> tokens;
    for (SpoolRows rows(connection); rows.next();)
        tokens.insert(rows.token());
    return tokens;
}

QString newToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Runs a read of a file being taken over: a failure is its being unreadable.
template <typename Read>
auto readingOf(const QString& path, Read read)
{
    try {
        return read();
    } catch (const Error& error) {
        throw CommitQueue::Unreadable(QStringLiteral("File"),
                                      QStringLiteral("'%1' cannot be read: %2").arg(path, error.message()));
    }
}

} // namespace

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
    spooling_.reset(); // the spool of the file in use now
    const db::Connection& connection = spoolConnection();
    bool uncounted = false;
    {
        // From the index alone: the lists are read when their passes come.
        db::Statement rows(connection, QStringLiteral("SELECT Seq, Events, COALESCE(Token, ? || ':' || Seq) FROM "
                                                      "CommitQueue INDEXED BY CommitQueueTokens ORDER BY Seq"));
        for (bool row = rows.run({lineageOf(connection)}); row; row = rows.next()) {
            const qint64 events = rows.value(1).toLongLong();
            uncounted = uncounted || events <= 0;
            waiting_.push_back({rows.value(0).toLongLong(), events, {}, rows.value(2).toString()});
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

CommitQueue::TakenOver CommitQueue::takeOver(const QString& path, Reading reading)
{
    TakenOver taken;
    const std::unique_ptr<db::Connection> from = readingOf(path, [&] {
        auto file = std::make_unique<db::Connection>(path, db::Connection::Mode::Immutable);
        file->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")); // a database at all
        return file;
    });
    if (!readingOf(path, [&] { return hasTable(*from, QStringLiteral("CommitQueue")); }))
        return taken;
    const db::Connection& to = spoolConnection();
    db::Transaction transaction(to);
    const EventDatabase::WriteWatch watch(database_);
    if (readingOf(path, [&] { return hasTable(*from, QStringLiteral("WaitingFile")); })) {
        const QString id = readingOf(path, [&] { return from->scalar(QStringLiteral("SELECT Id FROM WaitingFile")).toString(); });
        if (!rememberKey(to, QString::fromLatin1(WaitingFile::kTakenKey) + id)) {
            taken.before = true;
            return taken;
        }
    }
    // Rows the spool holds, or committed lately: the same hand-overs.
    const std::set<QString> own = spooledTokens(to);
    db::Statement committed(to, QStringLiteral("SELECT 1 FROM CommittedHandOvers WHERE Token = ?"));
    db::Statement insert(to, QStringLiteral("INSERT INTO CommitQueue (Events, Token, Record) VALUES (?, ?, ?)"));
    std::deque<Waiting> added;
    try {
        if (readingOf(path, [&] { return hasTable(*from, QStringLiteral("HandOvers")); })) {
            db::Statement key(to, QStringLiteral("INSERT OR IGNORE INTO HandOvers (HandOverKey, Received) VALUES (?, ?)"));
            db::Statement keys(*from, QStringLiteral("SELECT HandOverKey, Received FROM HandOvers"));
            for (bool row = readingOf(path, [&] { return keys.run(); }); row; row = readingOf(path, [&] { return keys.next(); }))
                key.run({keys.value(0), keys.value(1).isNull() ? QVariant(db::toIsoText(QDateTime::currentDateTime()))
                                                                : keys.value(1)});
        }
        std::optional<SpoolRows> rows;
        readingOf(path, [&] { rows.emplace(*from, QStringLiteral("Record")); });
        while (readingOf(path, [&] { return rows->next(); })) {
            if (own.contains(rows->token()) || committed.run({rows->token()}))
                continue;
            const QByteArray found = rows->value(0).toByteArray();
            const auto [list, readable] = taken.take(found, eventpack::claimedCount(found));
            if (readable == 0)
                continue;
            insert.run({readable, rows->token(), list});
            added.push_back({insert.lastInsertId(), readable, {}, rows->token()});
        }
    } catch (const Unreadable& error) {
        if (reading == Reading::Whole)
            throw;
        // the spool's pages are among the damaged ones: what was read is kept
        qCWarning(lcQueue).noquote() << QStringLiteral("the spool of '%1' cannot be read to its end: %2")
                                            .arg(path, error.message());
    }
    watch.check();
    transaction.commit();
    for (Waiting& waiting : added)
        push(std::move(waiting));
    return taken;
}

bool CommitQueue::spoolMatchesQueue()
{
    const db::Connection& connection = spoolConnection();
    // The first and the last row, read from the index alone (not the lists).
    const auto end = [&](const char* order) {
        const db::Recordset row = connection.select(QStringLiteral(
            "SELECT Seq, COALESCE(Token, '') FROM CommitQueue INDEXED BY CommitQueueTokens ORDER BY Seq %1 LIMIT 1")
                                                        .arg(QLatin1String(order)));
        return row.isEmpty() ? std::optional<std::pair<qint64, QString>>()
                             : std::pair(row.value(0, 0).toLongLong(), row.value(0, 1).toString());
    };
    const auto first = end("ASC");
    if (waiting_.empty() || !first)
        return waiting_.empty() && !first;
    // A row an earlier version spooled has no token of its own: its number tells.
    const auto same = [](const std::pair<qint64, QString>& row, const Waiting& waiting) {
        return row.first == waiting.batch && (row.second.isEmpty() || row.second == waiting.token);
    };
    return same(*first, waiting_.front()) && same(*end("DESC"), waiting_.back());
}

CommitQueue::TakenOver CommitQueue::moveOut(const QString& path)
{
    TakenOver moved;
    const std::unique_ptr<db::Connection> from = database_.readInUse();
    // A part of the file the engine finds damaged has nothing more to give;
    // any other failure may pass: the move is tried again.
    const auto damaged = [](const db::EngineError& error) {
        if (!error.damage())
            return false;
        qCWarning(lcQueue).noquote() << QStringLiteral("the spool of the event database as it was cannot be read to "
                                                       "its end: %1").arg(error.message());
        return true;
    };
    qsizetype waiting = size();
    try {
        if (from && hasTable(*from, QStringLiteral("CommitQueue")))
            waiting = std::max<qsizetype>(waiting, from->scalar(QStringLiteral(
                "SELECT TOTAL(Events) FROM CommitQueue")).toLongLong());
    } catch (const db::EngineError& error) {
        if (!damaged(error))
            throw;
    }
    WaitingFile file(path, waiting, database_.inUseLocation());
    std::map<QString, const Waiting*> held;
    for (const Waiting& w : waiting_)
        held.emplace(w.token, &w);
    std::set<QString> found;
    const auto add = [&](qint64 row, const QString& token, const std::optional<QByteArray>& list, qsizetype count) {
        const auto [whole, readable] = moved.take(list, count);
        if (readable > 0)
            file.add(row, token, readable, whole);
        found.insert(token);
    };
    try {
        if (from && hasTable(*from, QStringLiteral("HandOvers"))) {
            db::Statement keys(*from, QStringLiteral("SELECT HandOverKey, Received FROM HandOvers"));
            for (bool row = keys.run(); row; row = keys.next())
                file.addKey(keys.value(0).toString(), keys.value(1));
        }
        if (from && hasTable(*from, QStringLiteral("CommitQueue"))) {
            for (SpoolRows rows(*from, QStringLiteral("Record")); rows.next();) {
                const auto in = held.find(rows.token());
                if (in != held.end() && !in->second->list.isEmpty()) {
                    add(rows.row(), rows.token(), in->second->list, in->second->count);
                    continue;
                }
                const QByteArray list = rows.value(0).toByteArray();
                add(rows.row(), rows.token(), list, rows.events() > 0 ? rows.events() : eventpack::claimedCount(list));
            }
        }
    } catch (const db::EngineError& error) {
        if (!damaged(error))
            throw;
    }
    for (const Waiting& w : waiting_) // not in the file: what is held in memory is all that is left
        if (!found.contains(w.token))
            add(w.batch, w.token, w.list.isEmpty() ? std::nullopt : std::optional(w.list), w.count);
    file.finish();
    spooling_.reset();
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
    const EventDatabase::WriteWatch watch(database_);
    spooled.repeated = !handOver.key.isEmpty() && !rememberKey(connection, handOver.key);
    if (!spooled.repeated && waiting.count > 0) {
        waiting.token = newToken();
        db::Statement insert(connection, QStringLiteral("INSERT INTO CommitQueue (Events, Token, Record) VALUES (?, ?, ?)"));
        insert.run({waiting.count, waiting.token, waiting.list});
        waiting.batch = insert.lastInsertId();
    }
    watch.check();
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
    db::Statement done(connection, QStringLiteral("INSERT OR IGNORE INTO CommittedHandOvers (Token) VALUES (?)"));
    for (qsizetype i = 0; i < upTo.handOver; ++i) {
        remove.run({waiting_[size_t(i)].batch});
        done.run({waiting_[size_t(i)].token});
    }
    if (upTo.handOver > 0)
        connection.execute(QStringLiteral("DELETE FROM CommittedHandOvers WHERE Committed < ?"),
                           {db::toIsoText(QDateTime::currentDateTime().addDays(-kKeptHandOverKeysDays))});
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
