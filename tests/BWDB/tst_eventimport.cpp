/*
 * Checks how exported event names are entered into the log store, through bwdb::Logs::importevents
 * or directly through bwdb::EventImport::importEvents on one connection. Each test builds a
 * StoreFixture, may commit logged records first, imports, and then reads the store back:
 * eventTypes joins EventTypes to Application and Project, and StoreFixture::count checks row
 * totals. The cases cover repeated names, replaced descriptions, names that differ only in case,
 * fields that are missing, a row cost that does not depend on how many types exist, stop requests,
 * and a failing row that undoes the whole import. SQLite hooks on the native handle count the work
 * done, count inserts, and trigger stops from inside the import.
 */
#include "BWDB/EventImport.h"
#include "BWDB/Logs.h"
#include "platform/db/Statement.h"
#include "tests/fixtures/Errors.h"
#include "tests/BWDB/Records.h"

#include <QTest>

#include <sqlite3.h>

#include <functional>

using namespace tracelet;
using testing::StoreFixture;
using Rows = QList<QVariantList>;

namespace {

// Every event type as "application / project / name / description", sorted.
QStringList eventTypes(const StoreFixture& store)
{
    // LEFT JOINs keep a type whose application or project row is missing, and the final sort makes
    // the result independent of insert order.
    const db::Recordset rs = store.open()->select(
        u"SELECT a.ApplicationName, p.ProjectName, t.EventTypesString, t.EventTypesDescription FROM EventTypes t "
        "LEFT JOIN Application a ON a.ApplicationID = t.ApplicationID "
        "LEFT JOIN Project p ON p.ProjectID = t.ProjectID"_qs);
    QStringList types;
    for (const QVariantList& row : rs.rows()) {
        QStringList parts;
        for (const QVariant& v : row)
            parts.append(v.isValid() ? v.toString() : u"<null>"_qs);
        types.append(parts.join(u" / "_qs));
    }
    types.sort();
    return types;
}

// The virtual-machine steps SQLite takes on `connection` while `work` runs,
// to within kStepsPerCount: the work done, whatever the machine's speed.
quint64 stepsOf(const db::Connection& connection, const std::function<void()>& work)
{
    // The handler runs once per 100 virtual-machine instructions, so the result is rounded down to
    // a multiple of 100. For example, 2,345 steps give 23 counts, which is returned as 2,300.
    constexpr int kStepsPerCount = 100;
    quint64 counts = 0;
    sqlite3* handle = db::nativeHandle(connection);
    // A lambda with no captures converts to the C callback type, and counts is passed by address
    // as its user data. Returning 0 lets the statement go on, while a nonzero return would
    // interrupt it.
    sqlite3_progress_handler(handle, kStepsPerCount, [](void* c) {
        ++*static_cast<quint64*>(c);
        return 0; // go on
    }, &counts);
    work();
    // The handler is removed before counts goes out of scope, so later statements on the
    // connection never write through a dangling pointer.
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    return counts * kStepsPerCount;
}

} // namespace

