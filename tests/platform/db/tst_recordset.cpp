/*
 * Checks the database layer end to end. It covers typed reads through Connection and ForeignFile,
 * ISO date text, the recordset file written by RecordsetFileWriter and read back by
 * RecordsetFileReader from a sealed memory file, the recordset's D-Bus form, and the hook a
 * connection calls when another thread finds the database locked. Helpers in the anonymous
 * namespace build the shared four-row sample, its answer file in two pages, memory files with
 * chosen seals, and byte-patched copies of that file for the refusal cases. Apart from the
 * recordset type registered once in initTestCase, each slot builds what it reads itself.
 */
#include "platform/base/Error.h"
#include "platform/base/UniqueFd.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSources.h"
#include "platform/db/ForeignFile.h"
#include "platform/db/RecordsetDBus.h"
#include "platform/db/RecordsetFile.h"
#include "platform/db/Statement.h"
#include "platform/registry/Registry.h"
#include "tests/fixtures/TestBus.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace tracelet;
using namespace Qt::StringLiterals;
using db::FieldType;

namespace {

// Answers with whatever recordset it was given, so the bus form can be checked.
class Echo : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackwell.Test.Echo")
public:
    // Set by the test before the object is exported; Get hands it back by value, so the reply
    // carries the recordset in its bus form.
    db::Recordset sample;
public slots:
    // Exported through ExportAllSlots, so a caller gets the recordset marshalled and can compare
    // what it decodes with the original.
    tracelet::db::Recordset Get() { return sample; }
    // Reports how many rows the receiving side decoded; the hand-built messages in
    // crossesTheBusUnchanged read this to see how many rows survived, e.g. 0 for a sender that
    // states max int rows and sends none.
    int Count(const tracelet::db::Recordset& rs) { return int(rs.recordCount()); }
};

// A field as the bus carries it, for building a malformed recordset by hand.
struct WireField {
    QString name;
    // A plain int filled from int(FieldType::...), so a message can be built without going through
    // the recordset's own marshalling.
    int type = 0;
};

// Writes a field as a structure of name, then type; the hand-built messages rely on this being the
// field form the receiver decodes.
QDBusArgument& operator<<(QDBusArgument& arg, const WireField& f)
{
    arg.beginStructure();
    arg << f.name << f.type;
    arg.endStructure();
    return arg;
}

// The reading counterpart, which qDBusRegisterMetaType requires even though the tests only send
// WireFields.
const QDBusArgument& operator>>(const QDBusArgument& arg, WireField& f)
{
    arg.beginStructure();
    arg >> f.name >> f.type;
    arg.endStructure();
    return arg;
}

// The sample's fields; also the header its answer file must report and the schema the refusal
// cases pass to appendedTo.
const QList<db::Field> kSampleFields = {{"EventID", FieldType::Integer}, {"TimeStamps", FieldType::DateTime},
                                        {"ViewFlag", FieldType::Boolean}, {"Ratio", FieldType::Double},
                                        {"UserName", FieldType::Text}};

// Every type, NULLs, empty and long texts beyond ASCII.
db::Recordset sample()
{
    // Four rows: a full one, one of NULLs in every column, one with an empty text, and one with an
    // invalid QDateTime and a long repeated text with non-ASCII characters; the two dates a
    // millisecond apart show that milliseconds survive.
    return db::Recordset(kSampleFields, {{1, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)), true, 1.5, QStringLiteral("bob")},
                                         {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
                                         {3, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 7)), false, -2.0, QString()},
                                         {4, QDateTime(), true, 0.0, QStringLiteral("Zoë \u20ac ").repeated(40)}});
}

// The bytes of a file from its start.
QByteArray contents(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    // Reads with pread from the growing offset, so the descriptor's own position is neither used
    // nor moved; the loop stops at end of file (0) or on an error (-1), keeping the bytes read so
    // far.
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, bytes.size())) > 0;)
        bytes.append(buffer, n);
    return bytes;
}

// No writes, no growth, no shrinking: without all three, a holder of the descriptor could change
// the file under a reader.
constexpr int kSealed = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK;

// A memory file holding `bytes`, with `seals` added.
int memoryFile(const QByteArray& bytes, int seals)
{
    // MFD_ALLOW_SEALING is needed for the F_ADD_SEALS below to succeed; MFD_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::memfd_create("test-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // A short write or a refused seal ends the run, since each case built on the file would then
    // test something else.
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size()
        || (seals && ::fcntl(fd, F_ADD_SEALS, seals) != 0))
        qFatal("cannot make a memory file: %s", std::strerror(errno));
    // The caller owns the descriptor and must close it.
    return fd;
}

