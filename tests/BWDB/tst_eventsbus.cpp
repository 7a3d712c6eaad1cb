// The query, deletion and import members as the tool window, the editor and
// the viewer reach them: through LogsProxy, on a private bus, from a log store
// started by activation.
#include "BWDB/Logs.h"
#include "BWDB/client/LogsProxy.h"
#include "platform/db/RecordsetDBus.h"
#include "platform/db/RecordsetFile.h"
#include "platform/registry/Registry.h"
#include "tests/BWDB/BulkEvents.h"
#include "tests/BWDB/EventLog.h"
#include "tests/BWDB/WireRecordset.h"
#include "tests/fixtures/Errors.h"
#include "tests/fixtures/TestBus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <optional>

using namespace tracelet;
using testing::EventLogFixture;
using Ask = std::function<db::Recordset(bwdb::LogsProxy&, bwdb::Logs&, bool overBus)>;

// Registering Ask as a metatype lets QTest::addColumn<Ask> and QFETCH carry the lambdas that ask()
// builds as the data of each row.
Q_DECLARE_METATYPE(Ask)

namespace {

// Prefix of every bus error name checked here: a test appends the kind and compares the whole
// name, e.g. kErrors + "UnknownResult".
const QString kErrors = QStringLiteral("com.brackwell.BWDB.Error.");

// The same question put to the proxy or, in process, to Logs.
template <typename Member>
Ask ask(Member member)
{
    // The generic member is called on whichever object overBus picks, so one row states a question
    // once and both the proxy and the in-process Logs answer it with the same arguments.
    return [member](bwdb::LogsProxy& proxy, bwdb::Logs& logs, bool overBus) {
        return overBus ? member(proxy) : member(logs);
    };
}

// A bus whose log store serves a copy of `databaseFile`. Check that it came
// up with VERIFY_STARTED.
struct ServedCopy {
    // Declared before logs, so the bus is built first and destroyed last: the proxy made from its
    // connection always goes before the bus does.
    testing::TestBus bus;
    // Stays null if the bus failed to start, the copy failed or the proxy threw; VERIFY_STARTED
    // has to pass before it is dereferenced.
    std::unique_ptr<bwdb::LogsProxy> logs;
    // Empty unless a step after the bus's own start failed; it then holds that step's reason.
    QString failure;

    // The steps run in order, and each failure returns at once. If the bus did not start, nothing
    // is copied. The copy is placed under the store's file name before any proxy exists. Only then
    // is the proxy built.
    explicit ServedCopy(const QString& databaseFile, const testing::TestBus::Options& options = {.timerScale = 0.01})
        : bus(options)
    {
        if (!bus.startFailure().isEmpty())
            return;
        // QFile::copy does not overwrite, so this fails if the data folder already holds a file of
        // that name.
        if (!QFile::copy(databaseFile, bus.dataDir() + QStringLiteral("/BWTracelet2000.db"))) {
            failure = QStringLiteral("cannot copy the event database ") + databaseFile;
            return;
        }
        // An Error thrown while the proxy is built becomes failure text, naming its kind and
        // message, instead of leaving the constructor.
        try {
            logs = std::make_unique<bwdb::LogsProxy>(bus.connection());
        } catch (const Error& e) {
            failure = QStringLiteral("the log store did not answer: %1: %2").arg(e.kind(), e.message());
        }
    }

    // The bus's start failure wins over failure; an empty string from both means the copy is
    // served.
    const QString& startFailure() const { return bus.startFailure().isEmpty() ? failure : bus.startFailure(); }
};

// An event database in `dir` holding a generated log of `shape`.
QString bulkLog(const QTemporaryDir& dir, const testing::BulkShape& shape)
{
    // The database is made under the same file name ServedCopy copies to. It is created, opened,
    // and filled with generated events of the given shape. The returned path is only good while
    // dir lives.
    const bwdb::EventDatabase database(dir.filePath(u"BWTracelet2000.db"_qs));
    database.ensureCreated();
    testing::fillBulkEvents(*database.open(), shape);
    return database.filePath();
}

// Exported events (Application, Project, EventName, Description) with one row,
// whose columns are `columns` as sent.
void importWire(bwdb::LogsProxy& logs, const QList<QVariant>& columns)
{
    // Sends importevents raw through remote(), bypassing the proxy's typed importevents, so
    // malformed shapes reach the log store exactly as built here.
    logs.remote().call(u"importevents"_qs, {QVariant::fromValue(testing::exportedEventsWire(columns))});
}

} // namespace


