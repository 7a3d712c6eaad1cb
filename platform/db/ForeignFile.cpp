#include "platform/db/ForeignFile.h"

#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace tracelet::db {

namespace {

// How often the engine reports its work to the bound.
constexpr int kStepsPerReport = 1000;
// Reading every event of an event database takes under one step per byte
// of the file (65 steps an event where no index gives the time order), and
// sorting them without that index about as many bytes of temporary space as
// the file holds; the bounds leave a wide margin, and a small file gets what
// one of kSmallest would.
constexpr qint64 kStepsPerByte = 10;
constexpr qint64 kTempBytesPerByte = 8;
constexpr qint64 kSmallest = qint64(4) << 20;

Error notATable(const QString& table, const QString& what)
{
    return Error(QStringLiteral("NotATable"), QStringLiteral("%1 is %2, not a table").arg(table, what));
}

// What a schema entry makes, by the statement that made it (the engine
// builds the object from that text, whatever the entry's type says).
QString madeBy(const QString& sql)
{
    static const QRegularExpression table(QStringLiteral(R"(^\s*CREATE\s+TABLE\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression view(QStringLiteral(R"(^\s*CREATE\s+VIEW\b)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression virtualTable(QStringLiteral(R"(^\s*CREATE\s+VIRTUAL\s+TABLE\b)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (table.match(sql).hasMatch())
        return QStringLiteral("table");
    if (view.match(sql).hasMatch())
        return QStringLiteral("a view");
    if (virtualTable.match(sql).hasMatch())
        return QStringLiteral("a virtual table");
    return QStringLiteral("another kind of object");
}

} // namespace

ForeignFile::Limits ForeignFile::limitsFor(qint64 fileBytes)
{
    const qint64 size = std::max(fileBytes, kSmallest);
    return {size * kStepsPerByte, size * kTempBytesPerByte};
}

ForeignFile::ForeignFile(const QString& path)
    : ForeignFile(path, limitsFor(QFileInfo(path).size()))
{
}

ForeignFile::ForeignFile(const QString& path, Limits limits)
    : path_(path), limits_(limits), tempSpace_(limits.tempBytes)
{
    // One thread at a time reads the file, as with every connection of ours:
    // the engine need not lock around each call.
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                       tempSpace_.vfsName());
    if (opened != SQLITE_OK) {
        const QString message = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(opened));
        sqlite3_close(db_);
        throw Error(QStringLiteral("Database"), message);
    }
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_busy_timeout(db_, Connection::kBusyTimeoutMs);
    sqlite3_progress_handler(db_, kStepsPerReport, &ForeignFile::countWork, &work_);
}

ForeignFile::~ForeignFile() { sqlite3_close(db_); }

int ForeignFile::countWork(void* work)
{
    auto* w = static_cast<Work*>(work);
    w->done += kStepsPerReport;
    w->reached = w->done > w->limit;
    return w->reached ? 1 : 0;
}

void ForeignFile::requireTables(const QStringList& tables) const
{
    for (const QString& table : tables) {
        const Recordset entries =
            select(QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE"), {table});
        if (entries.isEmpty())
            throw Error(QStringLiteral("NotATable"), QStringLiteral("it has no table %1").arg(table));
        for (qsizetype row = 0; row < entries.recordCount(); ++row) {
            const QString made = madeBy(entries.value(row, 0).toString());
            if (made != QLatin1String("table"))
                throw notATable(table, made);
        }
    }
}

QSet<QString> ForeignFile::columnsOf(const QString& table) const
{
    const Recordset info = select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    QSet<QString> names;
    for (qsizetype row = 0; row < info.recordCount(); ++row)
        names.insert(info.value(row, 0).toString().toLower());
    return names;
}

Recordset ForeignFile::select(const QString& sql, const QVariantList& values) const
{
    work_ = {limits_.steps, 0, false};
    tempSpace_.reset();
    try {
        Statement statement(db_, sql);
        statement.run(values);
        return statement.readAll();
    } catch (const Error&) {
        fail();
    }
}

void ForeignFile::selectInPieces(const QString& sql, qsizetype rows, const std::function<void(Recordset)>& piece) const
{
    work_ = {limits_.steps, 0, false};
    tempSpace_.reset();
    std::optional<Statement> statement;
    const auto read = [&] {
        qsizetype taken = 0;
        try {
            if (!statement) {
                statement.emplace(db_, sql);
                statement->run();
            }
            return statement->readWhile([&](const std::vector<Statement::Value>&) { return taken++ < rows; });
        } catch (const Error&) {
            fail();
        }
    };
    for (Recordset next = read(); next.recordCount() > 0; next = read())
        piece(std::move(next));
}

void ForeignFile::fail() const
{
    if (work_.reached)
        throw Error(QStringLiteral("TooMuchWork"),
                    QStringLiteral("reading it took far more work than a file of its size needs, so it was stopped"));
    if (tempSpace_.reached())
        throw Error(QStringLiteral("TooMuchSpace"),
                    QStringLiteral("reading it needed more than %1 of temporary space, so it was stopped")
                        .arg(QLocale::c().formattedDataSize(tempSpace_.limit(), 0, QLocale::DataSizeTraditionalFormat)));
    throw Error(QStringLiteral("Database"), QString::fromUtf8(sqlite3_errmsg(db_)));
}

} // namespace tracelet::db
