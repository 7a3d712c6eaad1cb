// Speed of the event queries on a large log, in the log store and delivered
// to a client over the bus, with what the client and the log store hold.
// Prints `name: value unit (target: ...)` lines; not part of the test run.
//
//   bench_queries [database file]
//
// The log (1,000,000 events of 200 applications and 2,000 event types, 5
// variables each) is generated into the given file, or into
// bench-queries-1M.db in the working folder, unless that file already exists.
#include "bench/BenchFigures.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/EventQueries.h"
#include "BWDB/ResultPages.h"
#include "BWDB/client/LogsProxy.h"
#include "platform/base/Memory.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/registry/Registry.h"
#include "tests/BWDB/BulkEvents.h"
#include "tests/fixtures/TestBus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <unistd.h>

using namespace tracelet::bench;

using namespace tracelet;

namespace {

// Used both to generate a new log and to check the row counts the queries return.
const testing::BulkShape kShape{.events = 1000000, .applications = 200, .eventTypes = 2000, .variables = 5};
const QString kStore = QStringLiteral("com.brackwell.BWDB");

// An existing file is reused, so the million events are generated only once. Otherwise the schema
// is created first and then filled, and the time taken is printed.
void ensureLog(const bwdb::EventDatabase& database)
{
    if (QFileInfo::exists(database.filePath())) {
        database.ensureCreated(); // indexes added since the file was made
        return;
    }
    std::printf("generating %d events into %s ...\n", kShape.events, qPrintable(database.filePath()));
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    database.ensureCreated();
    testing::fillBulkEvents(*database.open(), kShape);
    std::printf("generated in %.1f s\n", clock.elapsed() / 1e3);
}

// Steps through a statement's rows, building nothing: what finding the rows
// costs in the engine alone.
void stepThrough(const db::Connection& connection, const QString& sql, const QVariantList& values = {})
{
    // `run` yields the first row and `next` each later one. The loop ends at the first false and
    // does nothing with the rows themselves.
    db::Statement statement(connection, sql);
    for (bool row = statement.run(values); row; row = statement.next()) {
    }
}

// CPU seconds a process has used so far.
double cpuSeconds(const QString& pid)
{
    // The process name in /proc/<pid>/stat is in parentheses and may contain spaces, so fields are
    // split after the last ')' plus one space. The first split field is then the state, and
    // indexes 11 and 12 are user and system time in clock ticks. For example, 250 + 50 ticks at
    // 100 per second gives 3 s. A file that cannot be opened gives 0.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The inner query takes the project's newest 1,000 events by time, then by ID; the outer one puts
// them back oldest first. The one `?` is the project ID.
const QString kProjectNewest = QStringLiteral(
    R"(SELECT * FROM (SELECT Events.EventID, Events.ViewFlag, Severity.SeverityString, Events.TimeStamps,
       Application.ApplicationName, Events.IconID, EventGroups.EventGroupsString, EventTypes.EventTypesString,
       Project.ProjectName, "Function".FunctionName, EventTypes.EventTypesDescription, "User".UserName,
       Events.ClientMachine, Events.Notified
     FROM Events, Application, EventGroups, "Function", EventTypes, Severity, Project, "User"
     WHERE Events.ProjectID = ? AND Events.ProjectID = Project.ProjectID
       AND Events.ApplicationID = Application.ApplicationID AND "User".UserNameID = Events.UserNameID
       AND Events.EventGroupsID = EventGroups.EventGroupsID AND EventGroups.ProjectID = Project.ProjectID
       AND Events.EventTypesID = EventTypes.EventTypesID AND EventTypes.ProjectID = Project.ProjectID
       AND Events.FunctionID = "Function".FunctionID AND "Function".ProjectID = Project.ProjectID
       AND Events.SeverityID = Severity.SeverityID AND Severity.ProjectID = Project.ProjectID
     ORDER BY Events.TimeStamps DESC, Events.EventID DESC LIMIT 1000) ORDER BY TimeStamps, EventID)");

// The count is checked once before timing. Each figure is the median of 21 runs, and the
// engine-only anchor binds project ID 17 to match `bulkProject(17)`.
void serverTimes(const bwdb::EventDatabase& database)
{
    const bwdb::EventQueries queries(database);
    const QString project = testing::bulkProject(17);
    if (queries.chooseEvents(project, 1000, std::nullopt).recordCount() != 1000)
        std::printf("ChooseEvents did not give 1000 events\n");
    line("choose_events_project_newest_1000", medianMs(21, [&] { queries.chooseEvents(project, 1000, std::nullopt); }),
         "ms", "<= 8 ms in the log store");
    const auto connection = database.open();
    line("choose_events_project_newest_1000_engine_only",
         medianMs(21, [&] { stepThrough(*connection, kProjectNewest, {17}); }), "ms",
         "none; anchor: the same rows stepped through in the engine on an open connection");
    // Each run builds its own EventDatabase and EventQueries, so opening the connection is part of
    // the time.
    line("choose_events_project_newest_1000_fresh_connection", medianMs(21, [&] {
             const bwdb::EventDatabase fresh(database.filePath());
             bwdb::EventQueries(fresh).chooseEvents(project, 1000, std::nullopt);
         }),
         "ms", "none; anchor: the same on a connection of its own, as each query once opened");
    // Asks for the events after the stamp `bulkStamp` gives for position 980,000 (1,000,000 −
    // 20,000).
    line("choose_events_project_after_date",
         medianMs(21, [&] { queries.chooseEvents(project, std::nullopt, testing::bulkStamp(kShape, kShape.events - 20000)); }),
         "ms", "none; the tool window's poll");
    // `id` grows by 4,999 before each call, so successive runs ask for events 5,000, 9,999, 14,998
    // and so on.
    int id = 1;
    line("get_variables_for_event_id", medianMs(201, [&] { queries.variablesForEvent(id += 4999); }), "ms", "<= 1 ms");
}

// The processor time an answer cost each process it went through.
struct AnswerCost {
    double wallMs = 0;
    double store = 0;
    double daemon = 0;
    double client = 0;
    double total() const { return store + daemon + client; }
};

// Each process's CPU time is read before and after `answer`. "self" stands for this program, which
// is the client.
AnswerCost costOf(const QString& store, const QString& daemon, const std::function<void()>& answer)
{
    const QString self = QStringLiteral("self");
    const double before[] = {cpuSeconds(store), cpuSeconds(daemon), cpuSeconds(self)};
    AnswerCost cost;
    cost.wallMs = ms(answer);
    cost.store = cpuSeconds(store) - before[0];
    cost.daemon = cpuSeconds(daemon) - before[1];
    cost.client = cpuSeconds(self) - before[2];
    return cost;
}

// The processor time the engine alone takes to step through a query's rows.
double engineSeconds(const db::Connection& connection, const db::Query& query)
{
    const double before = cpuSeconds(QStringLiteral("self"));
    stepThrough(connection, query.sql, query.values);
    return cpuSeconds(QStringLiteral("self")) - before;
}

// The lines of one answer of 1,000,000 rows beside the engine alone.
void costLines(const QByteArray& name, const AnswerCost& cost, double engine)
{
    // Prefixes each figure name with `name`, for example "choose_events_1000000_cpu_client".
    const auto figure = [&](const char* part, double value, const char* unit, const char* target) {
        line((name + part).constData(), value, unit, target);
    };
    figure("_cpu_log_store", cost.store, "s", "none; part of the ratio below");
    figure("_cpu_bus_daemon", cost.daemon, "s", "none; part of the ratio below");
    figure("_cpu_client", cost.client, "s", "none; part of the ratio below");
    figure("_cpu_engine_only", engine, "s", "none; anchor: the same rows stepped through in the engine");
    // For example, 4.5 s across the three processes against 1.5 s in the engine gives 3 x.
    figure("_cpu_vs_engine", cost.total() / engine, "x", "<= 3");
}

// Runs on a bus of its own. The DBQ value is written before the proxy's first call, pointing at
// the same file that `ensureLog` prepared.
void delivery(const bwdb::EventDatabase& database)
{
    testing::TestBus bus;
    registry::write(registry::Hive::LocalMachine, QStringLiteral("SOFTWARE\\ODBC\\ODBC.INI\\DSBWTracelet2000"),
                    QStringLiteral("DBQ"), database.filePath());
    bwdb::LogsProxy logs(bus.connection());
    logs.GetApplicationName(); // start-up out of the measurement
    // The IDs are kept as text because `cpuSeconds` and `statusMiB` build /proc paths from them.
    const QString store = QString::number(bus.pidOf(kStore));
    const QString daemon = QString::number(bus.pidOf(QStringLiteral("org.freedesktop.DBus")));
    const bwdb::EventQueries queries(database);
    const auto connection = database.open();

    // Freed memory is handed back first and the resident size taken as the baseline. The peak is
    // then reset, so VmHWM below counts only from this point.
    memory::giveBackFreed();
    const double clientBefore = statusMiB(QStringLiteral("self"), "VmRSS");
    resetPeak();
    db::Recordset all;
    const AnswerCost chosen = costOf(store, daemon, [&] { all = logs.ChooseEvents(); });
    const double wireMiB = bwdb::ResultPages::wireBytes(all, 0, all.recordCount()) / 1048576.0;
    // Peak and held memory are measured above the baseline and reported relative to the wire size:
    // a 300 MiB peak over a 150 MiB answer reads as 2 x.
    const double clientPeak = statusMiB(QStringLiteral("self"), "VmHWM") - clientBefore;
    const double clientHeld = statusMiB(QStringLiteral("self"), "VmRSS") - clientBefore;
    if (all.recordCount() != kShape.events)
        std::printf("ChooseEvents delivered %lld rows, not %d\n", qlonglong(all.recordCount()), kShape.events);
    line("choose_events_1000000_over_bus", chosen.wallMs, "ms", "<= 1500 ms, every event delivered to a client");
    costLines("choose_events_1000000",  chosen,
              engineSeconds(*connection, queries.chooseEventsQuery(std::nullopt, std::nullopt, std::nullopt)));
    line("choose_events_1000000_wire_size", wireMiB, "MiB", "none; what the answer weighs on the bus");
    line("choose_events_1000000_client_peak", clientPeak / wireMiB, "x wire size", "<= 2");
    line("choose_events_1000000_client_held", clientHeld / wireMiB, "x wire size", "<= 1.5; the recordset once fetched");
    line("log_store_peak", statusMiB(store, "VmHWM") / wireMiB, "x wire size",
         "none; anchor: 4.3 when the answer was held row by row");
    // `resident` is filled by `secondsUntilUnder`, which waits for the log store to fall below 100
    // MiB.
    double resident = 0;
    const double seconds = secondsUntilUnder(store, 100, resident);
    line("log_store_resident_after_answer", resident, "MiB", "< 100 MiB once the answer is handed over");
    line("log_store_back_under_100_mib", seconds, "s", "0 s: as soon as the answer is handed over");
    // The million-row recordset is released before GetGraphs, so its memory does not weigh on the
    // next measurement.
    all = db::Recordset();
    memory::giveBackFreed();

    qsizetype graphRows = 0;
    const AnswerCost graphs = costOf(store, daemon, [&] { graphRows = logs.GetGraphs().recordCount(); });
    line("get_graphs_1000000_over_bus", graphs.wallMs, "ms", "<= 1000 ms, through the paged form");
    if (graphRows != kShape.events)
        std::printf("GetGraphs delivered %lld rows, not %d\n", qlonglong(graphRows), kShape.events);
    costLines("get_graphs_1000000", graphs, engineSeconds(*connection, queries.graphsQuery()));
}

} // namespace

// `delivery` runs before `serverTimes`, and its TestBus ends when `delivery` returns.
// `serverTimes` then opens the file directly.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bwdb::EventDatabase database(arguments.size() > 1 ? arguments.at(1) : QStringLiteral("bench-queries-1M.db"));
    ensureLog(database);
    delivery(database);
    serverTimes(database);
    return 0;
}