// Each test starts its own bus and log store. Answers are compared either with the same question
// put in process, or with error names and record counts.
class TestEventsBus : public QObject {
    Q_OBJECT

private slots:
    // Field names, types, order and values arrive as the log store built them.
    void answersArriveAsBuilt_data()
    {
        QTest::addColumn<Ask>("question");
        // Rows vary which of the three optional ChooseEvents arguments is given. All three absent
        // asks for every event.
        QTest::newRow("ChooseEvents, every event") << ask([](auto& l) { return l.ChooseEvents(std::nullopt, std::nullopt, std::nullopt); });
        QTest::newRow("ChooseEvents, a project") << ask([](auto& l) { return l.ChooseEvents(u"Proj"_qs, std::nullopt, std::nullopt); });
        QTest::newRow("ChooseEvents, newest 5") << ask([](auto& l) { return l.ChooseEvents(u"Proj"_qs, 5, std::nullopt); });
        QTest::newRow("ChooseEvents, after a date")
            << ask([](auto& l) { return l.ChooseEvents(std::nullopt, std::nullopt, EventLogFixture::stampText(9)); });
        QTest::newRow("GetVariablesForEventID") << ask([](auto& l) { return l.GetVariablesForEventID(4); });
        QTest::newRow("GetGraphs") << ask([](auto& l) { return l.GetGraphs(); });
        QTest::newRow("GetClientMachines") << ask([](auto& l) { return l.GetClientMachines(); });
        QTest::newRow("GetApplicationName") << ask([](auto& l) { return l.GetApplicationName(); });
        // The quotes in the name must pass both ways unchanged.
        QTest::newRow("GetEventNameForApp") << ask([](auto& l) { return l.GetEventNameForApp(u"O'Brien's App"_qs); });
        QTest::newRow("GetUser") << ask([](auto& l) { return l.GetUser(); });
        QTest::newRow("GetEventGroupsName") << ask([](auto& l) { return l.GetEventGroupsName(); });
        QTest::newRow("GetEventGroups") << ask([](auto& l) { return l.GetEventGroups(u"App"_qs); });
        QTest::newRow("GetEventNames") << ask([](auto& l) { return l.GetEventNames(); });
        QTest::newRow("GetEventIdforEventName") << ask([](auto& l) { return l.GetEventIdforEventName(u"Saved"_qs, u"App"_qs); });
        QTest::newRow("GetEventsForGraphs") << ask([](auto& l) { return l.GetEventsForGraphs(); });
        // Over a bare bus these three calls fail with DataSourceNotFound (see
        // failuresArriveByName). Here they are compared after answersArriveAsBuilt writes the
        // registry value naming the database.
        QTest::newRow("GetEvents, older source") << ask([](auto& l) { return l.GetEvents(); });
        QTest::newRow("GetEventTypes, older source") << ask([](auto& l) { return l.GetEventTypes(); });
        // GetEventVariables fills an out-parameter, so the lambda returns the recordset it filled.
        QTest::newRow("GetEventVariables, older source") << ask([](auto& l) {
            db::Recordset rs;
            l.GetEventVariables(rs);
            return rs;
        });
    }

    void answersArriveAsBuilt()
    {
        // Each row gets a fresh fixture and a fresh served copy, so no row sees changes made by
        // another.
        QFETCH(Ask, question);
        EventLogFixture log;
        ServedCopy served(log.store.database().filePath());
        VERIFY_STARTED(served);
        // The test process and the log store share the registry of the bus.
        registry::write(registry::Hive::CurrentUser, u"Software\\ODBC\\ODBC.INI\\LogErrorDSN"_qs, u"DBQ"_qs,
                        log.store.database().filePath());
        bwdb::Logs inProcess(log.store);
        // Both answers come from the same events: inProcess reads log.store directly, and the bus
        // reads the copy made when served was built.
        const db::Recordset expected = question(*served.logs, inProcess, false);
        const db::Recordset received = question(*served.logs, inProcess, true);
        // Names are checked first so that a mismatch reads plainly. Then the full field list,
        // types and order included, and finally the rows.
        QCOMPARE(EventLogFixture::fieldNames(received), EventLogFixture::fieldNames(expected));
        QCOMPARE(received.fields(), expected.fields());
        QCOMPARE(received.rows(), expected.rows());
    }

