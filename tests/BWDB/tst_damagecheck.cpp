#include "BWDB/EventNumbers.h"
#include "BWDB/LogStore.h"
#include "common/EventPack.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "tests/BWDB/HeldElsewhere.h"
#include "tests/BWDB/DamagedPages.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace tracelet;
using namespace Qt::StringLiterals;
using testing::makeRecord;

namespace {

using Damage = std::function<void(const QString& path)>;

void overwrite(const QString& path, qint64 offset, qint64 length)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QByteArray garbage(length, '\0');
    for (qint64 i = 0; i < length; ++i)
        garbage[i] = char((i * 131 + 7) % 251);
    file.write(garbage);
}

// 300 events whose variables fill many pages, the i-th's value beginning "blob-<i in 4 digits>".
EventRecordList largeEvents()
{
    EventRecordList events;
    for (int i = 0; i < 300; ++i)
        events.append(makeRecord(QStringLiteral("App"), QStringLiteral("E"),
                                 {{QStringLiteral("blob"), QStringLiteral("blob-") + QString::number(i).rightJustified(4, u'0') + QString(500, u'x')}}));
    return events;
}

// A log store on `path`, started, with largeEvents() committed.
std::unique_ptr<bwdb::LogStore> storeWithLargeEvents(const QString& path)
{
    auto store = std::make_unique<bwdb::LogStore>(bwdb::EventDatabase(path));
    store->start();
    store->queue(largeEvents());
    store->engine().commitPass();
    return store;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestDamageCheck : public QObject {
    Q_OBJECT

private slots:
    void aDamagedDatabaseIsSetAsideAndAFreshOneTakesOver_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<bool>("thorough");
        QTest::addColumn<int>("spooled"); // waiting events read back from it; -1: whatever survived
        QTest::addColumn<bool>("inTurn");  // as the process starts: in turn with the hand-overs
        const Damage halved = [](const QString& p) { QVERIFY(QFile::resize(p, QFileInfo(p).size() / 2)); };
        const Damage pageOverwritten = [](const QString& p) { overwrite(p, QFileInfo(p).size() - 8 * 4096, 4096); };
        QTest::newRow("cut to nothing") << Damage([](const QString& p) { QVERIFY(QFile::resize(p, 0)); }) << false << 0
                                        << false;
        QTest::newRow("cut to half") << halved << false << -1 << false;
        QTest::newRow("cut to half, as the process starts") << halved << false << -1 << true;
        QTest::newRow("the schema overwritten") << Damage([](const QString& p) { overwrite(p, 100, 3996); }) << false << 0
                                                << false;
        QTest::newRow("a page overwritten, after a crash") << pageOverwritten << true << 1 << false;
        QTest::newRow("a page overwritten, after a crash, as the process starts") << pageOverwritten << true << 1 << true;
        QTest::newRow("a text file") << Damage([](const QString& p) {
            QFile file(p);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a database\n");
        }) << false << 0 << false;
        // The file removed while no log store ran still has the store's own
        // name for it: what waited in it is taken up.
        QTest::newRow("a folder") << Damage([](const QString& p) {
            QVERIFY(QFile::remove(p));
            QVERIFY(QDir().mkdir(p));
        }) << false << 1 << false;
    }

    // A damaged file is never written again: it lies beside the fresh
    // database as it was found, and the waiting events it still holds go on.
    void aDamagedDatabaseIsSetAsideAndAFreshOneTakesOver()
    {
        QFETCH(Damage, damage);
        QFETCH(bool, thorough);
        QFETCH(int, spooled);
        QFETCH(bool, inTurn);
        testing::failOnError([&] { setAsideAndTakenOver(damage, thorough, spooled, inTurn); });
    }

    // A log store killed in the middle of a transaction leaves the file with
    // its journal: the transaction is rolled back, and nothing is set aside.
    void aTransactionCutOffByAKillIsRolledBackNotSetAside()
    {
        testing::failOnError([&] { rolledBackNotSetAside(); });
    }

    void damageTheEngineReportsDuringARunSetsTheFileAside_data()
    {
        QTest::addColumn<int>("handOvers");       // waiting, of 2 events each
        QTest::addColumn<bool>("committedInPart"); // then a pass stops at the last event
        QTest::newRow("one hand-over waiting") << 1 << false;
        QTest::newRow("two hand-overs waiting, committed in part") << 2 << true;
    }

    // Pages overwritten while the store runs: the first statement that meets
    // them has the file checked, set aside as it was found and replaced by a
    // fresh one, into which the events still waiting go after those of the run
    // that still read. The fresh spool keeps exactly what waits, through a
    // pass that commits it in part.
    void damageTheEngineReportsDuringARunSetsTheFileAside()
    {
        QFETCH(int, handOvers);
        QFETCH(bool, committedInPart);
        testing::failOnError([&] { damageDuringARun(handOvers, committedInPart); });
    }

    // Pages damaged while no log store ran go unnoticed by a start after a
    // clean stop; the events committed into the file before a statement meets
    // them are carried over into the fresh database with their numbers, time
    // stamps, variables and names, ahead of the events still to come, which
    // are numbered on from them.
    void eventsCommittedBeforeTheDamageIsFoundReachTheFreshDatabase_data()
    {
        QTest::addColumn<QList<int>>("passes");  // the events each commit pass commits
        QTest::addColumn<QList<int>>("numbers"); // the number each pass starts at; 0: the next one
        QTest::newRow("two passes") << QList<int>{20, 14} << QList<int>{0, 0};
        QTest::newRow("one event") << QList<int>{1} << QList<int>{0};
        QTest::newRow("numbers with gaps") << QList<int>{20, 1, 14} << QList<int>{0, 331, 351};
        QTest::newRow("more than one batch") << QList<int>{501} << QList<int>{0}; // they are read 500 at a time
    }

    void eventsCommittedBeforeTheDamageIsFoundReachTheFreshDatabase()
    {
        QFETCH(QList<int>, passes);
        QFETCH(QList<int>, numbers);
        testing::failOnError([&] { committedBeforeTheDamage(passes, numbers); });
    }

    void aDatabaseAnotherProgramHoldsIsWaitedForAndKept_data()
    {
        QTest::addColumn<bool>("withEvents");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("thorough");
        QTest::newRow("let go during the engine's wait") << true << 1000 << false;
        QTest::newRow("held past the engine's wait, after a crash") << true << 11000 << true;
        QTest::newRow("a new file, still empty") << false << 1000 << false;
    }

    // Another program (a database browser, the sqlite3 shell) holds the event
    // database in a transaction as the log store starts: the start says which
    // file is held and waits for it, while the server goes on; the file and
    // its journal are never renamed, and once the other program lets go the
    // start takes up every event committed and waiting.
    void aDatabaseAnotherProgramHoldsIsWaitedForAndKept()
    {
        QFETCH(bool, withEvents);
        QFETCH(int, heldMs);
        QFETCH(bool, thorough);
        testing::failOnError([&] { heldAtTheStart(withEvents, heldMs, thorough); });
    }

    // The end comes while the start waits for a database another program
    // holds: the wait is given up at once, not waited out, and the start
    // fails having taken nothing up.
    void anEndDuringAStartThatWaitsForAHeldDatabaseGivesTheWaitUp()
    {
        testing::failOnError([&] {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));
            storeWithLargeEvents(path)->queue({makeRecord(QStringLiteral("App"), QStringLiteral("Waiting"))});
            testing::HeldElsewhere held(path);
            bwdb::LogStore store{bwdb::EventDatabase(path)};
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is held by another program")));
            std::optional<std::optional<Error>> outcome;
            store.startInTurn(false, [&](const std::optional<Error>& error) { outcome = error; });
            QTest::qWait(300); // the intake waits for the database
            QVERIFY(!outcome);

            QElapsedTimer ending;
            ending.start();
            store.end();
            QVERIFY2(ending.elapsed() < db::Connection::kBusyTimeoutMs / 2, // not waited out
                     qPrintable(QStringLiteral("the end waited %1 ms").arg(ending.elapsed())));
            QTRY_VERIFY(outcome.has_value());
            QVERIFY(outcome->has_value());
            QCOMPARE(store.queued().size(), 0);
        });
    }

    // A start that fails (its folder cannot be made) is tried again before
    // the next hand-over, which is taken once the folder can be made.
    void aFailedStartIsTriedAgainBeforeTheNextHandOver()
    {
        testing::failOnError([&] {
            QTemporaryDir dir;
            const QString blocking = dir.filePath(QStringLiteral("data"));
            QVERIFY(QFile(blocking).open(QIODevice::WriteOnly)); // a file where the folder should be
            bwdb::LogStore store{bwdb::EventDatabase(blocking + QStringLiteral("/BWTracelet2000.db"))};
            std::optional<std::optional<Error>> outcome;
            store.startInTurn(false, [&](const std::optional<Error>& error) { outcome = error; });
            QTRY_VERIFY(outcome.has_value());
            QVERIFY(outcome->has_value());

            QVERIFY(QFile::remove(blocking));
            std::optional<std::optional<Error>> answer;
            store.handOver(bwdb::HandOver(QStringLiteral("k"), eventpack::list({makeRecord()})),
                           [&](const std::optional<Error>& error) { answer = error; });
            QTRY_VERIFY(answer.has_value());
            QCOMPARE(answer->value_or(Error(QString(), QString())).message(), QString());
            store.engine().commitPass();
            QCOMPARE(store.database().open()->scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), 1);
        });
    }

    // A sound database is left as it is, checked through or not.
    void aSoundDatabaseIsKept()
    {
        testing::failOnError([&] {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));
            for (const bool thorough : {false, true}) {
                bwdb::LogStore store{bwdb::EventDatabase(path)};
                store.start(thorough);
                store.queue({makeRecord()});
                store.engine().commitPass();
            }
            QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}).size(), 0);
            QCOMPARE(db::Connection(path).scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), 2);
        });
    }

    // A page of one waiting hand-over's list written over in the live file:
    // the engine's report has the file set aside, and of what waited only
    // that hand-over's events are lost, each other row read on its own.
    void aDamagedSpoolRowLosesOnlyItsOwnEvents()
    {
        testing::failOnError([&] {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));
            bwdb::LogStore store{bwdb::EventDatabase(path), 0}; // the lists wait in the spool alone
            store.start();
            for (int row = 1; row <= 3; ++row) {
                EventRecordList records;
                for (int i = 0; i < 30; ++i)
                    records.append(makeRecord(QStringLiteral("App"), QStringLiteral("E"),
                                              {{QStringLiteral("n"), QStringLiteral("r%1-%2").arg(row).arg(i)},
                                               {QStringLiteral("pad"), QString(600, u'x')}}));
                store.queue(records);
            }
            QVERIFY(testing::overwritePageHolding(path, testing::packedText(QStringLiteral("r2-15"))));
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
                "^the event database '.*' is damaged \\(.*\\): it is set aside as '.*' and a fresh one is started "
                "with the 60 waiting events.*; 30 waiting events could not be read back from it$"),
                QRegularExpression::DotMatchesEverythingOption));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read: its 30 events are lost")));
            QVERIFY_THROWS_EXCEPTION(Error, store.database().open()->select(QStringLiteral("SELECT Record FROM CommitQueue")));
            QCoreApplication::sendPostedEvents(&store, QEvent::MetaCall); // the check the report asked for
            store.intake().finish();
            QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("BWTracelet2000.db.damaged-*")}).size(), 1);
            QCOMPARE(store.queued().size(), 60);
            store.engine().commitPass();
            QStringList committed;
            for (const QVariantList& row : db::Connection(path).select(QStringLiteral(
                     "SELECT VariableValue FROM EventVariables WHERE VariableName = 'n'")).rows())
                committed.append(row.value(0).toString().section(u'-', 0, 0));
            committed.removeDuplicates();
            committed.sort();
            QCOMPARE(committed, (QStringList{QStringLiteral("r1"), QStringLiteral("r3")}));
        });
    }

    void aFileWhoseTablesCannotBeTheStoresIsSetAside_data()
    {
        QTest::addColumn<QString>("change"); // what another program made of the tables
        QTest::addColumn<QString>("why");
        QTest::newRow("the spool's index over another table")
            << u"DROP INDEX CommitQueueTokens; CREATE INDEX CommitQueueTokens ON Contact (ContactName)"_s
            << u"its index CommitQueueTokens is not the log store's"_s;
        QTest::newRow("the spool's index over a part of it")
            << u"DROP INDEX CommitQueueTokens; CREATE INDEX CommitQueueTokens ON CommitQueue (Seq, Events, Token) "
               "WHERE Events > 100"_s
            << u"its index CommitQueueTokens is not the log store's"_s;
        QTest::newRow("committed tokens without their time")
            << u"DROP TABLE CommittedHandOvers; CREATE TABLE CommittedHandOvers (Token TEXT PRIMARY KEY)"_s
            << u"its table CommittedHandOvers has no column committed"_s;
    }

    // Another program remade tables or indexes of the store's in ways the
    // store cannot use: the file is set aside as a damaged one is, saying
    // why, what waited in it is taken over, and hand-overs go on.
    void aFileWhoseTablesCannotBeTheStoresIsSetAside()
    {
        QFETCH(QString, change);
        QFETCH(QString, why);
        testing::failOnError([&] {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));
            {
                bwdb::LogStore store{bwdb::EventDatabase(path)};
                store.start();
                store.queue({makeRecord(QStringLiteral("App"), QStringLiteral("Waiting"))});
            }
            {
                const db::Connection program(path);
                for (const QString& statement : change.split(u';'))
                    program.execute(statement.trimmed());
            }
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
                "^the event database '.*' is damaged \\(its tables cannot be made the log store's own: %1\\): it "
                "is set aside as '.*' and a fresh one is started with the 1 waiting events$")
                .arg(QRegularExpression::escape(why))));
            bwdb::LogStore store{bwdb::EventDatabase(path)};
            store.start();
            QVERIFY(store.queue({makeRecord(QStringLiteral("App"), QStringLiteral("After"))}));
            store.engine().commitPass();
            QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("BWTracelet2000.db.damaged-*")}).size(), 1);
            QCOMPARE(db::Connection(path).scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), 2);
        });
    }

