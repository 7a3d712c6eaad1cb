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

#include <QCryptographicHash>
#include <QDateTime>
#include <QUuid>
#include <QFileInfo>
#include <QScopeGuard>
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
    if (waiting.token.isEmpty() && list)
        tokens_[position_.handOver] = queue_.tokenOf(waiting, list_);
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

QString CommitQueue::Reader::tokenOf(qsizetype handOver) const
{
    const auto computed = tokens_.find(handOver);
    return computed != tokens_.end() ? computed->second : queue_.waiting_[size_t(handOver)].token;
}

qsizetype CommitQueue::Reader::restCount(const Position& from) const
{
    return readable_ - from.record;
}

namespace {

// A part of a spool taken over is committed once it holds this many bytes of
// lists, so a long take-over keeps its transactions, and what a stop throws
// away, small.
constexpr qsizetype kTakeOverPartBytes = 16 * kMiB;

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

bool hasTokens(const db::Connection& connection)
{
    return connection.scalar(QStringLiteral("SELECT 1 FROM pragma_table_info('CommitQueue') WHERE name = 'Token'"))
        .isValid();
}

// Whether the spool's index of what each row holds is there as the log store
// makes it, so that a listing may read it alone.
bool hasRowIndex(const db::Connection& connection)
{
    const db::Recordset columns = connection.select(QStringLiteral(
        "SELECT name FROM pragma_index_info('CommitQueueTokens') ORDER BY seqno"));
    const bool whole = connection.scalar(QStringLiteral(
        "SELECT 1 FROM pragma_index_list('CommitQueue') WHERE name = 'CommitQueueTokens' AND partial = 0")).isValid();
    return whole && columns.recordCount() == 3 && columns.value(0, 0).toString() == u"Seq"
           && columns.value(1, 0).toString() == u"Events" && columns.value(2, 0).toString() == u"Token";
}

// The token of a row spooled by an earlier version without one of its own:
// its file's lineage, its number and a digest of what it holds, so that the
// same row turning up again is known, and rows of two copies of one lineage
// that went apart never pass for each other.
QString lineageToken(const QString& lineage, qint64 row, const QByteArray& list)
{
    return lineage + u':' + QString::number(row) + u':'
           + QString::fromLatin1(QCryptographicHash::hash(list, QCryptographicHash::Sha1).toHex().left(16));
}

// A spool row as listed, without its list; no token when an earlier version
// spooled it without one.
struct ListedRow {
    qint64 row = 0;
    qsizetype events = 0; // none or less: not counted
    QString token;
};

// Adds the rows `sql` lists to `rows`; false when the engine found the file
// damaged part way (what came before is kept).
bool listInto(const db::Connection& connection, const QString& sql, std::map<qint64, ListedRow>& rows)
{
    try {
        db::Statement list(connection, sql);
        for (bool row = list.run(); row; row = list.next())
            rows.try_emplace(list.value(0).toLongLong(),
                             ListedRow{list.value(0).toLongLong(), qsizetype(list.value(1).toLongLong()),
                                       list.value(2).toString()});
        return true;
    } catch (const db::EngineError& error) {
        if (!error.damage())
            throw;
        return false;
    }
}

// The rows of a spool in order, read from its index and, where that is
// missing or damaged, from the table itself: the two are kept apart in the
// file, so where one is damaged the other may still list every row.
std::vector<ListedRow> listRows(const db::Connection& connection, bool& whole)
{
    const QString token = hasTokens(connection) ? QStringLiteral("Token") : QStringLiteral("NULL");
    std::map<qint64, ListedRow> rows;
    whole = hasRowIndex(connection)
            && listInto(connection, QStringLiteral("SELECT Seq, Events, Token FROM CommitQueue INDEXED BY "
                                                   "CommitQueueTokens ORDER BY Seq"), rows);
    if (!whole)
        whole = listInto(connection, QStringLiteral("SELECT Seq, Events, %1 FROM CommitQueue ORDER BY Seq").arg(token),
                         rows);
    std::vector<ListedRow> listed;
    listed.reserve(rows.size());
    for (auto& [row, found] : rows)
        listed.push_back(std::move(found));
    return listed;
}

// Reads one spool row's list by its number; none when it is missing or the
// engine finds its pages damaged.
std::optional<QByteArray> listAt(db::Statement& read, qint64 row)
{
    try {
        if (!read.run({row}))
            return std::nullopt;
        return read.value(0).toByteArray();
    } catch (const db::EngineError& error) {
        if (!error.damage())
            throw;
        return std::nullopt;
    }
}

// The tokens of the rows `connection`'s spool (the file in use's) holds.
std::set<QString> spooledTokens(const db::Connection& connection)
{
    bool whole = true;
    std::set<QString> tokens;
    const QString lineage = lineageOf(connection);
    db::Statement read(connection, QStringLiteral("SELECT Record FROM CommitQueue WHERE Seq = ?"));
    for (const ListedRow& row : listRows(connection, whole)) {
        if (!row.token.isEmpty())
            tokens.insert(row.token);
        else if (const std::optional<QByteArray> list = listAt(read, row.row))
            tokens.insert(lineageToken(lineage, row.row, *list));
    }
    return tokens;
}

// Spools rows into the spool `to` opens, within the caller's transaction. A
// row the spool holds already, or committed lately (by its token), is the
// same hand-over: known, it is not spooled again.
class SpoolInserts {
public:
    explicit SpoolInserts(const db::Connection& to)
        : own_(spooledTokens(to)), committed_(to, QStringLiteral("SELECT 1 FROM CommittedHandOvers WHERE Token = ?")),
          insert_(to, QStringLiteral("INSERT INTO CommitQueue (Events, Token, Record) VALUES (?, ?, ?)"))
    {
    }