class TestEventImport : public QObject {
    Q_OBJECT

private slots:
    void importEntersNames_data()
    {
        // Records in logged are committed before the import. The rows are exported and imported as
        // many times as the times column says, and expected is the sorted eventTypes output.
        QTest::addColumn<EventRecordList>("logged");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("times");
        QTest::addColumn<QStringList>("expected");

        const EventRecordList nothing;
        QTest::newRow("new application, project and type")
            << nothing << Rows{{u"App"_qs, u"Proj"_qs, u"Saved"_qs, u"A file was saved"_qs}} << 1
            << QStringList{"App / Proj / Saved / A file was saved"};
        // Importing the same export a second time must leave the same two types, with no
        // duplicates.
        QTest::newRow("the same export twice adds nothing")
            << nothing << Rows{{u"App"_qs, u"Proj"_qs, u"Saved"_qs, u"d"_qs}, {u"App"_qs, u"Proj"_qs, u"Opened"_qs, u"e"_qs}}
            << 2 << QStringList{"App / Proj / Opened / e", "App / Proj / Saved / d"};
        // When one export has two rows for the same name, only one type remains, and it carries
        // the later description.
        QTest::newRow("the last description of a name stays")
            << nothing << Rows{{u"App"_qs, u"Proj"_qs, u"Saved"_qs, u"first"_qs}, {u"App"_qs, u"Proj"_qs, u"Saved"_qs, u"last"_qs}}
            << 1 << QStringList{"App / Proj / Saved / last"};
        // The row spells the logged names in other case, yet the expected line keeps the logged
        // spelling "App / Proj / Saved" with the imported description. The name is matched without
        // regard to case, and the existing type is updated rather than added.
        QTest::newRow("a logged type gets the description")
            << EventRecordList{testing::makeRecord()} << Rows{{u"app"_qs, u"PROJ"_qs, u"saved"_qs, u"imported"_qs}} << 1
            << QStringList{"App / Proj / Saved / imported"};
        QTest::newRow("the name under another project gets its own type")
            << EventRecordList{testing::makeRecord()} << Rows{{u"App"_qs, u"Other"_qs, u"Saved"_qs, u"x"_qs}} << 1
            << QStringList{"App / Other / Saved / x", "App / Proj / Saved / A file was saved"};
        // Two applications log into project P1. Only A2's type takes the imported description,
        // while A1's type X keeps the one it was logged with.
        QTest::newRow("the type of a second application in a shared project")
            << EventRecordList{testing::makeRecord(u"A1"_qs, u"X"_qs, {}, u"P1"_qs),
                               testing::makeRecord(u"A2"_qs, u"Saved"_qs, {}, u"P1"_qs)}
            << Rows{{u"A2"_qs, u"P1"_qs, u"Saved"_qs, u"described"_qs}} << 1
            << QStringList{"A1 / P1 / X / A file was saved", "A2 / P1 / Saved / described"};
        // Quotes and apostrophes must be stored as plain text. The second import must find these
        // same names again.
        QTest::newRow("apostrophes and quotes")
            << nothing << Rows{{u"O'Brien's App"_qs, u"Bob's \"Project\""_qs, u"It's done"_qs, u"'; DROP TABLE Events; --"_qs}}
            << 2 << QStringList{"O'Brien's App / Bob's \"Project\" / It's done / '; DROP TABLE Events; --"};
        QTest::newRow("empty application and project names first")
            << nothing << Rows{{u""_qs, u""_qs, u"Saved"_qs, u"d"_qs}} << 1 << QStringList{" /  / Saved / d"};
        QTest::newRow("null fields are empty text")
            << nothing << Rows{{u"App"_qs, u"Proj"_qs, u"Saved"_qs, QVariant()}} << 1 << QStringList{"App / Proj / Saved / "};
        // An empty export leaves the logged type and its description as they were.
        QTest::newRow("no rows") << EventRecordList{testing::makeRecord()} << Rows{} << 1
                                 << QStringList{"App / Proj / Saved / A file was saved"};
    }