// The sample's answer file as the writer makes it, in pages of two rows.
QByteArray sampleFile()
{
    const db::Recordset rows = sample();
    db::RecordsetFileWriter writer(rows.fields());
    // Two appends of two rows each give the file two pages, which the nextPage check and the patch
    // offsets depend on.
    writer.append(rows.rowsOf(0, 2));
    writer.append(rows.rowsOf(2, 2));
    // The bytes are read while the released descriptor is still alive within this expression.
    return contents(writer.release().get());
}

template <typename T>
QByteArray patched(QByteArray bytes, qsizetype at, T value)
{
    // Overwrites sizeof(T) bytes at `at` with the value's bytes in host order, keeping the length;
    // `bytes` is taken by value, so e.g. patched(file, 12, quint32(9)) changes only the copy, at
    // bytes 12 to 15.
    bytes.replace(at, sizeof value, reinterpret_cast<const char*>(&value), sizeof value);
    return bytes;
}

} // namespace

// Lets QFETCH carry a descriptor factory and the length and NULL vectors through QTest's data
// tables.
Q_DECLARE_METATYPE(std::function<int()>)
Q_DECLARE_METATYPE(std::vector<quint32>)
Q_DECLARE_METATYPE(std::vector<bool>)

class TestRecordset : public QObject {
    Q_OBJECT

private slots:
    // Done once for the whole run, before the bus slot marshals any recordset.
    void initTestCase() { db::registerRecordsetType(); }

    // Checks that select types each column from its declaration, gives missing values as invalid
    // QVariants, looks fields up by name regardless of case, and answers an unknown name with -1
    // from fieldIndex but an exception from value.
    void selectGivesTypedValuesAndRealNulls()
    {
        QTemporaryDir dir;
        db::Connection c(dir.filePath(QStringLiteral("t.db")));
        // Name has NOCASE collation so the last query can match in another case; Total, from a
        // window function, has no declared type yet is expected as Integer.
        c.execute(QStringLiteral("CREATE TABLE T (Id INTEGER, Name TEXT COLLATE NOCASE, Flag BOOLEAN, "
                                 "Stamp DATETIME, Ratio REAL)"));
        c.execute(QStringLiteral("INSERT INTO T VALUES (?, ?, ?, ?, ?)"),
                  {7, QStringLiteral("it's \"quoted\""), true, QStringLiteral("2026-12-12T10:11:12.345"), 0.5});
        c.execute(QStringLiteral("INSERT INTO T (Id) VALUES (8)"));

        // T.Id is expected as Id and Stamp by its alias, so field names come from the result
        // columns, not the table.
        const db::Recordset rs = c.select(QStringLiteral(
            "SELECT T.Id, Name, Flag, Stamp AS TimeStamps, Ratio, COUNT(*) OVER () AS Total FROM T ORDER BY Id"));
        const QList<db::Field> expected = {{"Id", FieldType::Integer}, {"Name", FieldType::Text},
                                           {"Flag", FieldType::Boolean}, {"TimeStamps", FieldType::DateTime},
                                           {"Ratio", FieldType::Double}, {"Total", FieldType::Integer}};
        QCOMPARE(rs.fields(), expected);
        QCOMPARE(rs.recordCount(), 2);
        QCOMPARE(rs.value(0, u"name").toString(), QStringLiteral("it's \"quoted\""));
        QCOMPARE(rs.value(0, u"FLAG").toBool(), true);
        QCOMPARE(rs.value(0, u"timestamps").toDateTime(), QDateTime(QDate(2026, 12, 12), QTime(10, 11, 12, 345)));
        // The second row set only Id, so Name and Flag must read as invalid QVariants, not empty
        // ones.
        QVERIFY(!rs.value(1, u"Name").isValid());
        QVERIFY(!rs.value(1, u"Flag").isValid());
        QCOMPARE(rs.fieldIndex(u"nothing"), -1);
        QVERIFY_THROWS_EXCEPTION(Error, rs.value(0, u"nothing"));
        // The upper-case parameter still finds the row through the column's NOCASE collation.
        QCOMPARE(c.select(QStringLiteral("SELECT Id FROM T WHERE Name = ?"), {QStringLiteral("IT'S \"QUOTED\"")}).recordCount(), 1);
    }

