#include "platform/base/Error.h"
#include "BWDB/CommitPass.h"
#include "BWDB/EventImport.h"
#include "BWDB/Logs.h"
#include "BWDB/Notifier.h"
#include "common/EventPack.h"
#include "common/PackedFile.h"
#include "tests/BWDB/HeldElsewhere.h"
#include "tests/BWDB/Records.h"

#include <QSignalSpy>
#include <QTest>

#include <QElapsedTimer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace tracelet;
using namespace Qt::StringLiterals;
using testing::makeRecord;
using testing::HeldElsewhere;
using testing::StoreFixture;

namespace {

// How long hand-overs of tens of MiB, or of hundreds of files, may take to be
// spooled behind a commit pass of as much: seconds, tens of them on a busy
// machine. A refusal is answered at once, so however long the wait, what it
// finds still tells a hand-over taken from one refused.
constexpr int kSpooledWithin = 60000;

// Hands `records` over through `member` of `logs`: waiting for it, or
// answered later through `answer` when one is given.
void handOver(bwdb::Logs& logs, const QString& member, const EventRecordList& records, const QString& key,
              bwdb::Logs::Answer answer)
{
    if (member == u"LogEvents") {
        answer ? logs.LogEvents(records, std::move(answer)) : logs.LogEvents(records);
    } else if (member == u"LogEventsOnce") {
        answer ? logs.LogEventsOnce(key, records, std::move(answer)) : logs.LogEventsOnce(key, records);
    } else if (member == u"LogEventsPacked") {
        answer ? logs.LogEventsPacked(key, eventpack::list(records), std::move(answer))
               : logs.LogEventsPacked(key, eventpack::list(records));
    } else {
        const int memoryFile = packedfile::create(eventpack::list(records));
        QVERIFY(memoryFile >= 0);
        answer ? logs.LogEventsPackedFile(key, memoryFile, std::move(answer)) : logs.LogEventsPackedFile(key, memoryFile);
        ::close(memoryFile);
    }
}

EventRecordList numbered(int first, int count)
{
    EventRecordList records;
    for (int i = first; i < first + count; ++i)
        records.append(makeRecord(u"App"_s, QString::number(i)));
    return records;
}

} // namespace

