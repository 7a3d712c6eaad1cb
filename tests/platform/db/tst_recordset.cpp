#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSources.h"
#include "platform/db/ForeignFile.h"
#include "platform/db/RecordsetDBus.h"
#include "platform/db/Statement.h"
#include "platform/registry/Registry.h"
#include "tests/fixtures/TestBus.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QTemporaryDir>
#include <QTest>

#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

using namespace tracelet;
using namespace Qt::StringLiterals;
using db::FieldType;

namespace {

// Answers with whatever recordset it was given, so the bus form can be checked.
class Echo : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brackwell.Test.Echo")
public:
    db::Recordset sample;
public slots:
    tracelet::db::Recordset Get() { return sample; }
    int Count(const tracelet::db::Recordset& rs) { return int(rs.recordCount()); }
};

// A field as the bus carries it, for building a malformed recordset by hand.
struct WireField {
    QString name;
    int type = 0;
};

QDBusArgument& operator<<(QDBusArgument& arg, const WireField& f)
{
    arg.beginStructure();
    arg << f.name << f.type;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, WireField& f)
{
    arg.beginStructure();
    arg >> f.name >> f.type;
    arg.endStructure();
    return arg;
}

} // namespace

class TestRecordset : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { db::registerRecordsetType(); }

    void selectGivesTypedValuesAndRealNulls()
    {
        QTemporaryDir dir;
        db::Connection c(dir.filePath(QStringLiteral("t.db")));
        c.execute(QStringLiteral("CREATE TABLE T (Id INTEGER, Name TEXT COLLATE NOCASE, Flag BOOLEAN, "
                                 "Stamp DATETIME, Ratio REAL)"));
        c.execute(QStringLiteral("INSERT INTO T VALUES (?, ?, ?, ?, ?)"),
                  {7, QStringLiteral("it's \"quoted\""), true, QStringLiteral("2026-12-12T10:11:12.345"), 0.5});
        c.execute(QStringLiteral("INSERT INTO T (Id) VALUES (8)"));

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
        QVERIFY(!rs.value(1, u"Name").isValid());
        QVERIFY(!rs.value(1, u"Flag").isValid());
        QCOMPARE(rs.fieldIndex(u"nothing"), -1);
        QVERIFY_THROWS_EXCEPTION(Error, rs.value(0, u"nothing"));
        QCOMPARE(c.select(QStringLiteral("SELECT Id FROM T WHERE Name = ?"), {QStringLiteral("IT'S \"QUOTED\"")}).recordCount(), 1);
    }

    void datesTravelAsLocalIsoText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("written");
        const QDateTime moment(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
        QTest::newRow("stored form") << "2026-03-04T05:06:07.089" << moment << "2026-03-04T05:06:07.089";
        QTest::newRow("without milliseconds") << "2026-03-04T05:06:07" << QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))
                                              << "2026-03-04T05:06:07.000";
        QTest::newRow("not a date") << "2026-13-04T05:06:07.089" << QDateTime() << "";
        QTest::newRow("year 1") << "0001-01-01T00:00:00.000" << QDateTime(QDate(1, 1, 1), QTime(0, 0)) << "0001-01-01T00:00:00.000";
    }

    void datesTravelAsLocalIsoText()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, when);
        QFETCH(QString, written);
        QCOMPARE(db::fromIsoText(text), when);
        if (when.isValid())
            QCOMPARE(db::toIsoText(when), written);
    }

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
    // temporary space, the reason told in words of its own.
    void aForeignFileIsReadWithinBounds_data()
    {
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QString>("read"); // empty: only the table check
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");
        const QString endless = u"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "_s;
        const QStringList bulky{u"CREATE TABLE Events (EventID, Blob)"_s,
                                u"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 20000) "
                                "INSERT INTO Events SELECT n, randomblob(500) FROM r"_s};
        QTest::newRow("table") << bulky << u"SELECT COUNT(*) FROM Events"_s << QString() << QString();
        QTest::newRow("view") << QStringList{u"CREATE VIEW Events AS "_s + endless + u"SELECT n AS EventID FROM r"_s}
                              << QString() << u"NotATable"_s << u"Events is a view, not a table"_s;
        QTest::newRow("virtual table") << QStringList{u"CREATE VIRTUAL TABLE Events USING fts5(EventID)"_s} << QString()
                                       << u"NotATable"_s << u"Events is a virtual table, not a table"_s;
        QTest::newRow("index") << QStringList{u"CREATE TABLE Other (x)"_s, u"CREATE INDEX Events ON Other (x)"_s}
                               << QString() << u"NotATable"_s << u"Events is another kind of object, not a table"_s;
        QTest::newRow("missing") << QStringList{u"CREATE TABLE Other (x)"_s} << QString() << u"NotATable"_s
                                 << u"it has no table Events"_s;
        QTest::newRow("extension") << bulky << u"SELECT load_extension('/nowhere/none')"_s << u"Database"_s
                                   << u"not authorized"_s;
        QTest::newRow("endless work") << bulky << endless + u"SELECT COUNT(*) FROM r"_s << u"TooMuchWork"_s
                                      << u"reading it took far more work than a file of its size needs"_s;
        QTest::newRow("sorting too much") << bulky << u"SELECT Blob FROM Events ORDER BY Blob"_s << u"TooMuchSpace"_s
                                          << u"reading it needed more than 64 kB of temporary space"_s;
    }

    void aForeignFileIsReadWithinBounds()
    {
        QFETCH(QStringList, made);
        QFETCH(QString, read);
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
            const db::ForeignFile file(path, {.steps = 5'000'000, .tempBytes = 64 << 10});
            file.requireTables({u"Events"_s});
            if (!read.isEmpty())
                file.select(read);
            QVERIFY2(kind.isEmpty(), "read without a failure");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), kind);
            QVERIFY2(e.message().startsWith(told), qPrintable(e.message()));
        }
    }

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

    void crossesTheBusUnchanged()
    {
        testing::TestBus bus;
        Echo echo;
        const QList<db::Field> fields = {{"EventID", FieldType::Integer}, {"TimeStamps", FieldType::DateTime},
                                         {"ViewFlag", FieldType::Boolean}, {"Ratio", FieldType::Double},
                                         {"UserName", FieldType::Text}};
        echo.sample = db::Recordset(fields, {{1, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)), true, 1.5, QStringLiteral("bob")},
                                             {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
                                             {3, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 7)), false, -2.0, QString()},
                                             {4, QDateTime(), true, 0.0, QStringLiteral("Zoë \u20ac ").repeated(40)}});
        QDBusConnection server = QDBusConnection::connectToBus(bus.address(), QStringLiteral("echo-server"));
        QVERIFY(server.registerObject(QStringLiteral("/echo"), &echo, QDBusConnection::ExportAllSlots));

        // Both ends live on this thread: wait for the answers while serving.
        QDBusMessage get = QDBusMessage::createMethodCall(server.baseService(), QStringLiteral("/echo"),
                                                          QStringLiteral("com.brackwell.Test.Echo"), QStringLiteral("Get"));
        QDBusPendingCall pending = bus.connection().asyncCall(get);
        QTRY_VERIFY(pending.isFinished());
        QCOMPARE(pending.reply().type(), QDBusMessage::ReplyMessage);
        const auto received = qdbus_cast<db::Recordset>(pending.reply().arguments().at(0).value<QDBusArgument>());
        QCOMPARE(received, echo.sample);

        QDBusMessage count = QDBusMessage::createMethodCall(server.baseService(), QStringLiteral("/echo"),
                                                            QStringLiteral("com.brackwell.Test.Echo"), QStringLiteral("Count"));
        count << QVariant::fromValue(echo.sample);
        pending = bus.connection().asyncCall(count);
        QTRY_VERIFY(pending.isFinished());
        QCOMPARE(pending.reply().arguments().value(0).toInt(), 4);

        // A sender that states two thousand million rows and sends none.
        qDBusRegisterMetaType<WireField>();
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
        QCOMPARE(pending.reply().arguments().value(0).toInt(), 0);

        // Texts as an array of strings, as another sender may write them, and
        // packed lengths that run past their texts: the rows the texts hold.
        const auto sendTexts = [&](const QVariant& texts) {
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
        QCOMPARE(pending.reply().arguments().value(0).toInt(), 3);
        QDBusArgument packed;
        packed.beginStructure();
        packed << QByteArray("\x01\x01\x05", 3) << QByteArray("ab");
        packed.endStructure();
        pending = sendTexts(QVariant::fromValue(packed));
        QTRY_VERIFY(pending.isFinished());
        QCOMPARE(pending.reply().arguments().value(0).toInt(), 2);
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
        db::Connection::setWhenLocked([&] {
            ++asked;
            reading.reset();
            return true;
        });
        const auto noHook = qScopeGuard([] { db::Connection::setWhenLocked({}); });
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
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        writer.join();
        QCOMPARE(failure, QString());
        QVERIFY(asked > 0);
        QCOMPARE(here.scalar(QStringLiteral("SELECT SUM(n) FROM T")).toInt(), 5);
    }
};

QTEST_GUILESS_MAIN(TestRecordset)
#include "tst_recordset.moc"
