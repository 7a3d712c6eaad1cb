// The log store against what other programs do to its files, with the
// events of many clients acknowledged and waiting:
//   held:    another program holds the database in a transaction for 30 s as
//            a client starts the log store, with 1,000 events committed and
//            241,000 waiting; how long the client waits, and the events in
//            the live log once the other program let go (each once);
//   removed: the database removed while 8 clients' 480,000 events wait;
//   damaged: one spool row cut to half its length while they wait;
// for the last two, the events committed, once each, the events the log
// says were lost, and whether a hand-over made after it was committed.
// Prints `name: value unit (target: ...)` lines; not part of the test run.
//
//   bench_storerecovery [part: held, removed, damaged; default all]
#include "BWDB/client/LogsProxy.h"
#include "bench/BenchFigures.h"
#include "bench/HandOvers.h"
#include "bench/StoreRuns.h"
#include "platform/base/Descriptors.h"
#include "platform/db/Connection.h"
#include "tests/BWDB/StoreProcess.h"
#include "tests/fixtures/TestBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <optional>

using namespace tracelet;
using namespace tracelet::bench;

namespace {

void held()
{
    testing::TestBus bus;
    handOver(bus, 0, 1000);
    QElapsedTimer wait;
    wait.start();
    while (committed(databaseOf(bus)).rows < 1000 && wait.elapsed() < 30000)
        QThread::msleep(100);
    handOver(bus, 1000, 241000);
    bus.stopService(kService, SIGKILL); // acknowledged: what is not committed waits in the spool

    std::optional<db::Connection> program(std::in_place, databaseOf(bus));
    program->execute(QStringLiteral("BEGIN EXCLUSIVE"));
    QElapsedTimer clock;
    clock.start();
    const double servedMs = bench::msUntilServed(bus.connection());
    while (clock.elapsed() < 30000)
        QThread::msleep(100);
    program->execute(QStringLiteral("ROLLBACK"));
    program.reset();
    awaitEmptySpool(databaseOf(bus), 120);
    const Committed events = committed(databaseOf(bus));
    bench::line("storerecovery_held_30s.client_served", servedMs, "ms", "a few seconds; -1 when refused");
    bench::line("storerecovery_held_30s.events_in_the_live_log", double(events.distinct), "events", "242000");
    bench::line("storerecovery_held_30s.events_committed_twice", double(events.rows - events.distinct), "events", "0");
    bench::line("storerecovery_held_30s.files_set_aside",
                double(QDir(bus.dataDir()).entryList({QStringLiteral("*.damaged-*")}).size()), "files", "0");
    bus.stopService(kService, SIGTERM);
}

// 480,000 events handed over by 8 clients, then `harm` done to the files
// while they wait, then a hand-over of 1,000 more; the figures under `name`.
void harmed(const char* name, const std::function<void(const testing::TestBus&)>& harm)
{
    testing::TestBus bus({.sessionLimits = true});
    struct rlimit own {};
    ::getrlimit(RLIMIT_NOFILE, &own);
    testing::StoreProcess store(bus, QStringLiteral(TRACELET_STORE_PROGRAM), own.rlim_cur, own.rlim_max);
    QElapsedTimer started;
    started.start();
    while (!bus.hasOwner(kService) && started.elapsed() < 10000)
        QThread::msleep(20);
    handOver(bus, 0, 8 * kPerClient);
    harm(bus);
    handOver(bus, 8 * kPerClient, 1000);
    awaitEmptySpool(databaseOf(bus), 300);
    bus.stopService(kService, SIGTERM, 60000);
    const Committed events = committed(databaseOf(bus));
    const QString prefix = QStringLiteral("storerecovery_%1_480000_waiting.").arg(QLatin1String(name));
    const qint64 lost = eventsSaidLost(store.output());
    bench::line(qPrintable(prefix + QStringLiteral("events_committed")), double(events.distinct), "events",
                "481000 less those the log says were lost (less those committed into a removed file before it went)");
    bench::line(qPrintable(prefix + QStringLiteral("events_committed_twice")), double(events.rows - events.distinct),
                "events", "0");
    bench::line(qPrintable(prefix + QStringLiteral("events_the_log_says_were_lost")), double(lost), "events",
                "only those whose bytes are gone");
    const bool later = db::Connection(databaseOf(bus), db::Connection::Mode::ReadOnly)
                           .scalar(QStringLiteral("SELECT COUNT(*) FROM EventVariables WHERE VariableName = 'n' AND "
                                                  "CAST(VariableValue AS INTEGER) >= ?"), {8 * kPerClient})
                           .toLongLong() == 1000;
    bench::line(qPrintable(prefix + QStringLiteral("hand_over_after_it_committed")), later ? 1 : 0, "", "1");
}

} // namespace

int main(int argc, char** argv)
{
    descriptors::raiseLimit();
    QCoreApplication app(argc, argv);
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (part.isEmpty() || part == u"held")
        held();
    if (part.isEmpty() || part == u"removed")
        harmed("removed", [](const testing::TestBus& bus) {
            bench::line("storerecovery_removed_480000_waiting.events_committed_before_the_removal",
                        double(committed(databaseOf(bus)).distinct), "events", "those the passes committed meanwhile");
            for (const QString& file : {QString(), QStringLiteral("-journal")})
                QFile::remove(databaseOf(bus) + file);
        });
    if (part.isEmpty() || part == u"damaged")
        harmed("damaged", [](const testing::TestBus& bus) {
            const db::Connection program(databaseOf(bus));
            for (int attempt = 0; attempt < 6; ++attempt) { // passes follow each other: the program waits its turn
                try {
                    program.execute(QStringLiteral("UPDATE CommitQueue SET Record = substr(Record, 1, length(Record) / 2) "
                                                   "WHERE Seq = (SELECT MAX(Seq) FROM CommitQueue)"));
                    return;
                } catch (const Error&) {
                }
            }
        });
    return 0;
}
