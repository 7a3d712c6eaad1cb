// Speed of the event queries on a large log, in the log store and delivered
// to a client over the bus. Prints `name: value unit (target: ...)` lines; not
// part of the test run.
//
//   bench_queries [database file]
//
// The log (1,000,000 events of 200 applications and 2,000 event types, 5
// variables each) is generated into the given file, or into
// bench-queries-1M.db in the working folder, unless that file already exists.
#include "BWDB/EventDatabase.h"
#include "BWDB/EventQueries.h"
#include "BWDB/client/LogsProxy.h"
#include "BWDB/ResultPages.h"
#include "platform/registry/Registry.h"
#include "tests/BWDB/BulkEvents.h"
#include "tests/fixtures/TestBus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tracelet;

namespace {

const testing::BulkShape kShape{.events = 1000000, .applications = 200, .eventTypes = 2000, .variables = 5};
constexpr int kDelivered = 100000;

void line(const char* name, double value, const char* unit, const char* target)
{
    std::printf("%s: %.2f %s (target: %s)\n", name, value, unit, target);
    std::fflush(stdout);
}

// The median of `runs` timings of `work`, in milliseconds.
double medianMs(int runs, const std::function<void()>& work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.append(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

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

void serverTimes(const bwdb::EventDatabase& database)
{
    const bwdb::EventQueries queries(database);
    const QString project = testing::bulkProject(17);
    if (queries.chooseEvents(project, 1000, std::nullopt).recordCount() != 1000)
        std::printf("ChooseEvents did not give 1000 events\n");
    line("choose_events_project_newest_1000", medianMs(21, [&] { queries.chooseEvents(project, 1000, std::nullopt); }),
         "ms", "<= 20 ms server time");
    line("choose_events_project_after_date",
         medianMs(21, [&] { queries.chooseEvents(project, std::nullopt, testing::bulkStamp(kShape, kShape.events - 20000)); }),
         "ms", "none; the tool window's poll");
    int id = 1;
    line("get_variables_for_event_id", medianMs(201, [&] { queries.variablesForEvent(id += 4999); }), "ms", "<= 1 ms");
    const QString after = testing::bulkStamp(kShape, kShape.events - kDelivered);
    line("choose_events_100000_server", medianMs(3, [&] { queries.chooseEvents(std::nullopt, std::nullopt, after); }),
         "ms", "none; part of the delivery below");
}

void delivery(const bwdb::EventDatabase& database)
{
    testing::TestBus bus;
    registry::write(registry::Hive::LocalMachine, QStringLiteral("SOFTWARE\\ODBC\\ODBC.INI\\DSBWTracelet2000"),
                    QStringLiteral("DBQ"), database.filePath());
    bwdb::LogsProxy logs(bus.connection());
    const QString after = testing::bulkStamp(kShape, kShape.events - kDelivered);
    qsizetype rows = 0;
    const double ms = medianMs(3, [&] { rows = logs.ChooseEvents(std::nullopt, std::nullopt, after).recordCount(); });
    if (rows != kDelivered)
        std::printf("ChooseEvents delivered %lld rows, not %d\n", qlonglong(rows), kDelivered);
    line("choose_events_100000_over_bus", ms, "ms", "<= 1500 ms, delivered to the client");

    // What the pages weigh: the whole answer, and the largest page sent.
    const db::Recordset all = bwdb::EventQueries(database).chooseEvents(std::nullopt, std::nullopt, after);
    bwdb::ResultPages pages;
    const bwdb::ResultPages::Page first = pages.first(all);
    qint64 largest = bwdb::ResultPages::wireBytes(first.rows, 0, first.rows.recordCount());
    int count = 1;
    for (qsizetype received = first.rows.recordCount(); received < all.recordCount(); ++count) {
        const db::Recordset next = pages.next(first.resultId);
        largest = std::max(largest, bwdb::ResultPages::wireBytes(next, 0, next.recordCount()));
        received += next.recordCount();
    }
    line("choose_events_100000_whole_answer", bwdb::ResultPages::wireBytes(all, 0, all.recordCount()) / 1048576.0, "MiB",
         "none; a bus message may hold 32 MiB on a default daemon");
    line("choose_events_100000_largest_page", largest / 1048576.0, "MiB", "<= 32 MiB, the bus message limit");
    line("choose_events_100000_pages", count, "pages", "none");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bwdb::EventDatabase database(arguments.size() > 1 ? arguments.at(1) : QStringLiteral("bench-queries-1M.db"));
    ensureLog(database);
    serverTimes(database);
    delivery(database);
    return 0;
}
