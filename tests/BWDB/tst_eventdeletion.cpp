/*
 * Tests the deletion members of bwdb::Logs against a database whose row counts are known. Each
 * data row pairs an action with the event numbers expected to remain and the expected table
 * counts. The counts are written as changes to one baseline, and fixtureIsAsDescribed checks that
 * baseline against a fresh fixture. Further tests cover event numbering after a deletion, a very
 * long id list, refusal of malformed cut dates with nothing changed, and an aborting trigger that
 * must leave every count at the baseline.
 */
#include "BWDB/Logs.h"
#include "tests/fixtures/Errors.h"
#include "tests/BWDB/EventLog.h"

#include <QTest>

#include <functional>

using namespace tracelet;
using testing::EventLogFixture;
using Ids = QList<qint32>;
using Counts = QMap<QString, qint64>;
using Action = std::function<void(bwdb::Logs&)>;

// Registers the std::function type so QTest can carry it as a data column.
Q_DECLARE_METATYPE(Action)

namespace {

// The fifteen events of EventLogFixture, and besides them: event 16, stamped
// 1 March, with one variable and application number 0 (no such application);
// a contact, a notification rule and a RestoreRequest row for each
// application; and one event handed over but not yet committed.
struct DeletionFixture : EventLogFixture {
    DeletionFixture()
    {
        const auto c = open();
        db::Transaction transaction(*c);
        c->execute(u"INSERT INTO Events (EventID, ApplicationID, TimeStamps) VALUES (16, 0, '2024-03-01T00:00:00.000')"_qs);
        c->execute(u"INSERT INTO EventVariables VALUES (16, 'strOrphan', 'kept')"_qs);
        c->execute(u"INSERT INTO Contact (ContactName) VALUES ('Ops')"_qs);
        // One Notifications row and one RestoreRequest row per application, built from events 1
        // and 13, which belong to the two applications. This gives the baseline its counts of 2.
        for (const char* table : {"Notifications", "RestoreRequest"})
            c->execute(QStringLiteral("INSERT INTO %1 (ApplicationID, EventTypesID, ContactID) "
                                      "SELECT ApplicationID, EventTypesID, 1 FROM Events WHERE EventID IN (1, 13)")
                           .arg(QLatin1String(table)));
        transaction.commit();
        // Queued after the transaction commits, and no commit pass runs in the constructor, so the
        // baseline counts it as the single CommitQueue row.
        store.queue({testing::makeRecord(u"Late"_qs)});
    }

    // Row counts of the tables the deletions touch or must leave, and the next event number.
    Counts counts() const
    {
        Counts result;
        // Function and User are quoted because they are SQL keywords; the quotes are removed for
        // the map key, so the baseline uses the bare names.
        for (const char* table : {"Events", "EventVariables", "Application", "Project", "EventGroups", "EventTypes",
                                  "\"Function\"", "Severity", "\"User\"", "Contact", "Notifications", "RestoreRequest",
                                  "Maintenence", "CommitQueue"})
            result.insert(QString::fromLatin1(table).remove(u'"'),
                          count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))));
        // The next entry reads MaxValue.maximumval. It stays at 16 after partial deletions and
        // drops to 1 after DeleteAllEvents or FreeDataBase.
        result.insert(u"next"_qs, count(u"SELECT maximumval FROM MaxValue"_qs));
        return result;
    }

    Ids eventIds() const
    {
        // Ordered by EventID, so the comparison with the ascending allBut lists is exact.
        const db::Recordset rs = open()->select(u"SELECT EventID FROM Events ORDER BY EventID"_qs);
        return EventLogFixture::eventIds(rs);
    }

    static Counts baseline()
    {
        // 16 events with 31 variables in all, one of them the orphan variable of event 16.
        return {{u"Events"_qs, 16},     {u"EventVariables"_qs, 31}, {u"Application"_qs, 2},  {u"Project"_qs, 3},
                {u"EventGroups"_qs, 4}, {u"EventTypes"_qs, 4},      {u"Function"_qs, 3},     {u"Severity"_qs, 3},
                {u"User"_qs, 2},        {u"Contact"_qs, 1},         {u"Notifications"_qs, 2}, {u"RestoreRequest"_qs, 2},
                {u"Maintenence"_qs, 1}, {u"CommitQueue"_qs, 1},     {u"next"_qs, 16}};
    }
};

