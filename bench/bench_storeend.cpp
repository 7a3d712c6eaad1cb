// A log store that ends (SIGTERM) while a mail waits for an answer that never
// comes, or while 600,000 handed-over events wait: how long until a client
// that starts a new log store meanwhile is served, and how long the old one
// takes to end. And a start with 2.5 million events (1.3 GB) in the spool:
// how long its activating client waits. Median of three runs. Prints
// `name: value unit (target: ...)` lines; not part of the test run.
//
//   bench_storeend [part: mail, waiting, spooled; default all]
#include "BWDB/EventDatabase.h"
#include "BWDB/client/LogsProxy.h"
#include "bench/BenchFigures.h"
#include "bench/HandOvers.h"
#include "tests/BWDB/BusMail.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/SmtpSink.h"
#include "tests/fixtures/TestBus.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <csignal>

using namespace tracelet;

namespace {

const QString kService = QStringLiteral("com.brackwell.BWDB");

bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z "); // a zombie has ended
}

struct Run {
    double servedMs = -1;
    double endedMs = -1;
};

// SIGTERM to the log store, and a client that starts the next one at once.
Run endNow(const testing::TestBus& bus)
{
    const qint64 pid = bus.pidOf(kService);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(pid), SIGTERM);
    bus.waitUntilGone(kService);
    Run run;
    try {
        bwdb::LogsProxy client(bus.connection());
        run.servedMs = clock.nsecsElapsed() / 1e6;
    } catch (const Error&) {
    }
    while (running(pid) && clock.elapsed() < 120000)
        QThread::msleep(20);
    run.endedMs = clock.nsecsElapsed() / 1e6;
    return run;
}

Run endWithAMailUnanswered()
{
    testing::TestBus bus({.timerScale = 0.01});
    testing::SmtpSink late({.answerDelaySeconds = 3600});
    testing::enableMail(bus, late.server());
    {
        bwdb::LogsProxy logs(bus.connection());
        logs.LogEvents({testing::makeRecord(QStringLiteral("App"), QStringLiteral("Saved"))});
        QThread::msleep(500); // committed
        bool success = false, repeat = true;
        logs.AddEmailContact(QStringLiteral("Carol"), QStringLiteral("carol@example.org"), QString(), QString(), success);
        logs.AddToNotifications(QStringLiteral("App"), QStringLiteral("Saved"), QStringLiteral("Carol"),
                                QStringLiteral("Email"), repeat);
        bwdb::LogsProxy dialog(bus.connection()); // a notification pass
    }
    QElapsedTimer wait;
    wait.start();
    while (late.messages().isEmpty() && wait.elapsed() < 20000)
        QThread::msleep(20);
    if (late.messages().isEmpty())
        return {};

    return endNow(bus);
}

// 10 clients hand over 60,000 events each while no pass runs; once all are
// spooled, SIGTERM, and a client starts the next log store at once.
Run endWithEventsWaiting(qint64& accounted)
{
    constexpr int kClients = 10;
    constexpr int kEvents = 60000;
    testing::TestBus bus({.timerScale = 1000}); // the commit timer waits: everything waits in the spool
    QList<QDBusPendingCall> calls;
    std::vector<std::unique_ptr<bench::StoreClient>> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.push_back(std::make_unique<bench::StoreClient>(bus.address(), QStringLiteral("client-%1").arg(c)));
        calls.append(clients.back()->handOver(QStringLiteral("key-%1").arg(c), bench::eventList(c * kEvents, kEvents)));
    }
    for (QDBusPendingCall& call : calls)
        call.waitForFinished();

    const Run run = endNow(bus);

    const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
    const db::Connection database(file, db::Connection::Mode::ReadOnly);
    const qint64 committed = database.scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toLongLong();
    const qint64 distinct = database.scalar(QStringLiteral(
        "SELECT COUNT(DISTINCT VariableValue) FROM EventVariables WHERE VariableName = 'n'")).toLongLong();
    accounted = committed == distinct ? committed + bench::spooledEvents(file) : -1;
    for (int c = 0; c < kClients; ++c)
        QDBusConnection::disconnectFromBus(QStringLiteral("client-%1").arg(c));
    return run;
}

// A spool of `rows` hand-overs of `perRow` events of about 520 bytes, as a log
// store that ended leaves it, written straight into the database.
void fillSpool(const QString& file, int rows, int perRow)
{
    bwdb::EventDatabase(file).ensureCreated();
    const db::Connection database(file);
    db::Transaction transaction(database);
    db::Statement insert(database, QStringLiteral("INSERT INTO CommitQueue (Events, Record) VALUES (?, ?)"));
    const QString note = QStringLiteral("a note of the kind an event carries, long enough to make it weigh what "
                                        "the events of the field weigh");
    for (int row = 0; row < rows; ++row) {
        EventRecordList records = eventpack::unpack(bench::eventList(row * perRow, perRow));
        for (EventRecord& record : records) {
            record.Names.append(QStringLiteral("Note"));
            record.Values.append(note);
        }
        insert.run({perRow, eventpack::list(records)});
    }
    transaction.commit();
}

// How long a client that starts the log store waits to be served, with
// 2.5 million events in the spool.
double startWithAFullSpool()
{
    testing::TestBus bus({.timerScale = 1000});
    fillSpool(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"), 42, 60000);
    const double servedMs = bench::msUntilServed(bus.connection());
    bus.stopService(kService, SIGKILL);
    return servedMs;
}

void report(const char* name, QList<Run> runs, const char* servedTarget, const char* endedTarget)
{
    QList<double> served, ended;
    for (const Run& run : runs) {
        served.append(run.servedMs);
        ended.append(run.endedMs);
    }
    std::sort(served.begin(), served.end());
    std::sort(ended.begin(), ended.end());
    bench::line(qPrintable(QStringLiteral("%1_client_served_after_sigterm").arg(QLatin1String(name))), served.at(1),
                "ms", servedTarget);
    bench::line(qPrintable(QStringLiteral("%1_old_store_ended_after_sigterm").arg(QLatin1String(name))), ended.at(1),
                "ms", endedTarget);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (part.isEmpty() || part == u"mail") {
        QList<Run> runs;
        for (int i = 0; i < 3; ++i)
            runs.append(endWithAMailUnanswered());
        report("storeend", runs, "< 25000 ms, the bus's limit for starting a service; -1 when the client was refused",
               "< 10000 ms");
    }
    if (part.isEmpty() || part == u"waiting") {
        QList<Run> runs;
        QList<qint64> accounted;
        for (int i = 0; i < 3; ++i) {
            qint64 events = 0;
            runs.append(endWithEventsWaiting(events));
            accounted.append(events);
        }
        report("storeend_600000_waiting", runs, "<= 5000 ms; -1 when the client was refused", "<= 5000 ms");
        for (const qint64 events : accounted)
            bench::line("storeend_600000_waiting.events_committed_or_spooled_once", double(events), "events",
                        "600000 in every run; -1 when one was committed twice");
    }
    if (part.isEmpty() || part == u"spooled") {
        QList<double> served;
        for (int i = 0; i < 3; ++i)
            served.append(startWithAFullSpool());
        std::sort(served.begin(), served.end());
        bench::line("storestart_2520000_spooled.client_served", served.at(1), "ms",
                    "<= 2000 ms whatever the spool holds; -1 when the client was refused");
    }
    return 0;
}
