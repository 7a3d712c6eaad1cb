#include "BWDB/ResultPages.h"

#include "platform/base/Error.h"
#include "platform/base/Memory.h"
#include "platform/db/BackgroundFileWriter.h"
#include "platform/db/RecordsetFile.h"
#include "platform/db/Statement.h"

#include <QList>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

namespace tracelet::bwdb {

namespace {

// The bytes of a text's length before it: one for each seven bits.
qint64 lengthBytes(qint64 length)
{
    qint64 bytes = 1;
    for (qint64 rest = length >> 7; rest > 0; rest >>= 7)
        ++bytes;
    return bytes;
}

// A value's share of a bus message: a number, a truth value, or a text's
// length (one byte for each seven bits) before its UTF-8 bytes.
qint64 valueBytes(const db::Column& column, qsizetype row)
{
    switch (column.type()) {
    case db::FieldType::Integer:
    case db::FieldType::Double:
        return 8;
    case db::FieldType::Boolean:
        return 4;
    case db::FieldType::Text:
    case db::FieldType::DateTime:
        break;
    }
    const qint64 length = column.utf8(row).size();
    return length + lengthBytes(length);
}

constexpr qint64 kNullBytes = 4; // the row's number in the column's NULL list

qint64 columnBytes(const db::Column& column, qsizetype first, qsizetype count)
{
    qint64 bytes = 0;
    for (qsizetype row = first; row < first + count; ++row)
        bytes += valueBytes(column, row) + (column.isNull(row) ? kNullBytes : 0);
    return bytes;
}

qint64 rowBytes(const db::Recordset& recordset, qsizetype row)
{
    qint64 bytes = 0;
    for (int c = 0; c < recordset.fieldCount(); ++c)
        bytes += columnBytes(recordset.column(c), row, 1);
    return bytes;
}

// Results dropped unread that asking for their rows still tells apart.
constexpr qsizetype kDroppedUnreadRemembered = 16;

qint64 fileBytes(const UniqueFd& file)
{
    struct stat status {};
    return file.isValid() && ::fstat(file.get(), &status) == 0 ? qint64(status.st_size) : 0;
}

// What a page weighs on the bus before its rows.
qint64 headerBytes(const QList<db::Field>& fields)
{
    qint64 bytes = 64;
    for (const db::Field& field : fields)
        bytes += 40 + field.name.toUtf8().size();
    return bytes;
}

constexpr qint64 kNumberAsTextBytes = 24;
constexpr qint64 kStoredDateBytes = 23; // yyyy-MM-ddTHH:mm:ss.zzz

// About what a row weighs on the bus with these fields, before it is kept:
// a number or a date given as text is counted at its longest form.
qint64 rowBytes(const std::vector<db::Statement::Value>& values, const QList<db::Field>& fields)
{
    using Kind = db::Statement::Value::Kind;
    qint64 bytes = 0;
    for (int c = 0; c < fields.size(); ++c) {
        const db::Statement::Value& value = values[size_t(c)];
        if (value.kind == Kind::Null) {
            bytes += 8 + kNullBytes; // as a number: a computed column may turn out to hold numbers
            continue;
        }
        switch (fields[c].type) {
        case db::FieldType::Integer:
        case db::FieldType::Double:
            bytes += 8;
            break;
        case db::FieldType::Boolean:
            bytes += 4;
            break;
        case db::FieldType::Text:
        case db::FieldType::DateTime: {
            qint64 length = value.bytes.size();
            if (value.kind != Kind::Text && value.kind != Kind::Blob)
                length = kNumberAsTextBytes;
            else if (fields[c].type == db::FieldType::DateTime)
                length = std::max(length, kStoredDateBytes);
            bytes += length + lengthBytes(length);
            break;
        }
        }
    }
    return bytes;
}

// The process's results read page by page, all on one thread.
QList<ResultPages*>& allResultPages()
{
    static QList<ResultPages*> all;
    return all;
}

} // namespace

// A result being read page by page: its own connection in one read
// transaction, its statement, and the rows of each page still to read.
struct ResultPages::HeldRead {
    db::Connection connection;
    db::Statement statement;
    QList<db::Field> fields;
    std::deque<qsizetype> pageRows;
    bool reading = false;
    // Whose first page was kept while counting: the statement is run again,
    // past that page, only when a further page is read from it.
    QVariantList values;
    qsizetype rowsToPass = -1;