// Lists 1 to 16 in ascending order, leaving out the ids in gone. For example, allBut({2, 4}) gives
// 1, 3, 5 … 16, which is 14 ids; ids outside 1..16 in gone change nothing.
Ids allBut(const Ids& gone)
{
    Ids ids;
    for (qint32 id = 1; id <= 16; ++id)
        if (!gone.contains(id))
            ids.append(id);
    return ids;
}

// Starts from the baseline and overwrites only the given keys. For example, changed(events(14,
// 27)) alters Events and EventVariables and keeps every other count.
Counts changed(Counts changes)
{
    Counts counts = DeletionFixture::baseline();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        counts[it.key()] = it.value();
    return counts;
}

} // namespace

class TestEventDeletion : public QObject {
    Q_OBJECT

private slots:
    void fixtureIsAsDescribed()
    {
        DeletionFixture log;
        QCOMPARE(log.counts(), DeletionFixture::baseline());
    }

    void deletionsRemoveWhatTheySay_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<Ids>("remaining");
        QTest::addColumn<Counts>("counts");

        const auto events = [](int n, int variables) {
            return Counts{{u"Events"_qs, n}, {u"EventVariables"_qs, variables}};
        };
        // Besides emptying both event tables, the numbering falls back to 1.
        const Counts allEventsGone = {{u"Events"_qs, 0}, {u"EventVariables"_qs, 0}, {u"next"_qs, 1}};