    // An omitted argument is absent whatever value travels beside its flag;
    // an empty text is present.
    void optionalArgumentsTravelWithTheirFlags()
    {
        EventLogFixture log;
        ServedCopy served(log.store.database().filePath());
        VERIFY_STARTED(served);
        // Raw arguments come in three flag/value pairs, one pair per optional ChooseEvents
        // argument, in the proxy's order: project, count, date.
        const auto choose = [&](const QVariantList& arguments) {
            return com::answer<db::Recordset>(served.logs->remote().call(u"ChooseEvents"_qs, arguments));
        };
        // Every flag is false, so "Proj", -5 and "garbage" must all be ignored. The answer is the
        // full 15 events, laid out with IconID second.
        const db::Recordset omitted = choose({false, u"Proj"_qs, false, -5, false, u"garbage"_qs});
        QCOMPARE(omitted.recordCount(), 15);
        QCOMPARE(omitted.fields().at(1).name, u"IconID"_qs);
        // A present empty project matches nothing, giving 0 records, and is not read as absent.
        QCOMPARE(choose({true, u""_qs, false, 0, false, u""_qs}).recordCount(), 0);
        // A present count of 0 likewise yields no records.
        QCOMPARE(choose({false, u""_qs, true, 0, false, u""_qs}).recordCount(), 0);
        // With project and count present, the layout differs: ViewFlag is the second field, where
        // the unfiltered answer has IconID.
        QCOMPARE(choose({true, u"Proj"_qs, true, 3, false, u""_qs}).fields().at(1).name, u"ViewFlag"_qs);
    }

    void failuresArriveByName_data()
    {
        using Call = std::function<void(bwdb::LogsProxy&)>;
        // error holds only the suffix after kErrors.
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("error");
        QTest::newRow("negative count") << Call([](auto& l) { l.ChooseEvents(u"Proj"_qs, -1); }) << u"InvalidArgument"_qs;
        // A slash date without the #…# form is refused; deletionAndImportOverTheBus shows that
        // form accepted by DelEventsBefore.
        QTest::newRow("regional filter date") << Call([](auto& l) { l.ChooseEvents(std::nullopt, std::nullopt, u"3/5/2024"_qs); })
                                              << u"InvalidArgument"_qs;
        QTest::newRow("GetEvents") << Call([](auto& l) { l.GetEvents(); }) << u"DataSourceNotFound"_qs;
        QTest::newRow("GetEventTypes") << Call([](auto& l) { l.GetEventTypes(); }) << u"DataSourceNotFound"_qs;
        QTest::newRow("GetEventVariables") << Call([](auto& l) {
            db::Recordset rs;
            l.GetEventVariables(rs);
        }) << u"DataSourceNotFound"_qs;
        QTest::newRow("DelEventsBefore a word") << Call([](auto& l) { l.DelEventsBefore(u"yesterday"_qs); })
                                                << u"InvalidArgument"_qs;
        QTest::newRow("importevents without a field")
            << Call([](auto& l) { l.importevents(db::Recordset({{u"Application"_qs, db::FieldType::Text}})); })
            << u"InvalidArgument"_qs;
        // 200000 rows that lack fields must still be refused by name, not by size or by timeout.
        QTest::newRow("importevents without a field, many rows") << Call([](auto& l) {
            l.importevents(db::Recordset({{u"EventName"_qs, db::FieldType::Text}},
                                         QList<QVariantList>(200000, QVariantList{u"Saved"_qs})));
        }) << u"InvalidArgument"_qs;
        // A one-value text column, reused for the columns meant to be sound.
        const QStringList text = {u"x"_qs};
        QTest::newRow("importevents, a column of numbers for a text field") << Call([text](auto& l) {
            // The third of four columns is a list of numbers where text is expected.
            importWire(l, {text, text, QVariant::fromValue(QList<qlonglong>{1}), text});
        }) << u"InvalidArgument"_qs;
        QTest::newRow("importevents, fewer columns than fields") << Call([text](auto& l) {
            importWire(l, {text, text, text});
        }) << u"InvalidArgument"_qs;
        // Every column but the last has one value; the last is empty, so it is shorter than the
        // record count.
        QTest::newRow("importevents, a column shorter than the records") << Call([text](auto& l) {
            importWire(l, {text, text, text, QStringList()});
        }) << u"InvalidArgument"_qs;
        // No paged result was made on this fresh bus, so id 77 names none.
        QTest::newRow("rows of no result") << Call([](auto& l) { l.remote().call(u"NextRows"_qs, {QVariant::fromValue(quint32(77))}); })
                                           << u"UnknownResult"_qs;
    }

