/*
 * Checks the read queries of bwdb::Logs against EventLogFixture's log of 15 events. The
 * ChooseEvents cases cover its field lists and types, the project filter, the date filter and
 * count trimming, the ordering, and its argument checks. Other cases cover the name lists, an
 * event's variables, graph rows, and ID lookup. The older members need a LogErrorDSN data source
 * in the registry. initTestCase points XDG_CONFIG_HOME at a temporary folder, and init clears the
 * source before each test, so every test starts without one and sets it only where needed.
 */
#include "BWDB/Logs.h"
#include "tests/fixtures/Errors.h"
#include "platform/registry/Registry.h"
#include "tests/BWDB/EventLog.h"

#include <QTest>

#include <functional>
#include <optional>

using namespace tracelet;
using testing::EventLogFixture;
using db::FieldType;
using Ids = QList<qint32>;
using OptText = std::optional<QString>;
using OptCount = std::optional<qint32>;

// The metatype declarations let QTest data columns and QFETCH hold these optionals.
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(OptCount)

namespace {

// Each list gives exact field order, and the viewer's order differs from the tool window's; the
// comparison is by list, so order matters.
const QStringList kAllEventsFields = {"EventID", "IconID", "TimeStamps", "ClientMachine", "ViewFlag",
                                      "ApplicationName", "EventGroupsString", "FunctionName", "EventTypesString",
                                      "EventTypesDescription", "SeverityString", "ProjectName", "UserName", "Notified"};
const QStringList kProjectEventsFields = {"EventID", "ViewFlag", "SeverityString", "TimeStamps", "ApplicationName",
                                          "IconID", "EventGroupsString", "EventTypesString", "ProjectName",
                                          "FunctionName", "EventTypesDescription", "UserName", "ClientMachine",
                                          "Notified"};

// The test's own configuration folder, so data sources can be set and cleared.
QTemporaryDir configHome;

// std::nullopt writes an empty DBQ value, and the tests expect the older members to treat that as
// a missing data source.
void setOlderSource(const std::optional<QString>& file)
{
    registry::write(registry::Hive::CurrentUser, QStringLiteral("Software\\ODBC\\ODBC.INI\\LogErrorDSN"),
                    QStringLiteral("DBQ"), file.value_or(QString()));
}

} // namespace

class TestEventQueries : public QObject {
    Q_OBJECT

private slots:
    // The variable is set before any registry access, so every write goes into configHome.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit()); }
    void init() { setOlderSource(std::nullopt); }

    void chooseEventsNamesItsFieldsForEachCaller_data()
    {
        QTest::addColumn<OptText>("project");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("viewer, no project") << OptText() << kAllEventsFields;
        QTest::newRow("tool window, a project") << OptText(u"Proj"_qs) << kProjectEventsFields;
    }

    void chooseEventsNamesItsFieldsForEachCaller()
    {
        QFETCH(OptText, project);
        QFETCH(QStringList, fields);
        EventLogFixture log;
        const db::Recordset rs = bwdb::Logs(log.store).ChooseEvents(project, std::nullopt, std::nullopt);
        QCOMPARE(EventLogFixture::fieldNames(rs), fields);

        // typeOf finds a field by name and returns its declared type. For example, Notified is
        // Text and holds "No".
        const auto typeOf = [&](QStringView name) { return rs.fields().at(rs.fieldIndex(name)).type; };
        QCOMPARE(typeOf(u"EventID"), FieldType::Integer);
        QCOMPARE(typeOf(u"IconID"), FieldType::Integer);
        QCOMPARE(typeOf(u"TimeStamps"), FieldType::DateTime);
        QCOMPARE(typeOf(u"ViewFlag"), FieldType::Boolean);
        QCOMPARE(typeOf(u"Notified"), FieldType::Text);

        // Event 13 is the first of its project.
        const qsizetype row = EventLogFixture::eventIds(rs).indexOf(project ? 1 : 13);
        // The first row picks event 1 with a project given and event 13 without, and its values
        // come from that row's application and project.
        QCOMPARE(rs.value(row, u"TimeStamps").toDateTime(), EventLogFixture::stampOf(project ? 1 : 13));
        QCOMPARE(rs.value(row, u"ApplicationName").toString(), project ? u"App"_qs : u"O'Brien's App"_qs);
        QCOMPARE(rs.value(row, u"ProjectName").toString(), project ? u"Proj"_qs : u"Bob's Project"_qs);
        QCOMPARE(rs.value(row, u"EventTypesDescription").toString(), u"A file was saved"_qs);
        QCOMPARE(rs.value(row, u"Notified").toString(), u"No"_qs);
    }