    HeldRead(const QString& filePath, const QString& sql)
        : connection(filePath, db::Connection::Mode::ReadOnly), statement(begun(connection), sql)
    {
    }
    ~HeldRead()
    {
        statement.reset();
        try {
            connection.execute(QStringLiteral("ROLLBACK"));
        } catch (const Error&) {
            // Closing the connection ends the read all the same.
        }
    }
    static const db::Connection& begun(const db::Connection& connection)
    {
        connection.execute(QStringLiteral("BEGIN"));
        return connection;
    }
    db::Recordset nextPage()
    {
        reading = true;
        const auto notReading = qScopeGuard([this] { reading = false; });
        if (rowsToPass >= 0) {
            for (bool row = statement.run(values); row && rowsToPass > 0; --rowsToPass)
                statement.next();
            rowsToPass = -1;
        }
        db::Recordset page = statement.readRows(fields, pageRows.front());
        pageRows.pop_front();
        return page;
    }
};

bool ResultPages::Kept::done() const
{
    return ready.empty() && (held ? held->pageRows.empty() : pageStarts.size() < 2);
}

ResultPages::ResultPages(qint64 pageBytes, UnreadAnswers& unread)
    : pageBytes_(pageBytes), unread_(unread)
{
    if (allResultPages().isEmpty())
        db::Connection::setWhenLocked([] {
            bool gaveUp = false;
            for (ResultPages* pages : allResultPages())
                gaveUp = pages->giveUpHeldReads() || gaveUp;
            return gaveUp;
        });
    allResultPages().append(this);
    idle_.setSingleShot(true);
    idle_.setInterval(kIdleMs);
    QObject::connect(&idle_, &QTimer::timeout, [this] { giveUpHeldReads(); });
}

ResultPages::~ResultPages()
{
    allResultPages().removeOne(this);
    if (kept_.empty())
        return;
    for (const Kept& kept : kept_)
        unread_.remove(kept.unreadTicket);
    kept_.clear();
    memory::giveBackFreedSoon();
}

qint64 ResultPages::wireBytes(const db::Recordset& recordset, qsizetype first, qsizetype count)
{
    first = std::clamp<qsizetype>(first, 0, recordset.recordCount());
    count = std::clamp<qsizetype>(count, 0, recordset.recordCount() - first);
    qint64 bytes = headerBytes(recordset.fields());
    for (int c = 0; c < recordset.fieldCount(); ++c)
        bytes += columnBytes(recordset.column(c), first, count);
    return bytes;
}

const db::Recordset& ResultPages::checkedWhole(const db::Recordset& recordset)
{
    const qint64 bytes = wireBytes(recordset, 0, recordset.recordCount());
    if (bytes > kWholeAnswerBytes)
        throw Error(QStringLiteral("ResultTooLarge"),
                    QStringLiteral("the answer of %1 rows (about %2 MiB) is too large for one bus message; "
                                   "fetch it in pages")
                        .arg(recordset.recordCount())
                        .arg(bytes >> 20));
    return recordset;
}

QList<qsizetype> ResultPages::pageStarts(const db::Recordset& result) const
{
    const qint64 header = wireBytes(result, 0, 0);
    QList<qsizetype> starts = {0};
    qint64 bytes = header;
    for (qsizetype row = 0; row < result.recordCount(); ++row) {
        const qint64 size = rowBytes(result, row);
        if (bytes + size > pageBytes_ && row > starts.last()) {
            starts.append(row);
            bytes = header;
        }
        bytes += size;
    }
    starts.append(result.recordCount());
    return starts;
}

ResultPages::Page ResultPages::first(db::Recordset result)
{
    QList<qsizetype> starts = pageStarts(result);
    Page page;
    page.totalRows = qint32(result.recordCount());
    page.pageCount = qint32(starts.size() - 1);
    page.rows = result.rowsOf(starts.at(0), starts.at(1));
    if (page.pageCount <= 1)
        return page;

    starts.removeFirst();
    const qint64 bytes = wireBytes(result, 0, result.recordCount());
    page.resultId = keep(Kept{0, std::move(result), std::move(starts), bytes, {}, {}, {}});
    return page;
}

ResultPages::Page ResultPages::first(const db::Connection& reader, const db::Query& query)
{
    // Most answers fit in one page: read on the shared connection as they come.
    db::Statement statement(reader, query.sql);
    statement.run(query.values);
    const QList<db::Field> declared = statement.declaredFields();
    qint64 bytes = headerBytes(declared);
    qsizetype rows = 0;
    Page page;
    page.rows = statement.readWhile([&](const std::vector<db::Statement::Value>& values) {
        const qint64 size = rowBytes(values, declared);
        if (rows > 0 && bytes + size > pageBytes_)
            return false;
        bytes += size;
        ++rows;
        return true;
    });
    page.totalRows = qint32(rows);
    if (!statement.hasRow())
        return page;
    statement.reset();

    // A larger one is counted, then read page by page, in one read transaction.
    QList<bool> computed;
    auto held = std::make_shared<HeldRead>(reader.filePath(), query.sql);
    held->fields = held->statement.declaredFields(&computed);
    // While counting, the first page is kept and the others go into a memory
    // file, each written on a thread of its own while the next is read: a
    // client that takes the rest at once (restInFile) then gets it without a
    // second reading. A column typed by its first value may be typed late,
    // so such an answer is read again instead.
    const bool typed = !computed.contains(true);
    std::optional<db::BackgroundFileWriter> file;
    if (typed)
        file.emplace(held->fields);
    // Each page's columns are made as large as the page before.
    const auto emptyColumns = [&](const std::vector<db::Column>& before) {
        std::vector<db::Column> columns;
        for (size_t c = 0; c < size_t(held->fields.size()); ++c) {
            columns.emplace_back(held->fields[qsizetype(c)].type);
            if (c < before.size())
                columns.back().reserve(before[c].size(), before[c].textBytes(0, before[c].size()));
        }
        return columns;
    };
    std::vector<db::Column> firstRows = emptyColumns({});
    std::vector<db::Column> filed = emptyColumns({});
    const auto fileRows = [&] {
        if (file && held->pageRows.size() > 1) {
            std::vector<db::Column> next = emptyColumns(filed);
            file->append(db::Recordset(held->fields, std::exchange(filed, std::move(next))));
        }
    };
    const qint64 header = headerBytes(held->fields);
    bytes = header;
    rows = 0;
    qint64 total = 0;
    qsizetype count = 0;
    std::vector<db::Statement::Value> values;
    for (bool row = held->statement.run(query.values); row; row = held->statement.next()) {
        held->statement.fetchRow(values);
        for (int c = 0; c < computed.size(); ++c)
            if (computed[c] && values[size_t(c)].kind != db::Statement::Value::Kind::Null) {
                held->fields[c].type = values[size_t(c)].fieldType(); // the first value decides, as in a whole answer
                computed[c] = false;
            }
        const qint64 size = rowBytes(values, held->fields);
        if (rows > 0 && bytes + size > pageBytes_) {
            held->pageRows.push_back(rows);
            fileRows();
            total += bytes;
            bytes = header;
            rows = 0;
        }
        if (typed)
            db::Statement::appendRow(held->pageRows.empty() ? firstRows : filed, values);
        bytes += size;
        ++rows;
        ++count;
    }
    held->pageRows.push_back(rows);
    fileRows();
    total += bytes;

    page.totalRows = qint32(count);
    page.pageCount = qint32(held->pageRows.size());
    if (typed) {
        page.rows = db::Recordset(held->fields, std::move(firstRows));
        held->values = query.values;
        held->rowsToPass = held->pageRows.front();
        held->pageRows.pop_front();
    } else {
        held->statement.run(query.values);
        page.rows = held->nextPage();
    }
    if (page.pageCount <= 1)
        return page;
    Kept kept{0, {}, {}, total, std::move(held), {}, {}};
    if (file)
        kept.restFile = file->release();
    page.resultId = keep(std::move(kept));
    watchIdle();
    return page;
}

quint32 ResultPages::keep(Kept kept)
{
    if (++lastId_ == 0) // 0 means "nothing follows"
        ++lastId_;
    const quint32 id = lastId_;
    kept.id = id;
    // Its rows (in memory once read whole) and its memory file.
    const qint64 held = kept.bytes + fileBytes(kept.restFile);
    kept_.push_back(std::move(kept));
    while (qsizetype(kept_.size()) > kKeptResults)
        drop(kept_.begin());
    const quint64 ticket = unread_.add(held, [this, id] { dropUnread(id); });
    kept_.back().unreadTicket = ticket; // still the newest: only older ones went
    return id;
}

qsizetype ResultPages::heldReads() const
{
    return std::count_if(kept_.begin(), kept_.end(), [](const Kept& k) { return k.held != nullptr; });
}

bool ResultPages::giveUpHeldReads()
{
    bool gaveUp = false;
    for (Kept& kept : kept_) {
        if (!kept.held || kept.held->reading)
            continue;
        while (!kept.held->pageRows.empty())
            kept.ready.push_back(kept.held->nextPage());
        kept.held.reset();
        gaveUp = true;
    }
    return gaveUp;
}

void ResultPages::watchIdle()
{
    if (heldReads() > 0)
        idle_.start();
    else
        idle_.stop();
}

std::deque<ResultPages::Kept>::iterator ResultPages::find(quint32 resultId)
{
    const auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.id == resultId; });
    if (it != kept_.end())
        return it;
    if (std::find(droppedUnread_.begin(), droppedUnread_.end(), resultId) != droppedUnread_.end())
        throw Error(QStringLiteral("ResultDropped"),
                    QStringLiteral("the rows of result %1 were dropped unread: the log store keeps at most %2 MiB of "
                                   "answers waiting to be read, for all its clients together, and this was the oldest; "
                                   "ask for the answer again")
                        .arg(resultId)
                        .arg(unread_.boundBytes() >> 20));
    throw Error(QStringLiteral("UnknownResult"),
                QStringLiteral("no rows of result %1 are waiting: it was fetched to its end or dropped for newer ones")
                    .arg(resultId));
}