    void importEntersNames()
    {
        QFETCH(EventRecordList, logged);
        QFETCH(Rows, rows);
        QFETCH(int, times);
        QFETCH(QStringList, expected);
        StoreFixture store;
        // Committing first means the import meets names that already exist.
        if (!logged.isEmpty())
            store.commit(logged);
        bwdb::Logs logs(store.store);
        for (int i = 0; i < times; ++i)
            logs.importevents(testing::exportedEvents(rows));
        QCOMPARE(eventTypes(store), expected);
        // An import only enters names, so the event count stays at the number of logged records.
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM Events"_qs), logged.size());
        // Applications and projects are found by name, never added twice.
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM Application"_qs),
                 store.count(u"SELECT COUNT(DISTINCT ApplicationName) FROM Application"_qs));
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM Project"_qs),
                 store.count(u"SELECT COUNT(DISTINCT ProjectName) FROM Project"_qs));
    }

    void aTypeStoredTwiceIsLeftAlone()
    {
        StoreFixture store;
        bwdb::Logs logs(store.store);
        // The first import leaves one row for Saved. The INSERT…SELECT then copies that row with
        // the description 'two', so the same name is stored twice, and the third import is
        // expected to change neither row.
        logs.importevents(testing::exportedEvents({{u"App"_qs, u"Proj"_qs, u"Saved"_qs, u"one"_qs}}));
        store.open()->execute(u"INSERT INTO EventTypes (EventTypesString, EventTypesDescription, ApplicationID, "
                              "ProjectID) SELECT EventTypesString, 'two', ApplicationID, ProjectID FROM EventTypes"_qs);
        logs.importevents(testing::exportedEvents({{u"App"_qs, u"Proj"_qs, u"Saved"_qs, u"three"_qs}}));
        QCOMPARE(eventTypes(store), (QStringList{"App / Proj / Saved / one", "App / Proj / Saved / two"}));
    }

    // Imported names are there for the lists before any event of them is
    // logged, and a logged event then uses them.
    void importedNamesServeListsAndLaterEvents()
    {
        StoreFixture store;
        bwdb::Logs logs(store.store);
        logs.importevents(testing::exportedEvents({{u"App"_qs, u"Proj"_qs, u"Saved"_qs, u"imported"_qs}}));
        QCOMPARE(logs.GetEventNameForApp(u"App"_qs).rows(), (QList<QVariantList>{{u"Saved"_qs}}));
        QCOMPARE(logs.GetApplicationName().rows(), (QList<QVariantList>{{u"App"_qs}}));
        store.commit({testing::makeRecord()});
        // The event committed after the import reuses the imported type rather than adding a
        // second row, and the join below confirms that the event points at it.
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM EventTypes"_qs), 1);
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM Events e JOIN EventTypes t ON t.EventTypesID = e.EventTypesID"_qs), 1);
    }

    void aMissingFieldChangesNothing()
    {
        StoreFixture store;
        // The recordset has the three text fields Application, Project and EventName, but no
        // Description. The import must throw InvalidArgument naming that field, and must not enter
        // even the application.
        const db::Recordset withoutDescription({{u"Application"_qs, db::FieldType::Text},
                                                {u"Project"_qs, db::FieldType::Text},
                                                {u"EventName"_qs, db::FieldType::Text}},
                                               {{u"App"_qs, u"Proj"_qs, u"Saved"_qs}});
        const Error e = testing::errorOf([&] { bwdb::Logs(store.store).importevents(withoutDescription); });
        QCOMPARE(e.kind(), u"InvalidArgument"_qs);
        QVERIFY2(e.message().contains(u"Description"_qs), qPrintable(e.message()));
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM Application"_qs), 0);
    }

    // An import's work grows with its rows alone: a row costs the same
    // however many event types its application already has.
    void aRowCostsTheSameHoweverManyTypesExist()
    {
        StoreFixture store;
        // One connection serves both imports and stepsOf, so the progress handler counts exactly
        // the import's own statements.
        const auto connection = store.open();
        const quint64 intoFew = stepsOf(*connection, [&] {
            bwdb::EventImport::importEvents(*connection, testing::newEventNames(500, u"First "_qs));
        });
        // The recursive CTE yields 1 to 20,000 and adds that many types under application 1 and
        // project 1.
        connection->execute(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                            "INSERT INTO EventTypes (EventTypesString, EventTypesDescription, ApplicationID, ProjectID) "
                            "SELECT 'Existing ' || i, 'd', 1, 1 FROM n"_qs);
        const quint64 intoMany = stepsOf(*connection, [&] {
            bwdb::EventImport::importEvents(*connection, testing::newEventNames(500, u"Second "_qs));
        });
        // The total is 500 + 20,000 + 500 = 21,000, which confirms that both imports and the
        // filler all went to application 1 and project 1.
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM EventTypes WHERE ApplicationID = 1 AND ProjectID = 1"_qs), 21000);
        // Twice the first cost leaves room for noise, while a search through existing types for
        // each row would grow with the 20,000 rows and pass this bound.
        QVERIFY2(intoMany < 2 * intoFew, qPrintable(u"%1 steps beside 20,000 types, %2 beside none"_qs.arg(intoMany).arg(intoFew)));
    }

    // An import asked to stop (the log store ends) fails by name before its
    // commit, having entered nothing, whenever the request comes; no row
    // after the request is worked on.
    void aStoppedImportEntersNothing_data()
    {
        // A stopAtRow of 0 requests the stop before the call, and any other value requests it from
        // the trigger on "Saved N". rowsWorkedOn is stopAtRow + 1: the row that triggers the stop
        // has already been inserted, and the data implies the names are numbered from 0. For
        // example, 300 gives 301, and 999 gives all 1000.
        QTest::addColumn<int>("stopAtRow");
        QTest::addColumn<int>("rowsWorkedOn");
        QTest::newRow("before it starts") << 0 << 0;
        QTest::newRow("part way") << 300 << 301;
        QTest::newRow("at its last row") << 999 << 1000;
    }

    void aStoppedImportEntersNothing()
    {
        QFETCH(int, stopAtRow);
        QFETCH(int, rowsWorkedOn);
        StoreFixture store;
        const auto connection = store.open();
        int typesAdded = 0; // counted outside the transaction, which undoes the rows
        // This registers a zero-argument SQL function whose user data is &typesAdded. The TEMP
        // trigger below exists only on this connection and calls the function after every insert
        // into EventTypes.
        sqlite3_create_function(db::nativeHandle(*connection), "countAdded", 0, SQLITE_UTF8, &typesAdded,
                                [](sqlite3_context* context, int, sqlite3_value**) {
                                    ++*static_cast<int*>(sqlite3_user_data(context));
                                }, nullptr, nullptr);
        connection->execute(u"CREATE TEMP TRIGGER CountAdded AFTER INSERT ON EventTypes BEGIN SELECT countAdded(); END"_qs);
        std::stop_source stop;
        if (stopAtRow == 0) {
            stop.request_stop();
        } else { // the request comes while the row's type is added
            // requestStop sets the stop_source from inside SQL. Its trigger fires only for the one
            // named row, so the stop arrives in the middle of the import.
            sqlite3_create_function(db::nativeHandle(*connection), "requestStop", 0, SQLITE_UTF8, &stop,
                                    [](sqlite3_context* context, int, sqlite3_value**) {
                                        static_cast<std::stop_source*>(sqlite3_user_data(context))->request_stop();
                                    }, nullptr, nullptr);
            connection->execute(u"CREATE TEMP TRIGGER StopHere AFTER INSERT ON EventTypes WHEN NEW.EventTypesString = "
                                "'Saved %1' BEGIN SELECT requestStop(); END"_qs.arg(stopAtRow));
        }
        const Error e = testing::errorOf([&] {
            bwdb::EventImport::importEvents(*connection, testing::newEventNames(1000, u"Saved "_qs), stop.get_token());
        });
        // Whenever the stop comes, the error kind must be EventImport::kStopped.
        QCOMPARE(e.kind(), QString::fromLatin1(bwdb::EventImport::kStopped));
        QVERIFY(stop.stop_requested());
        QCOMPARE(typesAdded, rowsWorkedOn);
        // After the rollback no type, application or project remains, even though typesAdded shows
        // that rows were inserted.
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM EventTypes"_qs), 0);
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM Application"_qs), 0);
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM Project"_qs), 0);
    }

    void aFailingRowUndoesTheWholeImport()
    {
        StoreFixture store;
        // The trigger aborts the insert for 'Bad'. The 'Good' row of another application and
        // project comes first, and all three tables must end up empty, so the whole import runs as
        // one transaction.
        store.open()->execute(u"CREATE TRIGGER Refuse BEFORE INSERT ON EventTypes WHEN NEW.EventTypesString = 'Bad' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"_qs);
        QVERIFY_THROWS_EXCEPTION(Error, bwdb::Logs(store.store).importevents(testing::exportedEvents(
                                            {{u"App"_qs, u"Proj"_qs, u"Good"_qs, u"d"_qs},
                                             {u"Other"_qs, u"Elsewhere"_qs, u"Bad"_qs, u"d"_qs}})));
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM Application"_qs), 0);
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM Project"_qs), 0);
        QCOMPARE(store.count(u"SELECT COUNT(*) FROM EventTypes"_qs), 0);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEventImport)
#include "tst_eventimport.moc"