    void chooseEventsPicksAndOrdersTheRows_data()
    {
        QTest::addColumn<OptText>("project");
        QTest::addColumn<OptCount>("count");
        QTest::addColumn<OptText>("filterDate");
        QTest::addColumn<Ids>("expected");

        // Event 3 sorts last because its stamp is the newest, despite its ID. Events 6 and 7 share
        // a stamp and stay in ID order.
        const Ids proj = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 3}; // by time, 6 and 7 tied
        const OptCount none;
        const OptText noText;
        const auto at = [](int event) { return OptText(EventLogFixture::stampText(event)); };

        QTest::newRow("everything, oldest first") << noText << none << noText
                                                  << Ids{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 3};
        QTest::newRow("one project") << OptText(u"Proj"_qs) << none << noText << proj;
        QTest::newRow("project name in other case") << OptText(u"PROJ"_qs) << none << noText << proj;
        QTest::newRow("project with an apostrophe") << OptText(u"Bob's Project"_qs) << none << noText << Ids{13, 14};
        QTest::newRow("empty project name is given") << OptText(u""_qs) << none << noText << Ids{};
        QTest::newRow("unknown project") << OptText(u"Nobody"_qs) << none << noText << Ids{};
        // The count keeps the newest N rows, yet they still come oldest first: the last 5 of the
        // project.
        QTest::newRow("newest 5 of 12") << OptText(u"Proj"_qs) << OptCount(5) << noText << Ids{9, 10, 11, 12, 3};
        // With 7 the cut falls between the tied events 6 and 7, and 6 is dropped, so trimming goes
        // by position, not by timestamp.
        QTest::newRow("count ends inside a tie") << OptText(u"Proj"_qs) << OptCount(7) << noText
                                                 << Ids{7, 8, 9, 10, 11, 12, 3};
        // A count of 0 is valid and returns no rows.
        QTest::newRow("count 0 keeps nothing") << OptText(u"Proj"_qs) << OptCount(0) << noText << Ids{};
        QTest::newRow("count of all rows") << OptText(u"Proj"_qs) << OptCount(12) << noText << proj;
        QTest::newRow("count above the rows") << noText << OptCount(1000) << noText
                                              << Ids{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 3};
        QTest::newRow("newest 3 of all projects") << noText << OptCount(3) << noText << Ids{14, 15, 3};
        // The filter is strictly later than the date, so event 9's own stamp leaves 9 out.
        QTest::newRow("strictly later than the date") << OptText(u"Proj"_qs) << none << at(9) << Ids{10, 11, 12, 3};
        // Event 7 shares event 6's stamp, so it is left out as well.
        QTest::newRow("later than a tie") << OptText(u"Proj"_qs) << none << at(6) << Ids{8, 9, 10, 11, 12, 3};
        // The date is applied before the count: after event 4 the rows 5 to 12 and 3 remain, and
        // the newest 3 of those are 11, 12 and 3.
        QTest::newRow("date and count") << OptText(u"Proj"_qs) << OptCount(3) << at(4) << Ids{11, 12, 3};
        QTest::newRow("date after the newest") << noText << none << OptText(u"2024-03-06"_qs) << Ids{};
        // A bare date is read as that day's midnight, so events of that day pass, and the count of
        // 2 keeps the newest two.
        QTest::newRow("date only: the start of the day") << noText << OptCount(2) << OptText(u"2024-03-05"_qs)
                                                         << Ids{15, 3};
        // This is event 11's instant written at UTC-5. It must compare as the same instant, which
        // leaves out 11 and keeps 12 and 3.
        QTest::newRow("date with an offset") << OptText(u"Proj"_qs) << none
                                             << OptText(EventLogFixture::stampOf(11).toOffsetFromUtc(-5 * 3600)
                                                            .toString(Qt::ISODateWithMs))
                                             << Ids{12, 3};
        // A date that has minutes but no seconds is accepted, and it gives the same result as the
        // full stamp.
        QTest::newRow("date without seconds") << OptText(u"Proj"_qs) << none
                                              << OptText(EventLogFixture::stampOf(11).toString(u"yyyy-MM-ddTHH:mm"_qs))
                                              << Ids{12, 3};
    }

    void chooseEventsPicksAndOrdersTheRows()
    {
        QFETCH(OptText, project);
        QFETCH(OptCount, count);
        QFETCH(OptText, filterDate);
        QFETCH(Ids, expected);
        EventLogFixture log;
        bwdb::Logs logs(log.store);
        const db::Recordset rs = logs.ChooseEvents(project, count, filterDate);
        QCOMPARE(EventLogFixture::eventIds(rs), expected);
        // Trimming by count or date never changes the fields returned.
        QCOMPARE(rs.fields(), logs.ChooseEvents(project, std::nullopt, std::nullopt).fields());
        // Trimming leaves the database alone.
        QCOMPARE(logs.ChooseEvents(std::nullopt, std::nullopt, std::nullopt).recordCount(), 15);
    }

    void chooseEventsRefusesBadArguments_data()
    {
        QTest::addColumn<OptCount>("count");
        QTest::addColumn<OptText>("filterDate");
        // Every case must fail with InvalidArgument. The message names NumberOfRecords when a
        // count is given, and FilterDate otherwise.
        QTest::newRow("negative count") << OptCount(-1) << OptText();
        QTest::newRow("empty date") << OptCount() << OptText(u""_qs);
        // Only ISO dates are accepted: a regional format, a # literal, month 13 and text after a
        // valid date are all refused.
        QTest::newRow("regional date") << OptCount() << OptText(u"3/5/2024 10:04:00"_qs);
        QTest::newRow("database literal") << OptCount() << OptText(u"#3/5/2024#"_qs);
        QTest::newRow("no such month") << OptCount() << OptText(u"2024-13-01T00:00:00"_qs);
        QTest::newRow("trailing text") << OptCount() << OptText(u"2024-03-05T10:04:00' OR 1=1"_qs);
    }

    void chooseEventsRefusesBadArguments()
    {
        QFETCH(OptCount, count);
        QFETCH(OptText, filterDate);
        EventLogFixture log;
        const Error e = testing::errorOf([&] { bwdb::Logs(log.store).ChooseEvents(u"Proj"_qs, count, filterDate); });
        QCOMPARE(e.kind(), u"InvalidArgument"_qs);
        QVERIFY2(e.message().contains(count ? u"NumberOfRecords"_qs : u"FilterDate"_qs), qPrintable(e.message()));
    }

    // The category, type, procedure and severity must be the project's own;
    // the reports only ask that they be the application's.
    void eventWithAnotherProjectsCategoryIsLeftOut()
    {
        EventLogFixture log;
        // Event 15 is moved into event 1's category, which belongs to another project.
        // ChooseEvents must drop it, while GetGraphs still returns all 15 events.
        log.open()->execute(QStringLiteral(
            "UPDATE Events SET EventGroupsID = (SELECT EventGroupsID FROM Events WHERE EventID = 1) WHERE EventID = 15"));
        bwdb::Logs logs(log.store);
        QVERIFY(!EventLogFixture::eventIds(logs.ChooseEvents(std::nullopt, std::nullopt, std::nullopt)).contains(15));
        QCOMPARE(logs.GetGraphs().recordCount(), 15);
    }

    // The queries keep their connection open between calls, and follow the
    // file when compaction puts a new one in its place.
    void queriesFollowAReplacedFile()
    {
        EventLogFixture log;
        bwdb::Logs logs(log.store);
        // The first call opens the connection. BackUpDB then replaces the file, and seeing 13 rows
        // shows the query reads the new file rather than the one it opened.
        QCOMPARE(logs.ChooseEvents(u"Proj"_qs, std::nullopt, std::nullopt).recordCount(), 12);
        logs.BackUpDB();
        log.commit({testing::makeRecord()});
        QCOMPARE(logs.ChooseEvents(u"Proj"_qs, std::nullopt, std::nullopt).recordCount(), 13);
    }

    void variablesComeInStoredOrder_data()
    {
        QTest::addColumn<qint32>("event");
        QTest::addColumn<QList<QVariantList>>("expected");
        // Variables come in stored order, not sorted: strFile comes before lngCount, and the value
        // is the text "4".
        QTest::newRow("an event") << 4 << QList<QVariantList>{{u"strFile"_qs, u"file4"_qs}, {u"lngCount"_qs, u"4"_qs}};
        QTest::newRow("no such event") << 99 << QList<QVariantList>{};
    }

    void variablesComeInStoredOrder()
    {
        QFETCH(qint32, event);
        QFETCH(QList<QVariantList>, expected);
        EventLogFixture log;
        const db::Recordset rs = bwdb::Logs(log.store).GetVariablesForEventID(event);
        QCOMPARE(EventLogFixture::fieldNames(rs), (QStringList{"VariableName", "VariableValue"}));
        QCOMPARE(rs.rows(), expected);
    }

    void graphsCarryTheReportFields()
    {
        EventLogFixture log;
        const db::Recordset rs = bwdb::Logs(log.store).GetGraphs();
        QCOMPARE(EventLogFixture::fieldNames(rs), (QStringList{"TimeStamps", "ClientMachine", "ApplicationName",
                                                               "EventTypesString", "SeverityString", "UserName"}));
        QCOMPARE(rs.recordCount(), 15);
        QCOMPARE(rs.fields().first().type, FieldType::DateTime);
    }

    void nameLists_data()
    {
        using Member = std::function<db::Recordset(bwdb::Logs&)>;
        QTest::addColumn<Member>("member");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("values");

        // sortedValues sorts the values before comparing, so the row order of each query is not
        // tested here.
        QTest::newRow("GetClientMachines") << Member([](bwdb::Logs& l) { return l.GetClientMachines(); })
                                           << QStringList{"ClientMachine"} << QStringList{"PC1", "PC2"};
        QTest::newRow("GetApplicationName") << Member([](bwdb::Logs& l) { return l.GetApplicationName(); })
                                            << QStringList{"ApplicationName"} << QStringList{"App", "O'Brien's App"};
        // The list is not distinct: "Saved" appears twice because App has one Saved type row in
        // each of two projects.
        QTest::newRow("GetEventNameForApp: one per type row")
            << Member([](bwdb::Logs& l) { return l.GetEventNameForApp(u"App"_qs); }) << QStringList{"EventTypesString"}
            << QStringList{"Opened", "Saved", "Saved"};
        QTest::newRow("GetEventNameForApp with an apostrophe")
            << Member([](bwdb::Logs& l) { return l.GetEventNameForApp(u"O'Brien's App"_qs); })
            << QStringList{"EventTypesString"} << QStringList{"Saved"};
        QTest::newRow("GetUser") << Member([](bwdb::Logs& l) { return l.GetUser(); })
                                 << QStringList{"UserName", "UserNameId"} << QStringList{"alice", "bob"};
        QTest::newRow("GetEventGroupsName") << Member([](bwdb::Logs& l) { return l.GetEventGroupsName(); })
                                            << QStringList{"EventGroupsString"} << QStringList{"Files", "Net"};
        // An unknown application name still returns every group.
        QTest::newRow("GetEventGroups ignores its argument")
            << Member([](bwdb::Logs& l) { return l.GetEventGroups(u"Nobody"_qs); }) << QStringList{"EventGroupsString"}
            << QStringList{"Files", "Net"};
        // Unlike GetEventNameForApp, this list gives each name once.
        QTest::newRow("GetEventNames: distinct") << Member([](bwdb::Logs& l) { return l.GetEventNames(); })
                                                 << QStringList{"EventTypesString"} << QStringList{"Opened", "Saved"};
    }

    void nameLists()
    {
        using Member = std::function<db::Recordset(bwdb::Logs&)>;
        QFETCH(Member, member);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, values);
        EventLogFixture log;
        bwdb::Logs logs(log.store);
        const db::Recordset rs = member(logs);
        QCOMPARE(EventLogFixture::fieldNames(rs), fields);
        QCOMPARE(EventLogFixture::sortedValues(rs), values);
    }

    // One type row per project of the application that has the name.
    void eventTypeIdsForAName()
    {
        EventLogFixture log;
        bwdb::Logs logs(log.store);
        const db::Recordset rs = logs.GetEventIdforEventName(u"Saved"_qs, u"App"_qs);
        QCOMPARE(EventLogFixture::fieldNames(rs), QStringList{"EventTypesID"});
        // The two expected IDs are the types of events 1 and 15, both named Saved under App but in
        // different projects.
        const QList<qint64> expected = {
            log.count(u"SELECT EventTypesID FROM Events WHERE EventID = 1"_qs),
            log.count(u"SELECT EventTypesID FROM Events WHERE EventID = 15"_qs)};
        QList<qint64> ids = {rs.value(0, 0).toLongLong(), rs.value(1, 0).toLongLong()};
        // The query's row order is not fixed, so the IDs are sorted before they are compared.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(rs.recordCount(), 2);
        QCOMPARE(ids, expected);
        QCOMPARE(logs.GetEventIdforEventName(u"Saved"_qs, u"O'Brien's App"_qs).recordCount(), 1);
        // An unknown application yields an empty recordset, not an error.
        QCOMPARE(logs.GetEventIdforEventName(u"Saved"_qs, u"Nobody"_qs).recordCount(), 0);
    }

    void olderMembersNeedTheirDataSource_data()
    {
        using Member = std::function<db::Recordset(bwdb::Logs&)>;
        QTest::addColumn<Member>("member");
        QTest::newRow("GetEvents") << Member([](bwdb::Logs& l) { return l.GetEvents(); });
        QTest::newRow("GetEventTypes") << Member([](bwdb::Logs& l) { return l.GetEventTypes(); });
        // GetEventVariables fills a recordset passed in by reference, so this wrapper returns it
        // in the same form as the other two members.
        QTest::newRow("GetEventVariables") << Member([](bwdb::Logs& l) {
            db::Recordset rs;
            l.GetEventVariables(rs);
            return rs;
        });
    }

    void olderMembersNeedTheirDataSource()
    {
        using Member = std::function<db::Recordset(bwdb::Logs&)>;
        QFETCH(Member, member);
        EventLogFixture log;
        bwdb::Logs logs(log.store);
        // init has cleared the source, so the error must have kind DataSourceNotFound and name
        // LogErrorDSN.
        const Error e = testing::errorOf([&] { member(logs); });
        QCOMPARE(e.kind(), u"DataSourceNotFound"_qs);
        QVERIFY2(e.message().contains(u"data source not found"_qs) && e.message().contains(u"LogErrorDSN"_qs),
                 qPrintable(e.message()));

        // A source that names a file which does not exist must still throw.
        setOlderSource(log.dir.filePath(u"missing.db"_qs));
        QVERIFY_THROWS_EXCEPTION(Error, member(logs));
    }

    void olderMembersReadTheOlderSource()
    {
        EventLogFixture log;
        // Pointing the source at the fixture's own file lets the older members read the same 15
        // events.
        setOlderSource(log.store.database().filePath());
        const qint64 savedType = log.count(u"SELECT EventTypesID FROM Events WHERE EventID = 1"_qs);
        // This RestoreRequest row names event 1's type by ID, so GetEventTypes must leave that
        // type out.
        log.open()->execute(u"INSERT INTO RestoreRequest (ApplicationID, EventTypesID, ContactID) VALUES (1, ?, 1)"_qs,
                            {savedType});
        bwdb::Logs logs(log.store);

        const db::Recordset events = logs.GetEvents();
        QCOMPARE(EventLogFixture::fieldNames(events),
                 (QStringList{"EventID", "IconID", "TimeStamps", "Year", "Month", "Day", "ClientMachine", "ViewFlag",
                              "ApplicationName", "EventGroupsString", "FunctionName", "EventTypesString",
                              "EventTypesDescription", "SeverityString"}));
        QCOMPARE(events.recordCount(), 15);
        // Columns 3 to 5 are Year, Month and Day, split from the first event's stamp.
        QCOMPARE(events.row(0).mid(3, 3), (QVariantList{2024, 3, 5}));

        db::Recordset variables;
        logs.GetEventVariables(variables);
        QCOMPARE(EventLogFixture::fieldNames(variables), (QStringList{"EventID", "VariableName", "VariableValue"}));
        // There are 30 variable rows across the 15 events.
        QCOMPARE(variables.recordCount(), 30);

        // Every type but the one a RestoreRequest row names, by number.
        const db::Recordset types = logs.GetEventTypes();
        QCOMPARE(EventLogFixture::fieldNames(types),
                 (QStringList{"EventTypesID", "ApplicationName", "EventTypesString", "EventTypesDescription"}));
        QCOMPARE(types.recordCount(), log.count(u"SELECT COUNT(*) FROM EventTypes"_qs) - 1);
        // Each row must not be the excluded type, and the IDs must strictly ascend.
        for (qsizetype r = 0; r < types.recordCount(); ++r) {
            QVERIFY(types.value(r, 0).toLongLong() != savedType);
            QVERIFY(r == 0 || types.value(r - 1, 0).toLongLong() < types.value(r, 0).toLongLong());
        }
    }

    // The older report join also asks for the project's application, which
    // only an older database fills.
    void eventsForGraphsNeedsTheProjectsApplication()
    {
        EventLogFixture log;
        bwdb::Logs logs(log.store);
        // Before the update the query returns the full field list but no rows.
        const db::Recordset none = logs.GetEventsForGraphs();
        QCOMPARE(EventLogFixture::fieldNames(none),
                 (QStringList{"ViewFlag", "SeverityString", "IconID", "EventID", "TimeStamps", "ApplicationName",
                              "ProjectName", "EventTypesString", "EventGroupsString", "FunctionName",
                              "EventTypesDescription", "UserName", "ClientMachine"}));
        QCOMPARE(none.recordCount(), 0);
        // Setting every project's ApplicationID to App's lets the join match, and 13 events are
        // then returned.
        log.open()->execute(u"UPDATE Project SET ApplicationID = (SELECT ApplicationID FROM Application "
                            "WHERE ApplicationName = 'App')"_qs);
        QCOMPARE(logs.GetEventsForGraphs().recordCount(), 13);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEventQueries)
#include "tst_eventqueries.moc"