db::Recordset ResultPages::takePage(Kept& kept)
{
    if (!kept.ready.empty()) {
        db::Recordset page = std::move(kept.ready.front());
        kept.ready.pop_front();
        return page;
    }
    if (kept.held)
        return kept.held->nextPage();
    const qsizetype first = kept.pageStarts.at(0);
    db::Recordset page = kept.result.rowsOf(first, kept.pageStarts.at(1) - first);
    kept.pageStarts.removeFirst();
    return page;
}

db::Recordset ResultPages::next(quint32 resultId)
{
    const auto it = find(resultId);
    it->restFile.reset(); // its pages go over the bus instead
    db::Recordset page = takePage(*it);
    if (it->done())
        drop(it);
    watchIdle();
    return page;
}

UniqueFd ResultPages::restInFile(quint32 resultId)
{
    const auto it = find(resultId);
    // The result goes whether or not its file could be made: its pages were taken.
    const auto dropped = qScopeGuard([&] {
        drop(it);
        watchIdle();
    });
    if (it->restFile.isValid())
        return std::move(it->restFile);
    const QList<db::Field> fields = !it->ready.empty() ? it->ready.front().fields()
                                  : it->held           ? it->held->fields
                                                       : it->result.fields();
    db::RecordsetFileWriter file(fields);
    while (!it->done())
        file.append(takePage(*it));
    return file.release();
}

void ResultPages::drop(std::deque<Kept>::iterator kept)
{
    unread_.remove(kept->unreadTicket);
    kept_.erase(kept);
    memory::giveBackFreedSoon();
}

void ResultPages::dropUnread(quint32 resultId)
{
    const auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.id == resultId; });
    if (it == kept_.end())
        return;
    droppedUnread_.push_back(resultId);
    if (qsizetype(droppedUnread_.size()) > kDroppedUnreadRemembered)
        droppedUnread_.pop_front();
    drop(it);
    watchIdle();
}

} // namespace tracelet::bwdb