    // A value the engine holds as another type than its column's declared
    // one reads as the column's type.
    void valuesOfAnotherTypeTakeTheColumnsType_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("read");
        // Each row gives a declared type, an SQL literal and the expected value: a text in an
        // INTEGER column reads as 0, 3.5 rounds to 4, the blob reads as the text hi, 2 and 'True'
        // read as true, and a number in a DATETIME column reads as an invalid date.
        QTest::newRow("text as a number") << "INTEGER" << "'abc'" << QVariant(0LL);
        QTest::newRow("real as a number, rounded") << "INTEGER" << "3.5" << QVariant(4LL);
        QTest::newRow("number as a real") << "REAL" << "'x'" << QVariant(0.0);
        QTest::newRow("real as a real") << "REAL" << "2.25" << QVariant(2.25);
        QTest::newRow("blob as a text") << "TEXT" << "X'6869'" << QVariant(QStringLiteral("hi"));
        QTest::newRow("number as a truth value") << "BOOLEAN" << "2" << QVariant(true);
        QTest::newRow("text as a truth value") << "BOOLEAN" << "'True'" << QVariant(true);
        QTest::newRow("number as a date") << "DATETIME" << "5" << QVariant(QDateTime());
        QTest::newRow("NULL") << "TEXT" << "NULL" << QVariant();
    }

    void valuesOfAnotherTypeTakeTheColumnsType()
    {
        QFETCH(QString, declared);
        QFETCH(QString, stored);
        QFETCH(QVariant, read);
        QTemporaryDir dir;
        db::Connection c(dir.filePath(QStringLiteral("t.db")));
        c.execute(QStringLiteral("CREATE TABLE T (V %1)").arg(declared));
        c.execute(QStringLiteral("INSERT INTO T VALUES (%1)").arg(stored));
        // value(0, 0) takes the column by index, unlike the name lookups above.
        const QVariant value = c.select(QStringLiteral("SELECT V FROM T")).value(0, 0);
        // Validity is compared on its own because the NULL row's expected value is an invalid
        // QVariant, with nothing further to compare.
        QCOMPARE(value.isValid(), read.isValid());
        if (read.isValid())
            QCOMPARE(value, read);
    }

    // A column without a declared type is typed by its first value in the
    // read; a read in pieces reads every value as the whole read does,
    // wherever the pieces fall.
    void piecesOfAReadAreTypedAsTheWholeRead_data()
    {
        QTest::addColumn<QString>("values");
        QTest::addColumn<int>("rows"); // of a piece
        // `rows` is the piece size for selectInPieces, chosen so a later piece opens with a value
        // of another type than the read's first: after 'a', 'b' the whole read types V by 'a', so
        // 4242 must read the same way in the second piece.
        QTest::newRow("a later piece starts with a number") << "'a', 'b', 4242, 'c'" << 2;
        QTest::newRow("a later piece starts with a text") << "1, 2, 'x', 3" << 2;
        // The first piece holds only NULLs, so it has no value of its own to type the column by;
        // its later values must still agree with the whole read.
        QTest::newRow("a piece of NULLs, then a number") << "NULL, NULL, 5, 'x', 'y', 6" << 2;
        QTest::newRow("pieces of one row") << "'a', 2.5, 3, 'd'" << 1;
    }

    void piecesOfAReadAreTypedAsTheWholeRead()
    {
        QFETCH(QString, values);
        QFETCH(int, rows);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"untyped.db"_s);
        {
            const db::Connection c(path);
            c.execute(u"CREATE TABLE T (Id INTEGER PRIMARY KEY, V)"_s);
            // Splitting on ", " and joining with "), (" makes one INSERT of several one-value
            // rows, so Id follows the list order.
            c.execute(u"INSERT INTO T (V) VALUES (%1)"_s.arg(values.split(u", "_s).join(u"), ("_s)));
        }
        const db::ForeignFile file(path);
        const QString read = u"SELECT V FROM T ORDER BY Id"_s;
        const db::Recordset whole = file.select(read);
        QVariantList inPieces;
        // The callback runs once per piece; values are collected in the order the pieces arrive.
        file.selectInPieces(read, rows, [&](const db::Recordset& piece) {
            for (qsizetype row = 0; row < piece.recordCount(); ++row)
                inPieces << piece.value(row, 0);
        });
        QCOMPARE(inPieces.size(), whole.recordCount());
        for (qsizetype row = 0; row < whole.recordCount(); ++row) {
            // Meta types are compared first so that a value with the right content but the wrong
            // type still fails.
            QCOMPARE(inPieces[row].metaType(), whole.value(row, 0).metaType());
            QCOMPARE(inPieces[row], whole.value(row, 0));
        }
    }

    void datesTravelAsLocalIsoText_data()
    {
        // ISO text without a zone, read as local time; writing always gives milliseconds, so a
        // text without them comes back ending .000, and month 13 gives an invalid QDateTime, which
        // is not written back.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("written");
        const QDateTime moment(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
        QTest::newRow("stored form") << "2026-03-04T05:06:07.089" << moment << "2026-03-04T05:06:07.089";
        QTest::newRow("without milliseconds") << "2026-03-04T05:06:07" << QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))
                                              << "2026-03-04T05:06:07.000";
        QTest::newRow("not a date") << "2026-13-04T05:06:07.089" << QDateTime() << "";
        // Year 1 checks that the year keeps four digits at the low end.
        QTest::newRow("year 1") << "0001-01-01T00:00:00.000" << QDateTime(QDate(1, 1, 1), QTime(0, 0)) << "0001-01-01T00:00:00.000";
    }

    void datesTravelAsLocalIsoText()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, when);
        QFETCH(QString, written);
        QCOMPARE(db::fromIsoText(text), when);
        // The empty `written` of the invalid row is never used.
        if (when.isValid())
            QCOMPARE(db::toIsoText(when), written);
    }

    // Errors from SQL must have kind Database and a message naming what failed, Missing here;
    // opening a nonexistent file in ReadOnly mode must throw from the constructor.
    void failuresNameTheStatement()
    {
        QTemporaryDir dir;
        db::Connection c(dir.filePath(QStringLiteral("t.db")));
        try {
            c.execute(QStringLiteral("SELECT * FROM Missing"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), QStringLiteral("Database"));
            QVERIFY(e.message().contains(QStringLiteral("Missing")));
        }
        QVERIFY_THROWS_EXCEPTION(Error, db::Connection(dir.filePath(QStringLiteral("none.db")), db::Connection::Mode::ReadOnly));
    }

    // A file from elsewhere is read only from plain tables, on a connection
    // that loads no extension, each read stopped at its bound of work or of
    // temporary space, the reason told in words of its own. Without bounds of
    // its own a file gets bounds that grow with its size from a floor: a
    // small file may still take a few million steps, and a large one may be
    // read whole in any order.
    void aForeignFileIsReadWithinBounds_data()
    {
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QString>("read"); // empty: only the table check
        QTest::addColumn<bool>("ownBounds"); // the file's own, or small ones
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");
        const QString endless = u"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "_s;
        // Twenty thousand rows of 500 random bytes, about 10 MB, so that sorting them needs far
        // more than a 64 kB temporary-space bound.
        const QStringList bulky{u"CREATE TABLE Events (EventID, Blob)"_s,
                                u"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 20000) "
                                "INSERT INTO Events SELECT n, randomblob(500) FROM r"_s}; // 10 MB
        const QStringList small{u"CREATE TABLE Events (EventID)"_s};                    // 8 kB
        // 16 steps a number: 16 and 48 million steps.
        const auto counting = [](int numbers) {
            return u"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT %1) SELECT COUNT(*) FROM r"_s.arg(numbers);
        };
        // The same message for a given bound and for one grown from the file's size; only its
        // start is compared.
        const QString tooMuchWork = u"reading it took far more work than a file of its size needs"_s;
        // Empty kind and told mean the read must succeed.
        QTest::newRow("table") << bulky << u"SELECT COUNT(*) FROM Events"_s << false << QString() << QString();
        // A view, a virtual table, an index and a missing name must all be refused by
        // requireTables with kind NotATable, so the view's endless query never runs.
        QTest::newRow("view") << QStringList{u"CREATE VIEW Events AS "_s + endless + u"SELECT n AS EventID FROM r"_s}
                              << QString() << false << u"NotATable"_s << u"Events is a view, not a table"_s;
        QTest::newRow("virtual table") << QStringList{u"CREATE VIRTUAL TABLE Events USING fts5(EventID)"_s} << QString()
                                       << false << u"NotATable"_s << u"Events is a virtual table, not a table"_s;
        QTest::newRow("index") << QStringList{u"CREATE TABLE Other (x)"_s, u"CREATE INDEX Events ON Other (x)"_s}
                               << QString() << false << u"NotATable"_s << u"Events is another kind of object, not a table"_s;
        QTest::newRow("missing") << QStringList{u"CREATE TABLE Other (x)"_s} << QString() << false << u"NotATable"_s
                                 << u"it has no table Events"_s;
        // The extension call is refused by the connection itself and surfaces as a plain Database
        // error, not as a bound.
        QTest::newRow("extension") << bulky << u"SELECT load_extension('/nowhere/none')"_s << false << u"Database"_s
                                   << u"not authorized"_s;
        QTest::newRow("endless work") << bulky << endless + u"SELECT COUNT(*) FROM r"_s << false << u"TooMuchWork"_s
                                      << tooMuchWork;
        QTest::newRow("sorting too much") << bulky << u"SELECT Blob FROM Events ORDER BY Blob"_s << false
                                          << u"TooMuchSpace"_s << u"reading it needed more than 64 kB of temporary space"_s;
        // Without Limits the bounds grow from a floor with the file's size: 1 million numbers (16
        // million steps) fit the small file, 3 million (48 million) do not, yet the same 48
        // million fit the 10 MB file, which may also sort all of itself; endless work still stops.
        QTest::newRow("a small file, work within the floor") << small << counting(1'000'000) << true << QString() << QString();
        QTest::newRow("a small file, work beyond the floor") << small << counting(3'000'000) << true << u"TooMuchWork"_s
                                                             << tooMuchWork;
        QTest::newRow("a large file, the same work") << bulky << counting(3'000'000) << true << QString() << QString();
        QTest::newRow("a large file, all of it sorted") << bulky << u"SELECT EventID, Blob FROM Events ORDER BY Blob"_s
                                                        << true << QString() << QString();
        QTest::newRow("a large file, endless work") << bulky << endless + u"SELECT COUNT(*) FROM r"_s << true
                                                  << u"TooMuchWork"_s << tooMuchWork;
    }

    void aForeignFileIsReadWithinBounds()
    {
        QFETCH(QStringList, made);
        QFETCH(QString, read);
        QFETCH(bool, ownBounds);
        QFETCH(QString, kind);
        QFETCH(QString, told);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"foreign.db"_s);
        {
            const db::Connection c(path);
            for (const QString& sql : made)
                c.execute(sql);
        }
        try {
            // The second limit, 64 << 10 = 65536 bytes, is the 64 kB that the sorting row's
            // message names.
            const auto file = ownBounds ? std::make_unique<db::ForeignFile>(path)
                                        : std::make_unique<db::ForeignFile>(path, db::ForeignFile::Limits{5'000'000, 64 << 10});
            // Checked before any read, so an object that is not a plain table is refused without
            // running anything from it.
            file->requireTables({u"Events"_s});
            if (!read.isEmpty())
                file->select(read);
            // Reached only when nothing threw, which the data allows only for rows with an empty
            // kind.
            QVERIFY2(kind.isEmpty(), "read without a failure");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), kind);
            // Only the start of the message is fixed; the full message is printed on failure.
            QVERIFY2(e.message().startsWith(told), qPrintable(e.message()));
        }
    }

    // With XDG_CONFIG_HOME pointed at an empty directory, checks that a missing name gives nullopt
    // from lookup and DataSourceNotFound from require, that names match regardless of case, and
    // that a CurrentUser entry wins over a LocalMachine one.
    void dataSourcesResolveThroughTheRegistry()
    {
        QTemporaryDir dir;
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        QCOMPARE(db::datasources::lookup(QStringLiteral("LogErrorDSN")), std::nullopt);
        try {
            db::datasources::require(QStringLiteral("LogErrorDSN"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), QStringLiteral("DataSourceNotFound"));
            QVERIFY(e.message().contains(QStringLiteral("data source not found")));
        }
        registry::write(registry::Hive::LocalMachine, QStringLiteral("SOFTWARE\\ODBC\\ODBC.INI\\LogErrorDSN"),
                        QStringLiteral("DBQ"), QStringLiteral("/system.db"));
        QCOMPARE(db::datasources::require(QStringLiteral("logerrordsn")), QStringLiteral("/system.db"));
        registry::write(registry::Hive::CurrentUser, QStringLiteral("Software\\ODBC\\ODBC.INI\\LogErrorDSN"),
                        QStringLiteral("DBQ"), QStringLiteral("/user.db"));
        QCOMPARE(db::datasources::require(QStringLiteral("LogErrorDSN")), QStringLiteral("/user.db"));
    }

    // Texts taken in one piece end up as the column keeps them one by one: a
    // date in another ISO form in its stored form, a NULL without text.
    void textsTakenAtOnceKeepTheColumnsForm_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::vector<quint32>>("lengths");
        QTest::addColumn<std::vector<bool>>("isNull");
        // lengths are byte lengths laid end to end in `text`, and isNull marks rows: in the first
        // row abc takes 3 bytes, the NULL 0, and dé 3, since é takes two bytes in UTF-8.
        QTest::newRow("texts and a NULL") << FieldType::Text << QByteArray("abcdé") << std::vector<quint32>{3, 0, 3}
                                          << std::vector<bool>{false, true, false};
        QTest::newRow("stored dates") << FieldType::DateTime << QByteArray("2026-03-04T05:06:07.0892026-03-04T05:06:07.090")
                                      << std::vector<quint32>{23, 23} << std::vector<bool>{false, false};
        // 19 bytes without milliseconds, then 23 with them; both must end up as appendUtf8 gives
        // them one by one.
        QTest::newRow("a date in another form") << FieldType::DateTime << QByteArray("2026-03-04T05:06:072026-03-04T05:06:07.090")
                                                << std::vector<quint32>{19, 23} << std::vector<bool>{false, false};
        // The NULL row still owns 3 bytes of text, which must be skipped rather than kept.
        QTest::newRow("a NULL with text") << FieldType::Text << QByteArray("abcdef") << std::vector<quint32>{3, 3}
                                          << std::vector<bool>{false, true};
    }

    void textsTakenAtOnceKeepTheColumnsForm()
    {
        QFETCH(FieldType, type);
        QFETCH(QByteArray, text);
        QFETCH(std::vector<quint32>, lengths);
        QFETCH(std::vector<bool>, isNull);
        db::Column atOnce(type);
        db::Column oneByOne(type);
        // Takes the whole buffer in one call, splitting it by `lengths`.
        atOnce.appendTexts(text, lengths, isNull);
        qsizetype at = 0;
        // `at` moves past every row's bytes, NULL rows included, matching how appendTexts must
        // skip a NULL's text.
        for (size_t r = 0; r < lengths.size(); at += lengths[r++])
            isNull[r] ? oneByOne.appendNull() : oneByOne.appendUtf8(text.sliced(at, lengths[r]));
        QCOMPARE(atOnce.size(), qsizetype(lengths.size()));
        QVERIFY(atOnce == oneByOne);
    }

    // An answer's pages in a memory file read back as they were written,
    // whole or page by page, after rows that came over the bus.
    void memoryFilesHoldTheAnswerUnchanged()
    {
        const db::Recordset rows = sample();
        // The writer's bytes are copied into a fresh sealed memory file, so the reader gets the
        // answer as another process would.
        const int fd = memoryFile(sampleFile(), kSealed);
        {
            // A second reader on the same descriptor below must start from the beginning again, so
            // reading must not depend on what an earlier reader did to it.
            db::RecordsetFileReader whole(fd);
            QCOMPARE(whole.fields(), kSampleFields);
            QCOMPARE(whole.rowCount(), 4);
            QCOMPARE(whole.appendedTo(db::Recordset(kSampleFields)), rows);
            QVERIFY(whole.atEnd());
        }
        db::RecordsetFileReader paged(fd);
        // nextPage gives the first page, the writer's first two rows; appendedTo then adds only
        // the rest onto a recordset already holding them.
        QCOMPARE(paged.nextPage(), rows.rowsOf(0, 2));
        QCOMPARE(paged.appendedTo(rows.rowsOf(0, 2)), rows);
        // A recordset whose fields differ from the file's is refused.
        QVERIFY_THROWS_EXCEPTION(Error, paged.appendedTo(db::Recordset({{"EventID", FieldType::Integer}})));
        ::close(fd);
    }

    // Once handed over, the file cannot be changed, grown, cut short or
    // unsealed by anyone holding it.
    void memoryFilesAreSealedAgainstChange()
    {
        db::RecordsetFileWriter writer(kSampleFields);
        writer.append(sample());
        const UniqueFd file = writer.release();
        const int fd = file.get();
        const QByteArray before = contents(fd);
        // Each attempt must fail: writing, shrinking to one byte, growing by a page, a shared
        // writable mapping and adding a further seal.
        QCOMPARE(::pwrite(fd, "x", 1, 0), -1);
        QCOMPARE(::ftruncate(fd, 1), -1);
        QCOMPARE(::ftruncate(fd, before.size() + 4096), -1);
        QCOMPARE(::mmap(nullptr, size_t(before.size()), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
        QCOMPARE(::fcntl(fd, F_ADD_SEALS, F_SEAL_FUTURE_WRITE), -1);
        // After the failed attempts the bytes are unchanged and still read back as the sample.
        QCOMPARE(contents(fd), before);
        QCOMPARE(db::RecordsetFileReader(fd).appendedTo(db::Recordset(kSampleFields)), sample());
    }

    // A descriptor that could change while it is read, or whose contents are
    // not what they say, is refused before any of it is used.
    void untrustworthyMemoryFilesAreRefused_data()
    {
        // Each row gives a factory rather than a descriptor, so the file is made only when its row
        // runs and the slot can close it afterwards.
        QTest::addColumn<std::function<int()>>("descriptor");
        const QByteArray file = sampleFile();
        // Where the sample's file keeps its parts: the header of five fields
        // (EventID, TimeStamps, ViewFlag, Ratio, UserName), then the first page.
        const qsizetype page = 8 + 4 + 5 * 8 + 7 + 10 + 8 + 5 + 8;
        const qsizetype rows = page + 8;
        const qsizetype idNulls = rows + 4 + 5 * 8;
        const qsizetype nameTexts = rows + 4 + 4 * 8;
        const auto sealed = [](const QByteArray& bytes, int seals = kSealed) {
            return std::function<int()>([bytes, seals] { return memoryFile(bytes, seals); });
        };
        // Unsealed, sealed against writing only, or lacking only the shrink seal: in each the file
        // could still change while it is read.
        QTest::newRow("unsealed") << sealed(file, 0);
        QTest::newRow("sealed against writing only") << sealed(file, F_SEAL_WRITE);
        QTest::newRow("may still be cut short") << sealed(file, F_SEAL_WRITE | F_SEAL_GROW);
        // -1 stands for a closed descriptor, and the slot skips closing it.
        QTest::newRow("closed descriptor") << std::function<int()>([] { return -1; });
        QTest::newRow("a pipe") << std::function<int()>([] {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                qFatal("no pipe");
            ::close(ends[1]);
            return ends[0];
        });
        QTest::newRow("a file on disk") << std::function<int()>([] { return ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC); });
        QTest::newRow("no answer file") << sealed(QByteArray("not an answer").repeated(10));
        // Three bytes short of the full file.
        QTest::newRow("cut short") << sealed(file.left(file.size() - 3));
        // Each patch writes a value the file cannot honestly hold: field type 9, a page of 2^40
        // bytes, a million rows for a page of two, texts of 2^30 bytes, or one NULL placed at row
        // 7 or at row 2, the first past the page's rows 0 and 1.
        QTest::newRow("unknown field type") << sealed(patched(file, 12, quint32(9)));
        QTest::newRow("page longer than the file") << sealed(patched(file, page, quint64(1) << 40));
        QTest::newRow("more rows than values") << sealed(patched(file, rows, quint32(1000000)));
        QTest::newRow("texts longer than the page") << sealed(patched(file, nameTexts, quint64(1) << 30));
        QTest::newRow("a NULL beyond the rows") << sealed(patched(patched(file, idNulls, quint32(1)), idNulls + 4, quint32(7)));
        QTest::newRow("a NULL just past the rows") << sealed(patched(patched(file, idNulls, quint32(1)), idNulls + 4, quint32(2)));
    }

    void untrustworthyMemoryFilesAreRefused()
    {
        QFETCH(std::function<int()>, descriptor);
        // Every row must fail with InvalidArgument; another kind of error or a successful read
        // fails the test.
        const int fd = descriptor();
        try {
            db::RecordsetFileReader(fd).appendedTo(db::Recordset(kSampleFields));
            QFAIL("the file was read");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), QStringLiteral("InvalidArgument"));
        }
        if (fd >= 0)
            ::close(fd);
    }

    void crossesTheBusUnchanged()
    {
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        Echo echo;
        echo.sample = sample();
        // A second connection to the same test bus, named so it can be dropped at the end, serves
        // Echo while bus.connection() calls it.
        QDBusConnection server = QDBusConnection::connectToBus(bus.address(), QStringLiteral("echo-server"));
        QVERIFY(server.registerObject(QStringLiteral("/echo"), &echo, QDBusConnection::ExportAllSlots));

        // Both ends live on this thread: wait for the answers while serving.
        QDBusMessage get = QDBusMessage::createMethodCall(server.baseService(), QStringLiteral("/echo"),
                                                          QStringLiteral("com.brackwell.Test.Echo"), QStringLiteral("Get"));
        QDBusPendingCall pending = bus.connection().asyncCall(get);
        // QTRY_VERIFY keeps the event loop running until the reply arrives or its timeout passes.
        QTRY_VERIFY(pending.isFinished());
        QCOMPARE(pending.reply().type(), QDBusMessage::ReplyMessage);
        // The reply's argument arrives as a QDBusArgument, so qdbus_cast decodes it through the
        // recordset's own demarshalling.
        const auto received = qdbus_cast<db::Recordset>(pending.reply().arguments().at(0).value<QDBusArgument>());
        QCOMPARE(received, echo.sample);

        QDBusMessage count = QDBusMessage::createMethodCall(server.baseService(), QStringLiteral("/echo"),
                                                            QStringLiteral("com.brackwell.Test.Echo"), QStringLiteral("Count"));
        // Sent the other way, the sample reaches Count as a Recordset and its four rows are
        // counted.
        count << QVariant::fromValue(echo.sample);
        pending = bus.connection().asyncCall(count);
        QTRY_VERIFY(pending.isFinished());
        QCOMPARE(pending.reply().arguments().value(0).toInt(), 4);

        // A sender that states two thousand million rows and sends none.
        qDBusRegisterMetaType<WireField>();
        // Built by hand as fields, one variant of values per column, one int list per column, then
        // the stated row count: an empty integer column here claims max int rows.
        QDBusArgument lying;
        lying.beginStructure();
        lying << QList<WireField>{{QStringLiteral("EventID"), int(FieldType::Integer)}}
              << QList<QDBusVariant>{QDBusVariant(QVariant::fromValue(QList<qlonglong>{}))} << QList<QList<int>>{{}}
              << std::numeric_limits<int>::max();
        lying.endStructure();
        QDBusMessage malformed = QDBusMessage::createMethodCall(server.baseService(), QStringLiteral("/echo"),
                                                                QStringLiteral("com.brackwell.Test.Echo"), QStringLiteral("Count"));
        malformed << QVariant::fromValue(lying);
        pending = bus.connection().asyncCall(malformed);
        QTRY_VERIFY(pending.isFinished());
        // The receiver must decode this as no rows rather than trust the stated count.
        QCOMPARE(pending.reply().arguments().value(0).toInt(), 0);

        // Texts as an array of strings, as another sender may write them, and
        // packed lengths that run past their texts: the rows the texts hold.
        const auto sendTexts = [&](const QVariant& texts) {
            // Three integer rows and a stated count of three; only the text column's variant
            // differs between calls.
            QDBusArgument columns;
            columns.beginStructure();
            columns << QList<WireField>{{QStringLiteral("EventID"), int(FieldType::Integer)},
                                        {QStringLiteral("UserName"), int(FieldType::Text)}}
                    << QList<QDBusVariant>{QDBusVariant(QVariant::fromValue(QList<qlonglong>{1, 2, 3})), QDBusVariant(texts)}
                    << QList<QList<int>>{{}, {}} << 3;
            columns.endStructure();
            QDBusMessage message = QDBusMessage::createMethodCall(server.baseService(), QStringLiteral("/echo"),
                                                                  QStringLiteral("com.brackwell.Test.Echo"), QStringLiteral("Count"));
            message << QVariant::fromValue(columns);
            return bus.connection().asyncCall(message);
        };
        pending = sendTexts(QStringList{"a", "b", "c"});
        QTRY_VERIFY(pending.isFinished());
        // Plain strings give all three rows.
        QCOMPARE(pending.reply().arguments().value(0).toInt(), 3);
        QDBusArgument packed;
        packed.beginStructure();
        // Lengths 1, 1 and 5 over the texts ab: the first two rows take one byte each, and the
        // third asks for five where none are left, so two rows are kept.
        packed << QByteArray("\x01\x01\x05", 3) << QByteArray("ab");
        packed.endStructure();
        pending = sendTexts(QVariant::fromValue(packed));
        QTRY_VERIFY(pending.isFinished());
        QCOMPARE(pending.reply().arguments().value(0).toInt(), 2);
        // Drops the named server connection so it does not outlive the test bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("echo-server"));
    }

    // A statement of another thread that finds the database held by a long
    // read of this one has the read given up through this thread's event
    // loop, instead of waiting for it to end.
    void aWriterOnAnotherThreadHasALongReadGivenUp()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("locks.db"));
        const db::Connection here(path);
        here.execute(QStringLiteral("CREATE TABLE T (n INTEGER)"));
        here.execute(QStringLiteral("INSERT INTO T VALUES (1), (2)"));
        auto reading = std::make_unique<db::Statement>(here, QStringLiteral("SELECT n FROM T"));
        QVERIFY(reading->run()); // holds the database until it is read to its end or dropped
        int asked = 0;
        // The hook is process-wide; it drops `reading`, which ends the read holding the database,
        // and `asked` shows it ran.
        db::Connection::setWhenLocked([&] {
            ++asked;
            reading.reset();
            return true;
        });
        // Clears the hook on every way out of the slot, failures included, so later slots run
        // without it.
        const auto noHook = qScopeGuard([] { db::Connection::setWhenLocked({}); });
        // Written by the writer thread and polled here, hence atomic; `failure` is read only after
        // join.
        std::atomic<bool> done = false;
        QString failure;
        std::thread writer([&] {
            try {
                db::Connection(path).execute(QStringLiteral("UPDATE T SET n = n + 1"));
            } catch (const Error& e) {
                failure = e.message();
            }
            done = true;
        });
        while (!done) {
            // Delivering queued meta-calls is what lets the hook run on this thread; a plain sleep
            // would leave the writer waiting.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        writer.join();
        QCOMPARE(failure, QString());
        QVERIFY(asked > 0);
        // The rows 1 and 2 become 2 and 3, summing to 5, only if the update ran once the read was
        // given up.
        QCOMPARE(here.scalar(QStringLiteral("SELECT SUM(n) FROM T")).toInt(), 5);
    }
};

// Runs on a QCoreApplication, whose event loop the bus and lock slots depend on.
QTEST_GUILESS_MAIN(TestRecordset)
#include "tst_recordset.moc"