class TestCommitPass : public QObject {
    Q_OBJECT

private slots:
    void eventsAreStoredWithTheirNamesAndVariables()
    {
        StoreFixture f;
        EventRecord e = makeRecord(QStringLiteral("App"), QStringLiteral("Saved"),
                                   {{QStringLiteral("Operating System"), QStringLiteral("Linux ")},
                                    {QStringLiteral("strFile"), QStringLiteral("it's \"a\".txt")},
                                    {QString(), QString()}});
        e.Flag = true;
        f.commit({e});

        const db::Recordset rs = f.open()->select(QStringLiteral(
            R"(SELECT e.EventID, e.IconID, e.ClientMachine, e.ViewFlag, e.Notified, e.TimeStamps,
                      a.ApplicationName, p.ProjectName, g.EventGroupsString, t.EventTypesString,
                      t.EventTypesDescription, s.SeverityString, f.FunctionName, u.UserName
               FROM Events e JOIN Application a ON a.ApplicationID = e.ApplicationID
               JOIN Project p ON p.ProjectID = e.ProjectID JOIN EventGroups g ON g.EventGroupsID = e.EventGroupsID
               JOIN EventTypes t ON t.EventTypesID = e.EventTypesID JOIN Severity s ON s.SeverityID = e.SeverityID
               JOIN "Function" f ON f.FunctionID = e.FunctionID JOIN "User" u ON u.UserNameID = e.UserNameID)"));
        QCOMPARE(rs.recordCount(), 1);
        const QVariantList expected = {1, 7, QStringLiteral("PC1"), true, QStringLiteral("No")};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(rs.value(0, i), db::Recordset::convert(expected[i], rs.fields()[i].type));
        QVERIFY(rs.value(0, u"TimeStamps").toDateTime().secsTo(QDateTime::currentDateTime()) < 60);
        QCOMPARE(rs.row(0).mid(6), (QVariantList{QStringLiteral("App"), QStringLiteral("Proj"), QStringLiteral("Files"),
                                                 QStringLiteral("Saved"), QStringLiteral("A file was saved"),
                                                 QStringLiteral("Low"), QStringLiteral("cmdSave_Click"), QStringLiteral("alice")}));

        const db::Recordset vars = f.open()->select(
            QStringLiteral("SELECT VariableName, VariableValue FROM EventVariables WHERE EventID = 1 ORDER BY rowid"));
        QCOMPARE(vars.rows(), (QList<QVariantList>{{QStringLiteral("Operating System"), QStringLiteral("Linux ")},
                                                   {QStringLiteral("strFile"), QStringLiteral("it's \"a\".txt")},
                                                   {QStringLiteral("Not Defined"), QStringLiteral("Not Defined")}}));
        QCOMPARE(f.count(QStringLiteral("SELECT maximumval FROM MaxValue WHERE identifier = 'id'")), 2);
        QVERIFY(f.store.queued().empty());
    }

    // Categories, event types, severities and procedures belong to one
    // application and project; projects and users are found by name alone.
    void nameRowsAreSharedAndSeparatedAsTheyShouldBe()
    {
        StoreFixture f;
        EventRecord first = makeRecord(QStringLiteral("Alpha"));
        EventRecord second = makeRecord(QStringLiteral("Beta"));
        EventRecord third = makeRecord(QStringLiteral("ALPHA"));
        third.Comment = QStringLiteral("second comment");
        third.User = QStringLiteral("ALICE");
        f.commit({first, second, third});

        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Application")), 2);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Project")), 1);
        QCOMPARE(f.count(QStringLiteral(R"(SELECT COUNT(*) FROM "User")")), 1);
        for (const char* table : {"EventGroups", "EventTypes", "Severity", "\"Function\""})
            QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 2);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(DISTINCT EventTypesID) FROM Events WHERE ApplicationID = 1")), 1);
        QCOMPARE(f.open()->scalar(QStringLiteral("SELECT EventTypesDescription FROM EventTypes WHERE ApplicationID = 1")).toString(),
                 QStringLiteral("second comment"));
    }

    // Name ids are remembered from pass to pass, but not past another writer
    // removing name rows, nor past a description it set.
    void rememberedNameIdsFollowOtherWriters()
    {
        StoreFixture f;
        f.commit({makeRecord(QStringLiteral("App"), QStringLiteral("First"))});
        f.open()->execute(QStringLiteral("UPDATE EventTypes SET EventTypesDescription = 'changed'"));
        f.commit({makeRecord(QStringLiteral("App"), QStringLiteral("First"))});
        QCOMPARE(f.open()->scalar(QStringLiteral("SELECT EventTypesDescription FROM EventTypes")).toString(),
                 QStringLiteral("A file was saved"));

        f.open()->execute(QStringLiteral("DELETE FROM Application"));
        f.commit({makeRecord(QStringLiteral("App"), QStringLiteral("First"))});
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events JOIN Application USING (ApplicationID)")), 1);
    }

    void awkwardRecordsAreRepairedNotRefused_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<qint64>("storedIcon");
        QTest::addColumn<QStringList>("storedNames");
        QTest::addColumn<QStringList>("storedValues");
        QTest::newRow("icon with blanks") << " 12" << QStringList{""} << QStringList{""} << qint64(12) << QStringList{} << QStringList{};
        QTest::newRow("icon not a number") << "x" << QStringList{""} << QStringList{""} << qint64(0) << QStringList{} << QStringList{};
        QTest::newRow("no arrays at all") << "1" << QStringList{} << QStringList{} << qint64(1) << QStringList{} << QStringList{};
        QTest::newRow("more names") << "1" << QStringList{"", "a", "b"} << QStringList{"", "1"} << qint64(1)
                                    << QStringList{"a", "b"} << QStringList{"1", "Not Defined"};
        QTest::newRow("more values") << "1" << QStringList{"", "a"} << QStringList{"", "1", "2"} << qint64(1)
                                     << QStringList{"a", "Not Defined"} << QStringList{"1", "2"};
    }

    void awkwardRecordsAreRepairedNotRefused()
    {
        QFETCH(QString, icon);
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        StoreFixture f;
        EventRecord e = makeRecord();
        e.Icon = icon;
        e.Names = names;
        e.Values = values;
        f.commit({e});
        QVERIFY(f.store.queued().empty());
        QTEST(f.count(QStringLiteral("SELECT IconID FROM Events")), "storedIcon");
        const db::Recordset vars = f.open()->select(QStringLiteral("SELECT VariableName, VariableValue FROM EventVariables ORDER BY rowid"));
        QStringList storedNames, storedValues;
        for (const QVariantList& row : vars.rows()) {
            storedNames << row[0].toString();
            storedValues << row[1].toString();
        }
        QTEST(storedNames, "storedNames");
        QTEST(storedValues, "storedValues");
    }

    void theRingReplacesTheEventOfATakenNumber()
    {
        StoreFixture f;
        f.commit({makeRecord(QStringLiteral("App"), QStringLiteral("Old"), {{QStringLiteral("x"), QStringLiteral("1")}}),
                  makeRecord(QStringLiteral("App"), QStringLiteral("Kept"))});
        f.open()->execute(QStringLiteral("UPDATE MaxValue SET maximumval = 1"));
        f.commit({makeRecord(QStringLiteral("App"), QStringLiteral("New"))});

        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), 2);
        QCOMPARE(f.open()->scalar(QStringLiteral(
                     "SELECT EventTypesString FROM Events JOIN EventTypes USING (EventTypesID) WHERE EventID = 1")).toString(),
                 QStringLiteral("New"));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM EventVariables WHERE EventID = 1")), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT maximumval FROM MaxValue")), 2);
    }

    void numberingGoesOnPast32767AndRebuildsAMissingRow()
    {
        StoreFixture f;
        f.open()->execute(QStringLiteral("UPDATE MaxValue SET maximumval = 32767"));
        f.commit({makeRecord(), makeRecord()});
        QCOMPARE(f.count(QStringLiteral("SELECT MAX(EventID) FROM Events")), 32768);

        f.open()->execute(QStringLiteral("DELETE FROM MaxValue"));
        f.commit({makeRecord()});
        QCOMPARE(f.count(QStringLiteral("SELECT MAX(EventID) FROM Events")), 32769);
        QCOMPARE(f.count(QStringLiteral("SELECT maximumval FROM MaxValue WHERE identifier = 'id'")), 32770);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), 3);
    }

    // The database refuses the third event: the two before it are committed,
    // it and the one behind it wait, in order, for a later pass.
    void arefusedEventStaysQueuedWithTheRest()
    {
        StoreFixture f;
        f.open()->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Events WHEN NEW.ClientMachine = 'bad' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        EventRecord bad = makeRecord(QStringLiteral("App"), QStringLiteral("Third"), {{QStringLiteral("v"), QStringLiteral("3")}});
        bad.ComputerName = QStringLiteral("bad");
        f.commit({makeRecord(QStringLiteral("App"), QStringLiteral("First")), makeRecord(QStringLiteral("App"), QStringLiteral("Second")),
                  bad, makeRecord(QStringLiteral("App"), QStringLiteral("Fourth"))});
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), 2);
        QCOMPARE(f.store.queued().size(), 2);
        QCOMPARE(f.store.queued().events().front().EventName, QStringLiteral("Third"));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM EventTypes WHERE EventTypesString = 'Third'")), 0);
        {
            bwdb::LogStore restarted{bwdb::EventDatabase(f.store.database().filePath())};
            restarted.start(); // the spool holds exactly what is still queued
            QCOMPARE(restarted.queued().size(), 2);
            QCOMPARE(restarted.queued().events().back().EventName, QStringLiteral("Fourth"));
        }

        f.open()->execute(QStringLiteral("DROP TRIGGER refuse"));
        f.store.engine().commitPass();
        QVERIFY(f.store.queued().empty());
        const db::Recordset order = f.open()->select(QStringLiteral(
            "SELECT EventTypesString FROM Events JOIN EventTypes USING (EventTypesID) ORDER BY EventID"));
        QCOMPARE(order.rows(), (QList<QVariantList>{{QStringLiteral("First")}, {QStringLiteral("Second")},
                                                    {QStringLiteral("Third")}, {QStringLiteral("Fourth")}}));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM EventVariables WHERE VariableValue = '3'")), 1);
    }

    // An event the database refuses pass after pass is set aside after the
    // third pass, with the reason and the whole record, and the events behind
    // it are committed; it does not come back after a restart.
    void anEventRefusedInThreePassesIsSetAsideAndTheQueueGoesOn()
    {
        StoreFixture f;
        f.open()->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Events WHEN NEW.ClientMachine = 'bad' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused by the rule'); END"));
        EventRecord bad = makeRecord(QStringLiteral("App"), QStringLiteral("Bad"), {{QStringLiteral("v"), QStringLiteral("1")}});
        bad.ComputerName = QStringLiteral("bad");
        f.commit({bad, makeRecord(QStringLiteral("App"), QStringLiteral("Behind"))});
        f.store.engine().commitPass();
        QCOMPARE(f.store.queued().size(), 2); // two refusals: still waiting at the head
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM RefusedEvents")), 0);

        f.store.engine().commitPass();
        QVERIFY(f.store.queued().empty());
        QCOMPARE(f.open()->scalar(QStringLiteral(
                     "SELECT EventTypesString FROM Events JOIN EventTypes USING (EventTypesID)")).toString(),
                 QStringLiteral("Behind"));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM CommitQueue")), 0);
        const db::Recordset refused = f.open()->select(QStringLiteral("SELECT Reason, Record FROM RefusedEvents"));
        QCOMPARE(refused.recordCount(), 1);
        QVERIFY(refused.value(0, 0).toString().contains(QStringLiteral("refused by the rule")));
        const EventRecordList kept = eventpack::unpack(eventpack::list({refused.value(0, 1).toByteArray()}));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.front().ComputerName, QStringLiteral("bad"));
        QCOMPARE(kept.front().Values, bad.Values);

        bwdb::LogStore restarted{bwdb::EventDatabase(f.store.database().filePath())};
        restarted.start();
        QVERIFY(restarted.queued().empty());
    }

    // What was handed over survives the process, whatever the form of the
    // hand-over: a new store on the same file takes the spooled events up and
    // commits each exactly once, in the order they were handed over, also
    // when they waited for the database (another program held it) and were
    // answered later.
    void handedOverEventsSurviveARestart_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<bool>("held");
        for (const char* member : {"LogEvents", "LogEventsOnce", "LogEventsPacked", "LogEventsPackedFile"})
            QTest::newRow(member) << QStringList{QString::fromLatin1(member)} << false;
        QTest::newRow("three hand-overs and LogEvents, the database held")
            << QStringList{u"LogEventsPacked"_s, u"LogEventsPackedFile"_s, u"LogEventsOnce"_s, u"LogEvents"_s} << true;
    }

    void handedOverEventsSurviveARestart()
    {
        QFETCH(QStringList, members);
        QFETCH(bool, held);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("BWTracelet2000.db"));
        QList<QVariantList> handedOver;
        {
            bwdb::LogStore first{bwdb::EventDatabase(file)};
            first.start();
            bwdb::Logs logs(first);
            std::optional<db::Connection> program;
            std::optional<db::Transaction> holding;
            if (held) {
                program.emplace(file);
                holding.emplace(*program);
            }
            QStringList answered;
            for (qsizetype i = 0; i < members.size(); ++i) {
                const QString& member = members[i];
                const EventRecordList records = {makeRecord(u"App"_s, member + u" A"_s), makeRecord(u"App"_s, member + u" B"_s)};
                handedOver << QVariantList{records[0].EventName} << QVariantList{records[1].EventName};
                bwdb::Logs::Answer answer;
                if (held)
                    answer = [&answered, member](const std::optional<Error>& error) {
                        answered.append(error ? error->message() : member);
                    };
                handOver(logs, member, records, u"key-%1"_s.arg(i), std::move(answer));
            }
            if (held) {
                QVERIFY(answered.isEmpty());
                holding.reset();
                QTRY_COMPARE(answered, members);
            }
            QCOMPARE(first.queued().size(), handedOver.size());
        }
        bwdb::LogStore second{bwdb::EventDatabase(file)};
        second.start();
        QCOMPARE(second.queued().size(), handedOver.size());
        QVERIFY(second.engine().commitTimerActive());
        second.engine().commitPass();
        second.engine().commitPass();
        const auto connection = second.database().open();
        QCOMPARE(connection->select(QStringLiteral("SELECT t.EventTypesString FROM Events e "
                                                   "JOIN EventTypes t ON t.EventTypesID = e.EventTypesID ORDER BY e.EventID")).rows(),
                 handedOver);
        QCOMPARE(connection->scalar(QStringLiteral("SELECT COUNT(*) FROM CommitQueue")).toInt(), 0);
    }

    // Compact hand-overs are read only when their events are looked at, yet
    // they keep their place among hand-overs of the other forms, and a
    // damaged one is refused before anything of it is spooled or queued.
    void handOversOfEveryFormKeepTheirOrder()
    {
        StoreFixture f;
        bwdb::Logs logs(f.store);
        auto events = [](std::initializer_list<const char*> names) {
            EventRecordList records;
            for (const char* name : names)
                records.append(makeRecord(QStringLiteral("App"), QLatin1String(name)));
            return records;
        };
        logs.LogEventsPacked(QStringLiteral("key-1"), eventpack::list(events({"A", "B"})));
        logs.LogEvents(events({"C"}));
        logs.LogEventsPacked(QStringLiteral("key-2"), eventpack::list(events({"D"})));
        QByteArray damaged = eventpack::list(events({"E"}));
        damaged.chop(1);
        QVERIFY_THROWS_EXCEPTION(Error, logs.LogEventsPacked(QStringLiteral("key-3"), damaged));
        QCOMPARE(f.store.queued().size(), 4);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM CommitQueue")), 3);

        QStringList queued;
        for (const EventRecord& event : f.store.queued().events())
            queued.append(event.EventName);
        QCOMPARE(queued, (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
        logs.LogEventsPacked(QStringLiteral("key-4"), eventpack::list(events({"F"})));
        f.store.engine().commitPass();
        QVERIFY(f.store.queued().empty());
        const db::Recordset order = f.open()->select(QStringLiteral(
            "SELECT EventTypesString FROM Events JOIN EventTypes USING (EventTypesID) ORDER BY EventID"));
        QCOMPARE(order.rows(), (QList<QVariantList>{{u"A"_s}, {u"B"_s}, {u"C"_s}, {u"D"_s}, {u"F"_s}}));
    }

    // A hand-over sent again under its key (its answer was lost) is
    // acknowledged without queuing its events twice, even after a restart.
    void aKeyedHandOverIsTakenOnce()
    {
        StoreFixture f;
        bwdb::Logs logs(f.store);
        logs.LogEventsOnce(QStringLiteral("key-1"), {makeRecord(QStringLiteral("App"), QStringLiteral("A"))});
        logs.LogEventsOnce(QStringLiteral("key-1"), {makeRecord(QStringLiteral("App"), QStringLiteral("A"))});
        QCOMPARE(f.store.queued().size(), 1);
        f.store.engine().commitPass();
        {
            bwdb::LogStore restarted{bwdb::EventDatabase(f.store.database().filePath())};
            restarted.start();
            bwdb::Logs(restarted).LogEventsOnce(QStringLiteral("key-1"), {makeRecord(QStringLiteral("App"), QStringLiteral("A"))});
            bwdb::Logs(restarted).LogEventsOnce(QStringLiteral("key-2"), {makeRecord(QStringLiteral("App"), QStringLiteral("B"))});
            QCOMPARE(restarted.queued().size(), 1);
            restarted.engine().commitPass();
        }
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), 2);
        QVERIFY_THROWS_EXCEPTION(Error, logs.LogEventsOnce(QString(), {makeRecord()}));
    }

    // A pass runs on the intake's thread: started while another program holds
    // the database, it waits there while the server's thread goes on (here
    // reading the log, and a notifier build that is held rather than waiting
    // for the database), and commits once the database is free; the held
    // build then runs.
    void aPassWaitsForTheDatabaseOffTheServersThread()
    {
        StoreFixture f;
        bwdb::Logs logs(f.store);
        f.store.queue({makeRecord(), makeRecord(u"Other"_qs)});
        const auto program = f.open();
        std::optional<db::Transaction> writing(std::in_place, *program);
        QSignalSpy passes(&f.store.engine(), &bwdb::CommitEngine::passCommitted);

        f.store.engine().startPass();
        QVERIFY(f.store.engine().passRunning());
        QCOMPARE(logs.GetApplicationName().recordCount(), 0);
        f.store.notifier().buildPass();
        QVERIFY(f.store.notifier().building()); // its turn comes after the pass
        QCOMPARE(f.store.notifier().status(), QString());
        writing.reset();
        QTRY_VERIFY(!f.store.engine().passRunning());
        QCOMPARE(passes.count(), 1);
        QCOMPARE(passes.first().first().toInt(), 2);
        QCOMPARE(logs.GetApplicationName().recordCount(), 2);
        QVERIFY(f.store.queued().empty());
        QTRY_COMPARE(f.store.notifier().status(), u"No Notifications"_qs);
        QVERIFY(!f.store.notifier().building());
    }

    // The end commits what waits while it has time and leaves the rest in
    // the spool; it never waits out a database another program holds. Work
    // not yet begun is answered "Ending", nothing of it done. Here a pass
    // under way waits for the database, with the events of a second pass
    // behind it and a hand-over behind that: held throughout, nothing is
    // committed; released during the end, the pass under way and the end's
    // own pass commit everything queued. The next store commits what is
    // left, and the sender hands its refused hand-over over again: every
    // event is committed once.
    void theEndCommitsWhatItCanAndSpoolsTheRest_data()
    {
        QTest::addColumn<bool>("released");
        QTest::addColumn<QString>("underWay"); // what waits for the database as the end comes
        QTest::newRow("the database held throughout") << false << u"pass"_s;
        QTest::newRow("released during the end") << true << u"pass"_s;
        QTest::newRow("a hand-over being spooled, held throughout") << false << u"spool"_s;
        QTest::newRow("an import, held throughout") << false << u"import"_s;
    }

    void theEndCommitsWhatItCanAndSpoolsTheRest()
    {
        QFETCH(bool, released);
        QFETCH(QString, underWay);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"BWTracelet2000.db"_s);
        const int queued = int(bwdb::CommitPass::kEventsPerPass) + 1;
        // Released: time enough to commit everything on a loaded machine, and
        // short enough that an end that waits it out fails this row before
        // QtTest's timeout ends the program.
        const std::chrono::milliseconds endTime = released ? std::chrono::minutes(2) : bwdb::LogStore::kEndCommitTime;
        std::optional<Error> refused;
        bool answered = false;
        {
            bwdb::LogStore store{bwdb::EventDatabase(file)};
            store.start();
            store.setEndCommitTime(endTime);
            store.queue(numbered(0, queued - 1));
            store.queue(numbered(queued - 1, 1)); // for a second pass
            std::optional<HeldElsewhere> held(std::in_place, file);
            bwdb::Logs logs(store);
            std::optional<Error> underWayAnswer;
            const auto underWayDone = [&](const std::optional<Error>& error) { underWayAnswer = error; };
            if (underWay == u"pass")
                store.engine().startPass();
            else if (underWay == u"spool")
                logs.LogEventsPacked(u"key-0"_s, eventpack::list(numbered(queued + 1, 1)), underWayDone);
            else
                store.inTurn([&store] {
                    bwdb::EventImport(store.database()).importEvents(testing::newEventNames(10), store.importStop());
                }, underWayDone);
            logs.LogEventsPacked(u"key-1"_s, eventpack::list(numbered(queued, 1)),
                                 [&](const std::optional<Error>& error) { answered = true; refused = error; });
            QTest::qWait(200); // the pass is under way
            std::thread letGo;
            if (released)
                letGo = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    held->letGo();
                });
            QElapsedTimer clock;
            clock.start();
            store.end();
            if (letGo.joinable())
                letGo.join();
            // Held, the end gives its wait up once its time is up, long before
            // the database's own wait would; released, it is over once
            // everything is committed, not when its time is up.
            if (released)
                QVERIFY2(clock.elapsed() < endTime.count(), "the end waited its time out");
            else
                QVERIFY2(clock.elapsed() < db::Connection::kBusyTimeoutMs / 2, "the end waited out the held database");
            held.reset();
            if (underWay != u"pass") {
                QVERIFY(underWayAnswer);
                QCOMPARE(underWayAnswer->kind(), QString::fromLatin1(bwdb::LogStore::kEnding));
            }
            QVERIFY(answered);
            QVERIFY(refused);
            QCOMPARE(refused->kind(), QString::fromLatin1(bwdb::LogStore::kEnding));
            QCOMPARE(store.queued().size(), released ? 0 : queued);
            QCOMPARE(db::Connection(file).scalar(u"SELECT COUNT(*) FROM Events"_s).toInt(), released ? queued : 0);
        }
        bwdb::LogStore next{bwdb::EventDatabase(file)};
        next.start();
        bwdb::Logs(next).LogEventsPacked(u"key-1"_s, eventpack::list(numbered(queued, 1)));
        next.engine().commitPass();
        QVERIFY(next.queued().empty());
        const db::Connection database(file);
        QCOMPARE(database.scalar(u"SELECT COUNT(*) FROM Events"_s).toInt(), queued + 1);
        QCOMPARE(database.scalar(u"SELECT COUNT(DISTINCT EventTypesID) FROM Events"_s).toInt(), queued + 1);
        QCOMPARE(database.scalar(u"SELECT COUNT(*) FROM CommitQueue"_s).toInt(), 0);
    }

    void handOversWaitWithinABound_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("events");   // of each call
        QTest::addColumn<int>("padChars"); // of each event
        QTest::addColumn<int>("busyFrom"); // the first call answered Busy at once; -1: none
        const int bound = int(bwdb::CommitQueue::kWaitingBytes);
        QTest::newRow("calls of 2/5 of the bound each") << u"LogEventsPacked"_s << 4 << 4 << bound / 20 << 2;
        QTest::newRow("a lone call above the bound") << u"LogEventsPacked"_s << 1 << 6 << bound / 11 << -1;
        const int files = bwdb::CommitQueue::waitingFilesBound();
        QTest::newRow("one file more than may wait") << u"LogEventsPackedFile"_s << files + 1 << 1 << 10 << files;
    }

    // Hand-overs wait to be spooled within bounds: those that carry their
    // events in the call within a bound of bytes, files within a bound of
    // their number. One more is refused at once as "Busy", nothing of it
    // taken, while a lone call of any size is always taken; the refused one,
    // handed over again once the others are spooled, is taken.
    void handOversWaitWithinABound()
    {
        QFETCH(QString, member);
        QFETCH(int, calls);
        QFETCH(int, events);
        QFETCH(int, padChars);
        QFETCH(int, busyFrom);
        StoreFixture f;
        bwdb::Logs logs(f.store);
        const EventRecordList records(events, makeRecord(u"App"_s, u"Large"_s, {{u"pad"_s, QString(padChars, u'x')}}));
        std::optional<HeldElsewhere> held(std::in_place, f.store.database().filePath());
        // Held by the answers too: one that comes after a failed check has
        // ended this function (the store still answers as it goes) finds them.
        struct Outcomes {
            QList<std::optional<Error>> answers;
            QList<bool> answered;
        };
        const auto outcomes =
            std::make_shared<Outcomes>(Outcomes{QList<std::optional<Error>>(calls), QList<bool>(calls, false)});
        const QList<std::optional<Error>>& answers = outcomes->answers;
        const QList<bool>& answered = outcomes->answered;
        const auto handOverNumber = [&](int i) {
            outcomes->answered[i] = false;
            handOver(logs, member, records, u"key-%1"_s.arg(i), [outcomes, i](const std::optional<Error>& error) {
                outcomes->answered[i] = true;
                outcomes->answers[i] = error;
            });
        };
        for (int i = 0; i < calls; ++i)
            handOverNumber(i);
        const int waiting = busyFrom < 0 ? calls : busyFrom;
        for (int i = 0; i < calls; ++i) {
            QCOMPARE(answered[i], i >= waiting);
            if (i >= waiting) {
                QVERIFY(answers[i]);
                QCOMPARE(answers[i]->kind(), QString::fromLatin1(bwdb::CommitQueue::kBusy));
            }
        }

        held.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!answered.contains(false), kSpooledWithin);
        for (int i = 0; i < waiting; ++i)
            QVERIFY(!answers[i]);
        // Queued, or committed by the commit timer's passes meanwhile: counted
        // on the intake's thread, where no pass can move events from the
        // queue into the file between the two reads.
        const auto taken = [&] {
            qint64 count = 0;
            f.store.intake().runNow([&] { count = f.store.queued().size() + f.count(u"SELECT COUNT(*) FROM Events"_s); });
            return count;
        };
        QCOMPARE(taken(), events * waiting);
        if (busyFrom < 0)
            return;
        handOverNumber(busyFrom); // handed over again, and taken
        QTRY_VERIFY_WITH_TIMEOUT(answered[busyFrom], kSpooledWithin);
        QVERIFY(!answers[busyFrom]);
        QCOMPARE(taken(), events * (waiting + 1));
    }

    void debugWindowCaptions()
    {
        StoreFixture f;
        bwdb::Logs logs(f.store);
        logs.SetDebug(false);
        QVERIFY(f.store.hasEngine());
        QVERIFY(f.store.engine().commitTimerActive());
        QVERIFY(!f.store.engine().captions().isVisible());
        QCOMPARE(bwdb::DebugCaptions::windowCaption(), QStringLiteral("DB Debug"));

        for (int i = 0; i < 150; ++i)
            logs.LogEvent({QStringLiteral("anything"), i});
        QVERIFY(f.store.engine().captions().isVisible());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), 0);
        QCOMPARE(f.store.eventInformation().size(), bwdb::LogStore::kKeptEventInformation);
        QCOMPARE(f.store.eventInformation().back().at(1).toInt(), 149);

        logs.SetDebug(true);
        QStringList counts; // each redraw's captions, as the pass's thread asks for it
        connect(&f.store.engine().captions(), &bwdb::DebugCaptions::redrawn, this,
                [&] { counts << f.store.engine().captions().caption(QStringLiteral("lblNumEvents")); },
                Qt::DirectConnection);
        f.commit({makeRecord(), makeRecord(), makeRecord()});
        QCOMPARE(counts, (QStringList{"Events in Queue:  2", "Events in Queue:  1", "Events in Queue:  0"}));
        const bwdb::DebugCaptions& captions = f.store.engine().captions();
        QVERIFY(captions.caption(QStringLiteral("lblCommit")).startsWith(QStringLiteral("Commit Time:  ")));
        QVERIFY(captions.caption(QStringLiteral("lblCommit")).endsWith(QStringLiteral(" ms")));
        QCOMPARE(captions.caption(QStringLiteral("lblTotal")), QStringLiteral("Total Events in DB:  "));
        QCOMPARE(captions.caption(QStringLiteral("Label13")), QStringLiteral("Label13"));
        bool isNumber = false;
        captions.caption(QStringLiteral("Label12")).toInt(&isNumber);
        QVERIFY(isNumber);
    }

    // LogEvent keeps its newest arrays within a byte budget as well as a count.
    void keptEventInformationIsBoundedByBytes()
    {
        StoreFixture f;
        bwdb::Logs logs(f.store);
        const qint64 budget = bwdb::LogStore::kKeptEventInformationBytes;
        const QString fiveMiB(5 * 1024 * 1024 / 2, u'x');
        for (int i = 0; i < 6; ++i)
            logs.LogEvent({fiveMiB, i});
        QCOMPARE(f.store.eventInformation().size(), 3u);
        QCOMPARE(f.store.eventInformation().front().at(1).toInt(), 3);
        QVERIFY(f.store.eventInformationBytes() <= budget);

        const QList<qint32> numbers(budget / sizeof(qint32) / 2, 7); // half the budget in one typed list
        logs.LogEvent({QVariant::fromValue(numbers), QStringLiteral("newest")});
        QCOMPARE(f.store.eventInformation().size(), 2u);
        QCOMPARE(f.store.eventInformation().back().at(1).toString(), QStringLiteral("newest"));
        QVERIFY(f.store.eventInformationBytes() > budget / 2);
        QVERIFY(f.store.eventInformationBytes() <= budget);

        logs.LogEvent({QString(budget / 2 + 1, u'y')}); // larger than the whole budget: nothing kept
        QCOMPARE(f.store.eventInformation().size(), 0u);
        QCOMPARE(f.store.eventInformationBytes(), 0);
    }

    void anEndRequestWaitsForTheQueueAndANewObjectCancelsIt()
    {
        StoreFixture f;
        bwdb::Logs logs(f.store);
        QSignalSpy finish(&f.store, &bwdb::LogStore::finishRequested);
        logs.LogEvents({makeRecord()});
        logs.SetFinished(true);
        f.store.engine().commitPass(); // commits, does not end
        QCOMPARE(finish.count(), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM Events")), 1);

        bwdb::Logs another(f.store); // a new client cancels the request
        f.store.engine().commitPass();
        QCOMPARE(finish.count(), 0);

        another.SetFinished(true);
        f.store.engine().commitPass();
        QCOMPARE(finish.count(), 1);
    }

    void idleTicksTouchNothingAndKeepTheAutoUnloadTimerBack()
    {
        StoreFixture f;
        QSignalSpy notifier(&f.store, &bwdb::LogStore::notifierWanted);
        f.store.engine().commitPass();
        QCOMPARE(notifier.count(), 0);
        QVERIFY(f.store.engine().autoUnloadActive());
        f.store.queue({});
        QVERIFY(f.store.engine().commitTimerActive());
        f.commit({makeRecord()});
        QCOMPARE(notifier.count(), 2); // pass start and end
    }

    void testfunction1AddsOneUntilItOverflows()
    {
        StoreFixture f;
        bwdb::Logs logs(f.store);
        qint16 out = 0;
        logs.testfunction1(5, out);
        QCOMPARE(out, qint16(6));
        out = 9;
        QVERIFY_THROWS_EXCEPTION(Error, logs.testfunction1(32767, out));
        QCOMPARE(out, qint16(9));
    }
};

QTEST_GUILESS_MAIN(TestCommitPass)
#include "tst_commitpass.moc"