    void failuresArriveByName()
    {
        using Call = std::function<void(bwdb::LogsProxy&)>;
        QFETCH(Call, call);
        QFETCH(QString, error);
        // Registered before the bus and proxy exist, so the hand-built wire recordsets can be
        // sent.
        testing::registerWireTypes();
        testing::TestBus bus;
        VERIFY_STARTED(bus);
        bwdb::LogsProxy logs(bus.connection());
        // busErrorOf gives the bus error name the call ended with.
        QCOMPARE(testing::busErrorOf([&] { call(logs); }), kErrors + error);
        // The same proxy is still answered after the refusal, and the refused call left no
        // application behind.
        QCOMPARE(logs.GetApplicationName().recordCount(), 0); // still serving, nothing imported
        // Four one-value text columns in the order Application, Project, EventName, Description.
        importWire(logs, {QStringList{u"App"_qs}, QStringList{u"Proj"_qs}, QStringList{u"Saved"_qs}, QStringList{u"d"_qs}});
        QCOMPARE(logs.GetApplicationName().recordCount(), 1); // the sound form is taken
    }

    // An import is read and checked off the server's thread, in turn with the
    // hand-overs before it: a large malformed one, waiting here behind a
    // hand-over that waits for the database (another program holds it),
    // holds up no later call, and is then refused by name.
    void aMalformedImportHoldsUpNoOtherCall()
    {
        testing::registerWireTypes();
        testing::TestBus bus({.timerScale = 1000}); // no timer of the log store touches the database
        VERIFY_STARTED(bus);
        bwdb::LogsProxy logs(bus.connection());
        // A second connection to the database file. It holds a write transaction until
        // writing.reset(), and the hand-over below has to wait for it.
        const db::Connection program(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"));
        std::optional<db::Transaction> writing(std::in_place, program);

        // Sent first, so it is queued ahead of the import and blocks on the held database.
        QDBusPendingCall handOver = logs.LogEventsAsync({testing::makeRecord()});
        const QStringList manyNames(200000, QStringLiteral("Saved"));
        const auto malformed = testing::exportedEventsWire({manyNames, manyNames, manyNames, manyNames}, 1); // not 1 record
        QDBusPendingCall import = logs.remote().asyncCall(u"importevents"_qs, {QVariant::fromValue(malformed)});
        // A synchronous call sent after both. Its answer arriving while the import is still
        // pending shows that neither earlier call holds up the server.
        qint16 out = 0;
        logs.testfunction1(1, out); // reaches the log store after both
        QCOMPARE(out, qint16(2));
        // The import is still waiting in turn behind the blocked hand-over.
        QVERIFY2(!import.isFinished(), qPrintable(import.error().message()));

        // Ending the transaction frees the database. The hand-over then completes, and the import
        // is checked and refused.
        writing.reset();
        import.waitForFinished();
        QCOMPARE(import.error().name(), kErrors + u"InvalidArgument"_qs);
        handOver.waitForFinished();
        QVERIFY2(!handOver.isError(), qPrintable(handOver.error().message()));
        QCOMPARE(logs.GetApplicationName().recordCount(), 0); // nothing imported
    }

    // What the viewer and the tool window do to the stored log, end to end.
    void deletionAndImportOverTheBus()
    {
        EventLogFixture log;
        ServedCopy served(log.store.database().filePath());
        VERIFY_STARTED(served);
        bwdb::LogsProxy& logs = *served.logs;
        // Event ids of "Proj", in the order ChooseEvents returns them.
        const auto projectEvents = [&] { return EventLogFixture::eventIds(logs.ChooseEvents(u"Proj"_qs)); };

        // The remaining ten ids show exactly 2 and 4 removed.
        logs.delevent({2, 4});
        QCOMPARE(projectEvents(), (QList<qint32>{1, 5, 6, 7, 8, 9, 10, 11, 12, 3}));

        // This empties the project of events, but the application stays listed until DelInOfApp.
        logs.DelEvtOfApp(u"O'Brien's App"_qs);
        QCOMPARE(logs.ChooseEvents(u"Bob's Project"_qs).recordCount(), 0);
        QCOMPARE(EventLogFixture::sortedValues(logs.GetApplicationName()), (QStringList{"App", "O'Brien's App"}));
        logs.DelInOfApp(u"O'Brien's App"_qs);
        QCOMPARE(EventLogFixture::sortedValues(logs.GetApplicationName()), QStringList{"App"});

        // The #…# date form is accepted here, and it leaves no event in the fixture's log.
        logs.DelEventsBefore(u"#3/6/2024#"_qs);
        QCOMPARE(logs.ChooseEvents().recordCount(), 0);

        // The typed import sends the four expected text fields and one row, adding the event name
        // "Printed".
        logs.importevents(db::Recordset({{u"Application"_qs, db::FieldType::Text}, {u"Project"_qs, db::FieldType::Text},
                                         {u"EventName"_qs, db::FieldType::Text}, {u"Description"_qs, db::FieldType::Text}},
                                        {{u"Viewer's App"_qs, u"Main"_qs, u"Printed"_qs, u"A page was printed"_qs}}));
        QVERIFY(EventLogFixture::sortedValues(logs.GetEventNames()).contains(u"Printed"_qs));

        // After DeleteAllEvents, the logged event appears only once committed, hence QTRY. Its id
        // of 1 shows ids start again.
        logs.DeleteAllEvents();
        logs.LogEvents({testing::makeRecord(u"Viewer's App"_qs, u"Printed"_qs, {}, u"Main"_qs)});
        QTRY_COMPARE(EventLogFixture::eventIds(logs.ChooseEvents(u"Main"_qs)), QList<qint32>{1});
        // The event type from the import survives DeleteAllEvents.
        QCOMPARE(logs.GetEventIdforEventName(u"Printed"_qs, u"Viewer's App"_qs).recordCount(), 1); // the imported type

        // After FreeDataBase, applications and users read as empty.
        logs.FreeDataBase();
        QCOMPARE(logs.GetApplicationName().recordCount(), 0);
        QCOMPARE(logs.GetUser().recordCount(), 0);
    }

    // An answer larger than one bus message is refused whole and arrives in
    // pages through the proxy, equal to what the log store built: the pages
    // after the first in a memory file where the connection passes
    // descriptors, else over the bus.
    void largeAnswersArriveInPages()
    {
        QTemporaryDir dir;
        // 40000 events with 700-character descriptions, enough that the unpaged answer is refused
        // as too large.
        const QString file = bulkLog(dir, {.events = 40000, .variables = 0, .descriptionLength = 700});
        // tcp is set so the bus has a TCP address for the client without descriptor passing
        // further down.
        ServedCopy served(file, {.timerScale = 0.01, .tcp = true});
        VERIFY_STARTED(served);

        QCOMPARE(testing::busErrorOf([&] { served.logs->remote().call(u"ChooseEvents"_qs, {false, u""_qs, false, 0, false, u""_qs}); }),
                 kErrors + u"ResultTooLarge"_qs);

        // The paged answer holds the first page at index 0 and the total at 1. Index 2 is checked
        // above 1, and index 3 is the result id taken by NextRows and NextRowsFile.
        const QDBusMessage first = served.logs->remote().call(u"ChooseEventsPaged"_qs, {false, u""_qs, false, 0, false, u""_qs});
        const qint32 total = com::answer<qint32>(first, 1);
        QCOMPARE(total, 40000);
        QVERIFY(com::answer<db::Recordset>(first, 0).recordCount() < total);
        QVERIFY(com::answer<qint32>(first, 2) > 1);
        QVERIFY(com::answer<quint32>(first, 3) != 0);

        // Opens the same file in process to build the expected answer.
        bwdb::LogStore store{bwdb::EventDatabase(file)};
        bwdb::Logs inProcess(store);
        const db::Recordset expected = inProcess.ChooseEvents(std::nullopt, std::nullopt, std::nullopt);

        // The file holds every page NextRows would still have given; the result is then gone.
        const quint32 resultId = com::answer<quint32>(first, 3);
        const QDBusMessage rest = served.logs->remote().call(u"NextRowsFile"_qs, {QVariant::fromValue(resultId)});
        // The reader takes the descriptor, and appendedTo joins its pages after the first page.
        db::RecordsetFileReader pages(com::answer<QDBusUnixFileDescriptor>(rest).fileDescriptor());
        QVERIFY(pages.appendedTo(com::answer<db::Recordset>(first, 0)) == expected);
        // Once the file is handed out, the id is gone for both NextRows and NextRowsFile.
        for (const char* member : {"NextRows", "NextRowsFile"})
            QCOMPARE(testing::busErrorOf([&] { served.logs->remote().call(QString::fromLatin1(member), {QVariant::fromValue(resultId)}); }),
                     kErrors + u"UnknownResult"_qs);

        // The proxy's ChooseEvents gathers the pages itself, so its answer must equal the
        // in-process one row for row.
        const db::Recordset received = served.logs->ChooseEvents();
        QCOMPARE(received.recordCount(), expected.recordCount());
        QVERIFY(received == expected);
        QCOMPARE(served.logs->ChooseEvents(testing::bulkProject(7), 100).rows(),
                 inProcess.ChooseEvents(testing::bulkProject(7), 100, std::nullopt).rows());
        QVERIFY(served.logs->GetGraphs() == inProcess.GetGraphs());
        QVERIFY(served.logs->GetEventsForGraphs() == inProcess.GetEventsForGraphs());

        // A client whose connection cannot pass descriptors gets the same over the bus.
        QDBusConnection plain = QDBusConnection::connectToBus(served.bus.tcpAddress(), u"no-descriptors"_qs);
        QVERIFY(plain.isConnected());
        QVERIFY(!(plain.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing));
        {
            bwdb::LogsProxy overBus(plain);
            QVERIFY(overBus.ChooseEvents() == expected);
            QVERIFY(overBus.GetEventsForGraphs() == inProcess.GetEventsForGraphs());
        }
        QDBusConnection::disconnectFromBus(u"no-descriptors"_qs);
    }

    // A client that asks for large answers and leaves without reading them
    // takes them with it: the memory files the log store wrote for them
    // are closed.
    void unreadAnswersGoWithTheirClient()
    {
        QTemporaryDir dir;
        ServedCopy served(bulkLog(dir, {.events = 10000, .variables = 0, .descriptionLength = 300}));
        VERIFY_STARTED(served);
        // Process id of the log store, whose open descriptors are counted.
        const qint64 store = served.bus.pidOf(u"com.brackwell.BWDB"_qs);
        // Counts the store's descriptors whose link target contains "memfd:".
        const auto memoryFiles = [&] {
            const QDir fds(u"/proc/%1/fd"_qs.arg(store));
            const QStringList all = fds.entryList(QDir::Files | QDir::System);
            return std::count_if(all.begin(), all.end(), [&](const QString& fd) {
                return QFile::symLinkTarget(fds.filePath(fd)).contains(u"memfd:"_qs);
            });
        };
        const qsizetype before = memoryFiles();
        {
            // A connection of its own, so that this client can leave while the test's connection
            // stays.
            const QDBusConnection leaving = QDBusConnection::connectToBus(served.bus.address(), u"leaving"_qs);
            for (int object = 0; object < 3; ++object) {
                QDBusMessage create = QDBusMessage::createMethodCall(u"com.brackwell.BWDB"_qs, u"/"_qs,
                                                                     u"com.brackwell.ComponentServer"_qs, u"CreateObject"_qs);
                create << u"Logs"_qs;
                const QString path = com::answer<QDBusObjectPath>(leaving.call(create)).path();
                for (int answer = 0; answer < 2; ++answer) {
                    QDBusMessage ask = QDBusMessage::createMethodCall(u"com.brackwell.BWDB"_qs, path,
                                                                      u"com.brackwell.BWDB.Logs"_qs, u"ChooseEventsPaged"_qs);
                    ask.setArguments({false, u""_qs, false, 0, false, u""_qs});
                    QVERIFY(com::answer<qint32>(leaving.call(ask), 2) > 1);
                }
            }
            QCOMPARE(memoryFiles(), before + 6);
        }
        QDBusConnection::disconnectFromBus(u"leaving"_qs);
        // The store closes them after the client leaves, hence QTRY rather than an immediate
        // compare.
        QTRY_COMPARE(memoryFiles(), before);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestEventsBus)
#include "tst_eventsbus.moc"