        // Removing events 2 and 4 takes 4 variables (31 to 27), two for each of them.
        QTest::newRow("delevent {2, 4}") << Action([](bwdb::Logs& l) { l.delevent({2, 4}); }) << allBut({2, 4})
                                         << changed(events(14, 27));
        QTest::newRow("delevent with nothing") << Action([](bwdb::Logs& l) { l.delevent({}); }) << allBut({})
                                               << changed({});
        // The duplicate 4, the unknown 99 and the negative -1 are ignored, so only event 4 and its
        // two variables go.
        QTest::newRow("delevent twice, unknown, negative")
            << Action([](bwdb::Logs& l) { l.delevent({4, 4, 99, -1}); }) << allBut({4}) << changed(events(15, 29));
        // The apostrophes must be matched as plain text; only that application's events 13 and 14
        // go.
        QTest::newRow("DelEvtOfApp with an apostrophe")
            << Action([](bwdb::Logs& l) { l.DelEvtOfApp(u"O'Brien's App"_qs); }) << allBut({13, 14})
            << changed(events(14, 27));
        // "app" matches App regardless of case, leaving only O'Brien's events 13 and 14 and the
        // orphan 16: 3 events with 5 variables.
        QTest::newRow("DelEvtOfApp in other case")
            << Action([](bwdb::Logs& l) { l.DelEvtOfApp(u"app"_qs); }) << Ids{13, 14, 16} << changed(events(3, 5));
        QTest::newRow("DelEvtOfApp of no application")
            << Action([](bwdb::Logs& l) { l.DelEvtOfApp(u"Nobody"_qs); }) << allBut({}) << changed({});
        // Besides the events, this removes the application with one event group, type, function
        // and severity, and its RestoreRequest row. Its Notifications row, projects, users and
        // contact stay.
        QTest::newRow("DelInOfApp") << Action([](bwdb::Logs& l) { l.DelInOfApp(u"O'Brien's App"_qs); })
                                    << allBut({13, 14})
                                    << changed({{u"Events"_qs, 14}, {u"EventVariables"_qs, 27},
                                                {u"Application"_qs, 1}, {u"EventGroups"_qs, 3}, {u"EventTypes"_qs, 3},
                                                {u"Function"_qs, 2}, {u"Severity"_qs, 2}, {u"RestoreRequest"_qs, 1}});
        QTest::newRow("DelInOfApp of no application")
            << Action([](bwdb::Logs& l) { l.DelInOfApp(u"Nobody"_qs); }) << allBut({}) << changed({});
        // The cut is 1 March, the day of event 16 at midnight, and nothing goes, so the cut day
        // itself is kept.
        QTest::newRow("DelEventsBefore the oldest day")
            << Action([](bwdb::Logs& l) { l.DelEventsBefore(u"#3/1/2024#"_qs); }) << allBut({}) << changed({});
        // The date reads month/day/year, so 5 March; only event 16 is older, taking one variable
        // (31 to 30).
        QTest::newRow("DelEventsBefore a day") << Action([](bwdb::Logs& l) { l.DelEventsBefore(u"#3/5/2024#"_qs); })
                                               << allBut({16}) << changed(events(15, 30));
        QTest::newRow("DelEventsBefore after the newest")
            << Action([](bwdb::Logs& l) { l.DelEventsBefore(u"#12/31/2024#"_qs); }) << Ids{} << changed(events(0, 0));
        // With a time of day, the events earlier on 5 March (1, 2 and 4) go as well as event 16.
        QTest::newRow("DelEventsBefore an ISO moment")
            << Action([](bwdb::Logs& l) { l.DelEventsBefore(u"2024-03-05T10:05:00"_qs); }) << allBut({1, 2, 4, 16})
            << changed(events(12, 24));
        // An ISO day without a time acts like the hashed form of the same day.
        QTest::newRow("DelEventsBefore an ISO day")
            << Action([](bwdb::Logs& l) { l.DelEventsBefore(u"2024-03-05"_qs); }) << allBut({16})
            << changed(events(15, 30));
        QTest::newRow("DeleteAllEvents") << Action([](bwdb::Logs& l) { l.DeleteAllEvents(); }) << Ids{}
                                         << changed(allEventsGone);
        // Unlike DeleteAllEvents, this also empties the lookup tables, Contact and RestoreRequest,
        // while Notifications, Maintenence and CommitQueue keep their rows.
        QTest::newRow("FreeDataBase") << Action([](bwdb::Logs& l) { l.FreeDataBase(); }) << Ids{}
                                      << changed({{u"Events"_qs, 0}, {u"EventVariables"_qs, 0}, {u"next"_qs, 1},
                                                  {u"Application"_qs, 0}, {u"Project"_qs, 0}, {u"EventGroups"_qs, 0},
                                                  {u"EventTypes"_qs, 0}, {u"Function"_qs, 0}, {u"Severity"_qs, 0},
                                                  {u"User"_qs, 0}, {u"Contact"_qs, 0}, {u"RestoreRequest"_qs, 0}});
    }

    void deletionsRemoveWhatTheySay()
    {
        QFETCH(Action, action);
        QFETCH(Ids, remaining);
        QFETCH(Counts, counts);
        // Each data row builds its own fixture, so no row sees another row's deletions.
        DeletionFixture log;
        bwdb::Logs logs(log.store);
        action(logs);
        QCOMPARE(log.eventIds(), remaining);
        QCOMPARE(log.counts(), counts);
    }

    void deleteAllEventsOnAnEmptyDatabase()
    {
        testing::StoreFixture empty;
        bwdb::Logs(empty.store).DeleteAllEvents();
        // Even with no events to remove, the numbering is left at 1.
        QCOMPARE(empty.count(u"SELECT maximumval FROM MaxValue"_qs), 1);
    }

    // The event handed over before the deletion is committed afterwards with
    // the number the deletion left.
    void numberingGoesOnAfterDeletion_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<qint32>("number");
        // Partial deletions keep the numbering at 16; the full deletions below reset it to 1.
        QTest::newRow("delevent") << Action([](bwdb::Logs& l) { l.delevent({7, 9}); }) << 16;
        QTest::newRow("DelEventsBefore") << Action([](bwdb::Logs& l) { l.DelEventsBefore(u"#12/31/2024#"_qs); }) << 16;
        QTest::newRow("DeleteAllEvents") << Action([](bwdb::Logs& l) { l.DeleteAllEvents(); }) << 1;
        QTest::newRow("FreeDataBase") << Action([](bwdb::Logs& l) { l.FreeDataBase(); }) << 1;
    }

    void numberingGoesOnAfterDeletion()
    {
        QFETCH(Action, action);
        QFETCH(qint32, number);
        DeletionFixture log;
        bwdb::Logs logs(log.store);
        action(logs);
        // The pass commits the Late record queued by the fixture, after the deletion has already
        // changed the numbering.
        log.store.engine().commitPass();
        QVERIFY(log.store.queued().empty());
        // count() reads a single value here: the EventID that the Late record received.
        QCOMPARE(log.count(u"SELECT EventID FROM Events e JOIN Application a ON a.ApplicationID = e.ApplicationID "
                           "WHERE a.ApplicationName = 'Late'"_qs),
                 number);
    }

    void deleventTakesAListOfAnyLength()
    {
        DeletionFixture log;
        Ids ids;
        // 40000 ids in descending order, far more than the 16 present; every event goes, including
        // the orphan 16, and all variables with them.
        for (qint32 id = 40000; id >= 1; --id)
            ids.append(id);
        bwdb::Logs(log.store).delevent(ids);
        QCOMPARE(log.eventIds(), Ids{});
        QCOMPARE(log.count(u"SELECT COUNT(*) FROM EventVariables"_qs), 0);
    }

    void delEventsBeforeRefusesAnythingButADate_data()
    {
        QTest::addColumn<QString>("cutdate");
        // Refused forms: empty, no hashes, a two-digit year, month 13, 30 February, a time inside
        // the hashes, an ISO time after a space, an unpadded ISO day, a word, appended SQL, and a
        // bare number.
        for (const char* text : {"", "3/5/2024", "#3/5/24#", "#13/5/2024#", "#2/30/2024#", "#3/5/2024 10:00#",
                                 "2024-03-05 10:00", "2024-3-5", "yesterday", "#3/5/2024# OR 1=1", "0"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }

    void delEventsBeforeRefusesAnythingButADate()
    {
        QFETCH(QString, cutdate);
        DeletionFixture log;
        const Error e = testing::errorOf([&] { bwdb::Logs(log.store).DelEventsBefore(cutdate); });
        QCOMPARE(e.kind(), u"InvalidArgument"_qs);
        // The message must name the cutdate parameter, and no row may have changed.
        QVERIFY2(e.message().contains(u"cutdate"_qs), qPrintable(e.message()));
        QCOMPARE(log.counts(), DeletionFixture::baseline());
    }

    // A statement that fails half-way through a member undoes the ones before it.
    void aFailureLeavesTheDatabaseAsItWas_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("refusal");
        // Builds a trigger that aborts the statement it fires on with the message 'refused'.
        const auto refuse = [](const char* when) {
            return QStringLiteral("CREATE TRIGGER Refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(QLatin1String(when));
        };
        // Event 2 may already be deleted when the trigger fires on event 9's variables; the
        // baseline check shows that it was restored as well.
        QTest::newRow("delevent") << Action([](bwdb::Logs& l) { l.delevent({2, 9}); })
                                  << refuse("BEFORE DELETE ON EventVariables WHEN OLD.EventID = 9");
        QTest::newRow("DelEvtOfApp") << Action([](bwdb::Logs& l) { l.DelEvtOfApp(u"App"_qs); })
                                     << refuse("BEFORE DELETE ON Events WHEN OLD.EventID = 12");
        QTest::newRow("DelInOfApp") << Action([](bwdb::Logs& l) { l.DelInOfApp(u"App"_qs); })
                                    << refuse("BEFORE DELETE ON RestoreRequest");
        QTest::newRow("DelEventsBefore") << Action([](bwdb::Logs& l) { l.DelEventsBefore(u"#12/31/2024#"_qs); })
                                         << refuse("BEFORE DELETE ON Events WHEN OLD.EventID = 15");
        // The event rows may already be gone when the MaxValue update is refused, so those
        // deletions must be undone too.
        QTest::newRow("DeleteAllEvents") << Action([](bwdb::Logs& l) { l.DeleteAllEvents(); })
                                         << refuse("BEFORE UPDATE ON MaxValue");
        QTest::newRow("FreeDataBase") << Action([](bwdb::Logs& l) { l.FreeDataBase(); })
                                      << refuse("BEFORE DELETE ON Project");
    }

    void aFailureLeavesTheDatabaseAsItWas()
    {
        QFETCH(Action, action);
        QFETCH(QString, refusal);
        DeletionFixture log;
        // The trigger is installed on a separate connection before Logs is built, so every
        // statement the action runs meets it.
        log.open()->execute(refusal);
        bwdb::Logs logs(log.store);
        const Error e = testing::errorOf([&] { action(logs); });
        // The abort surfaces as a Database error that carries the trigger's text.
        QCOMPARE(e.kind(), u"Database"_qs);
        QVERIFY2(e.message().contains(u"refused"_qs), qPrintable(e.message()));
        QCOMPARE(log.counts(), DeletionFixture::baseline());
    }
};

QTEST_GUILESS_MAIN(TestEventDeletion)
#include "tst_eventdeletion.moc"