    bool known(const QString& token) { return own_.contains(token) || committed_.run({token}); }
    // Spools `list` of `events` under `token`; the number of its row.
    qint64 add(const QString& token, const QByteArray& list, qsizetype events)
    {
        insert_.run({events, token, list});
        own_.insert(token);
        return insert_.lastInsertId();
    }

private:
    std::set<QString> own_;
    db::Statement committed_;
    db::Statement insert_;
};

QString newToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Runs a read of a file being taken over: a failure is its being unreadable.
template <typename Read>
auto readingOf(const QString& label, Read read)
{
    try {
        return read();
    } catch (const Error& error) {
        throw CommitQueue::Unreadable(QStringLiteral("File"),
                                      QStringLiteral("%1 cannot be read: %2").arg(label, error.message()));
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
    lineage_ = lineageOf(connection);
    bool uncounted = false;
    {
        // From the index alone: the lists are read when their passes come.
        db::Statement rows(connection, QStringLiteral(
            "SELECT Seq, Events, Token FROM CommitQueue INDEXED BY CommitQueueTokens ORDER BY Seq"));
        for (bool row = rows.run(); row; row = rows.next()) {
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
    // A one-off rewrite of rows of any size: its pages may go to the file early.
    connection.execute(QStringLiteral("PRAGMA cache_spill = ON"));
    const auto noSpill = qScopeGuard([&] { connection.execute(QStringLiteral("PRAGMA cache_spill = OFF")); });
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

QString CommitQueue::tokenOf(const Waiting& waiting, const QByteArray& list) const
{
    return waiting.token.isEmpty() ? lineageToken(lineage_, waiting.batch, list) : waiting.token;
}

CommitQueue::TakenOver CommitQueue::takeOver(const db::Connection& from, const QString& label, Reading reading,
                                             const std::function<void()>& stop)
{
    TakenOver taken;
    if (!readingOf(label, [&] { return hasTable(from, QStringLiteral("CommitQueue")); }))
        return taken;
    const db::Connection& to = spoolConnection();
    QString takenKey; // a waiting file's, remembered with its last part
    if (readingOf(label, [&] { return hasTable(from, QStringLiteral("WaitingFile")); })) {
        takenKey = QString::fromLatin1(waitingfile::kTakenKey)
                   + readingOf(label, [&] { return from.scalar(QStringLiteral("SELECT Id FROM WaitingFile")).toString(); });
        if (to.scalar(QStringLiteral("SELECT 1 FROM HandOvers WHERE HandOverKey = ?"), {takenKey}).isValid()) {
            taken.before = true;
            return taken;
        }
    }
    bool listedWhole = true;
    const std::vector<ListedRow> rows = readingOf(label, [&] { return listRows(from, listedWhole); });
    if (!listedWhole) {
        if (reading == Reading::Whole)
            throw Unreadable(QStringLiteral("File"), QStringLiteral("%1 cannot be read: its spool cannot be listed "
                                                                    "to its end").arg(label));
        qCWarning(lcQueue).noquote() << QStringLiteral("the spool of %1 cannot be listed to its end: the %2 rows "
                                                       "listed are taken over").arg(label).arg(rows.size());
    }
    const QString lineage = readingOf(label, [&] { return lineageOf(from); });
    db::Statement read(from, QStringLiteral("SELECT Record FROM CommitQueue WHERE Seq = ?"));
    SpoolInserts spool(to);

    bool keysTaken = false;
    size_t next = 0;
    do {
        db::Transaction transaction(to);
        const EventDatabase::WriteWatch watch(database_);
        if (!std::exchange(keysTaken, true))
            takeKeys(from, label);
        std::deque<Waiting> added;
        for (qsizetype bytes = 0; next < rows.size() && bytes < kTakeOverPartBytes; ++next) {
            if (stop)
                stop(); // a throw rolls this part back; the parts before are spooled
            const ListedRow& row = rows[next];
            if (!row.token.isEmpty() && spool.known(row.token))
                continue;
            const std::optional<QByteArray> found = readingOf(label, [&] { return listAt(read, row.row); });
            if (!found) {
                if (reading == Reading::Whole)
                    throw Unreadable(QStringLiteral("File"), QStringLiteral("%1 cannot be read: its spooled "
                                                                            "hand-over %2 cannot be read")
                                                                 .arg(label).arg(row.row));
                logUnreadable(label, row.row, row.events);
                if (row.events > 0)
                    taken.lost += row.events;
                else
                    ++taken.uncounted;
                continue;
            }
            const QString token = row.token.isEmpty() ? lineageToken(lineage, row.row, *found) : row.token;
            if (row.token.isEmpty() && spool.known(token))
                continue;
            const auto [list, readable] = taken.take(found, row.events > 0 ? row.events : eventpack::claimedCount(*found));
            if (readable == 0)
                continue;
            added.push_back({spool.add(token, list, readable), readable, {}, token});
            bytes += list.size();
        }
        if (next == rows.size() && !takenKey.isEmpty())
            rememberKey(to, takenKey);
        watch.check();
        transaction.commit();
        for (Waiting& waiting : added)
            push(std::move(waiting));
    } while (next < rows.size());
    return taken;
}

void CommitQueue::takeKeys(const db::Connection& from, const QString& label) const
{
    if (!readingOf(label, [&] { return hasTable(from, QStringLiteral("HandOvers")); }))
        return;
    const db::Connection& to = *spooling_->open();
    db::Statement key(to, QStringLiteral("INSERT OR IGNORE INTO HandOvers (HandOverKey, Received) VALUES (?, ?)"));
    bool writing = false; // a failure then is the spool's, not the file's read
    try {
        db::Statement keys(from, QStringLiteral("SELECT HandOverKey, Received FROM HandOvers"));
        for (bool row = keys.run(); row; row = keys.next()) {
            writing = true;
            key.run({keys.value(0), keys.value(1).isNull() ? QVariant(db::toIsoText(QDateTime::currentDateTime()))
                                                            : keys.value(1)});
            writing = false;
        }
    } catch (const db::EngineError& error) {
        if (writing || !error.damage())
            throw;
        qCWarning(lcQueue).noquote() << QStringLiteral("the keys of the hand-overs %1 received cannot all be read: %2")
                                            .arg(label, error.message());
    }
}

void CommitQueue::logUnreadable(const QString& label, qint64 row, qsizetype events) const
{
    qCWarning(lcQueue).noquote()
        << (events > 0 ? QStringLiteral("the spooled hand-over %1 of %2 cannot be read: its %3 events are lost")
                             .arg(row).arg(label).arg(events)
                       : QStringLiteral("the spooled hand-over %1 of %2 cannot be read, nor how many events it "
                                        "held: they are lost").arg(row).arg(label));
}

void CommitQueue::closeSpool()
{
    spooling_.reset();
}

void CommitQueue::forget()
{
    clear();
    spooling_.reset();
}

std::vector<CommitQueue::Held> CommitQueue::held() const
{
    std::vector<Held> rows;
    for (const Waiting& waiting : waiting_)
        rows.push_back({waiting.list.isEmpty() ? waiting.token : tokenOf(waiting, waiting.list), waiting.count,
                        waiting.list});
    return rows;
}

CommitQueue::TakenOver CommitQueue::spoolAgain(const std::vector<Held>& rows)
{
    TakenOver taken;
    const db::Connection& to = spoolConnection();
    db::Transaction transaction(to);
    const EventDatabase::WriteWatch watch(database_);
    SpoolInserts spool(to);
    std::deque<Waiting> added;
    for (const Held& row : rows) {
        if (!row.token.isEmpty() && spool.known(row.token))
            continue;
        const auto [list, readable] = taken.take(row.list.isEmpty() ? std::nullopt : std::optional(row.list), row.count);
        if (readable == 0)
            continue;
        added.push_back({spool.add(row.token, list, readable), readable, {}, row.token});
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
    if (spooling_->opens() != opens) {
        connection.execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
        // A transaction's pages stay in memory until its commit, so one that
        // finds the file written over meanwhile is rolled back without a
        // page of it in the file (see EventDatabase::WriteWatch).
        connection.execute(QStringLiteral("PRAGMA cache_spill = OFF"));
    }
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

void CommitQueue::handOver(HandOver handOver, Intake::Done done, std::optional<Intake::Deadline> deadline)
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
    intake_.run([this] { follow(); }, [this, given] { take(spool(*given)); },
                [this, bytes, files, done = std::move(done)](const std::optional<Error>& error) {
                    inCalls_ -= bytes;
                    filesWaiting_ -= files;
                    done(error);
                    // what reading it took, and a list not held, go back to the system
                    memory::giveBackFreedSoon();
                }, std::move(deadline));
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
        if (const QString token = reader.tokenOf(i); !token.isEmpty())
            done.run({token});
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