private:
    void setAsideAndTakenOver(const Damage& damage, bool thorough, int spooled, bool inTurn)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));
        storeWithLargeEvents(path)->queue({makeRecord(QStringLiteral("App"), QStringLiteral("Waiting"))}); // stays in the spool
        damage(path);
        const QByteArray damaged = contentOf(path);

        bwdb::LogStore store{bwdb::EventDatabase(path)};
        if (inTurn) {
            std::optional<std::optional<Error>> outcome;
            store.startInTurn(thorough, [&](const std::optional<Error>& error) { outcome = error; });
            QTRY_VERIFY(outcome.has_value());
            QVERIFY(!*outcome);
        } else {
            store.start(thorough);
        }
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("BWTracelet2000.db.damaged-*")},
                                                             QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(contentOf(dir.filePath(aside.first())), damaged);
        QVERIFY(QFileInfo(path).isFile());
        if (spooled >= 0)
            QCOMPARE(store.queued().size(), spooled);
        const qsizetype waiting = store.queued().size();
        store.engine().commitPass();
        const db::Connection fresh(path, db::Connection::Mode::ReadOnly);
        QCOMPARE(fresh.scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toLongLong(), waiting);
        QCOMPARE(fresh.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    }

    // A log store killed in the middle of a transaction leaves the file with
    void rolledBackNotSetAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));
        const QString left = dir.filePath(QStringLiteral("left.db"));
        {
            bwdb::LogStore store{bwdb::EventDatabase(path)};
            store.start();
            store.queue({makeRecord()});
            store.engine().commitPass();
        }
        {
            // The files as a kill in the middle of a large transaction leaves them.
            const db::Connection writer(path);
            writer.execute(QStringLiteral("PRAGMA cache_size = 1")); // pages reach the file before the commit
            db::Transaction transaction(writer);
            for (int i = 0; i < 200; ++i)
                writer.execute(QStringLiteral("INSERT INTO CommitQueue (Record) VALUES (?)"), {QByteArray(4000, 'x')});
            QVERIFY(QFileInfo(path + QStringLiteral("-journal")).size() > 0);
            QVERIFY(QFile::copy(path, left));
            QVERIFY(QFile::copy(path + QStringLiteral("-journal"), left + QStringLiteral("-journal")));
        }
        for (const bool thorough : {false, true}) {
            bwdb::LogStore store{bwdb::EventDatabase(left)};
            store.start(thorough);
            QCOMPARE(store.queued().size(), 0);
        }
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}).size(), 0);
        QCOMPARE(db::Connection(left).scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), 1);
    }

    void damageDuringARun(int handOvers, bool committedInPart)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));
        const auto running = storeWithLargeEvents(path);
        bwdb::LogStore& store = *running;
        for (int h = 0; h < handOvers; ++h)
            store.queue({makeRecord(QStringLiteral("App"), QStringLiteral("Waiting"), {{QStringLiteral("n"), QStringLiteral("%1-0").arg(h)}}),
                         makeRecord(QStringLiteral("App"), QStringLiteral("Waiting"), {{QStringLiteral("n"), QStringLiteral("%1-1").arg(h)}})});
        const int waiting = 2 * handOvers;

        const qint64 pages = QFileInfo(path).size() / 4096;
        overwrite(path, pages / 4 * 4096, pages / 2 * 4096); // the middle half, where the events lie
        const QByteArray damaged = contentOf(path);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
            "^the event database '.*' is damaged \\(its check found: .*\\): it is set aside as '.*\\.damaged-.*' "
            "and a fresh one is started with the %1 waiting events; [0-9]+ events committed since the log store started "
            "are carried over into it( \\(some could not be read\\))?$").arg(waiting), QRegularExpression::DotMatchesEverythingOption));
        QVERIFY_THROWS_EXCEPTION(Error, store.database().open()->scalar(
            QStringLiteral("SELECT SUM(LENGTH(VariableValue)) FROM EventVariables")));
        QCoreApplication::sendPostedEvents(&store, QEvent::MetaCall); // the check the report asked for
        store.intake().finish(); // which takes its turn

        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("BWTracelet2000.db.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(store.queued().size(), waiting);
        if (committedInPart) {
            const QString last = QStringLiteral("%1-1").arg(handOvers - 1);
            const auto fresh = store.database().open();
            fresh->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON EventVariables WHEN NEW.VariableValue = "
                                          "'%1' BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(last));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("stays queued")));
            store.engine().commitPass();
            QCOMPARE(store.queued().size(), 1);
            // What a kill now would leave for the next start: exactly what waits.
            QCOMPARE(fresh->scalar(QStringLiteral("SELECT SUM(Events) FROM CommitQueue")).toInt(), 1);
            const EventRecordList spooled = eventpack::unpack(
                fresh->scalar(QStringLiteral("SELECT Record FROM CommitQueue")).toByteArray());
            QCOMPARE(spooled.size(), 1);
            QCOMPARE(spooled.first().Values.last(), last);
            fresh->execute(QStringLiteral("DROP TRIGGER refuse"));
        }
        store.engine().commitPass();
        QCOMPARE(contentOf(dir.filePath(aside.first())), damaged); // never written again
        const db::Connection fresh(path, db::Connection::Mode::ReadOnly);
        QCOMPARE(fresh.scalar(QStringLiteral("SELECT EventTypesString FROM Events e JOIN EventTypes t "
                                             "ON t.EventTypesID = e.EventTypesID ORDER BY EventID DESC")).toString(),
                 QStringLiteral("Waiting"));
        QCOMPARE(fresh.scalar(QStringLiteral("SELECT COUNT(*) FROM CommitQueue")).toInt(), 0);
        QCOMPARE(fresh.scalar(QStringLiteral("SELECT COUNT(*) FROM EventVariables WHERE VariableName = 'n'")).toInt(),
                 waiting);
        QCOMPARE(fresh.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    }

    void committedBeforeTheDamage(const QList<int>& passes, const QList<int>& numbers)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));
        storeWithLargeEvents(path); // numbered 1 to 300, and a clean stop
        const qsizetype olderRows = contentOf(path).indexOf("blob-0005"); // some of the older events' variables
        QVERIFY(olderRows > 0);
        overwrite(path, olderRows / 4096 * 4096, 3 * 4096);

        bwdb::LogStore store{bwdb::EventDatabase(path)};
        store.start();
        int logged = 0;
        auto log = [&](int count) {
            EventRecordList records;
            for (int i = 0; i < count; ++i)
                records.append(makeRecord(QStringLiteral("App"), QStringLiteral("E"), {{QStringLiteral("n"), QString::number(logged++)}}));
            store.queue(records);
            while (!store.queued().empty())
                store.engine().commitPass();
        };
        for (qsizetype p = 0; p < passes.size(); ++p) {
            if (numbers[p] != 0)
                bwdb::EventNumbers(*store.database().open()).setNext(numbers[p]);
            log(passes[p]);
        }
        const QString runEvents = QStringLiteral(
            "SELECT e.EventID, e.TimeStamps, e.Notified, v.VariableValue, a.ApplicationName, t.EventTypesString "
            "FROM Events e JOIN EventVariables v ON v.EventID = e.EventID AND v.VariableName = 'n' "
            "JOIN Application a ON a.ApplicationID = e.ApplicationID JOIN EventTypes t ON t.EventTypesID = e.EventTypesID "
            "WHERE e.EventID > 300 ORDER BY e.EventID");
        const QList<QVariantList> committed = store.database().open()->select(runEvents).rows();
        QCOMPARE(committed.size(), logged);

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
            "^the event database .* is set aside as .* and a fresh one is started with the 0 waiting events; "
            "%1 events committed since the log store started are carried over into it$").arg(logged),
            QRegularExpression::DotMatchesEverythingOption));
        QVERIFY_THROWS_EXCEPTION(Error, store.database().open()->scalar(
            QStringLiteral("SELECT SUM(LENGTH(VariableValue)) FROM EventVariables")));
        QCoreApplication::sendPostedEvents(&store, QEvent::MetaCall);
        store.intake().finish();
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("BWTracelet2000.db.damaged-*")}).size(), 1);
        log(10);

        const db::Connection fresh(path, db::Connection::Mode::ReadOnly);
        const QList<QVariantList> carried = fresh.select(runEvents).rows();
        QCOMPARE(carried.mid(0, committed.size()), committed);
        QCOMPARE(fresh.scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), logged);
        QCOMPARE(carried.size(), logged);
        QCOMPARE(carried.at(committed.size()).first().toInt(), committed.last().first().toInt() + 1);
        QCOMPARE(fresh.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    }

    void heldAtTheStart(bool withEvents, int heldMs, bool thorough)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("BWTracelet2000.db"));
        if (withEvents)
            storeWithLargeEvents(path)->queue({makeRecord(QStringLiteral("App"), QStringLiteral("Waiting"))});
        else
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        std::optional<testing::HeldElsewhere> held(std::in_place, path);
        if (!withEvents)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("is damaged \\(it is empty\\)")));

        bwdb::LogStore store{bwdb::EventDatabase(path)};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
            "^the event database '.*BWTracelet2000\\.db' is held by another program: the log store waits for it$")));
        std::optional<std::optional<Error>> outcome;
        store.startInTurn(thorough, [&](const std::optional<Error>& error) { outcome = error; });
        QTest::qWait(heldMs);
        QVERIFY(!outcome); // still waiting
        held.reset();
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 15000);
        QCOMPARE(outcome->value_or(Error(QString(), QString())).message(), QString());

        // An empty file is judged as at any start, once it can be.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}).size(), withEvents ? 0 : 1);
        QCOMPARE(store.queued().size(), withEvents ? 1 : 0);
        store.queue({makeRecord(QStringLiteral("App"), QStringLiteral("After"))});
        store.engine().commitPass();
        QCOMPARE(db::Connection(path).scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt(), withEvents ? 302 : 1);
    }
};

QTEST_GUILESS_MAIN(TestDamageCheck)
#include "tst_damagecheck.moc"
