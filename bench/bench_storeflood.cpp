// One client floods the log store with one-event hand-over files, sent
// without waiting for their answers and handed over again when answered
// Busy, under three descriptor limits: how long another client waits at the
// longest, probing every 100 ms during the flood and after it; how long the
// log store takes to end on a SIGTERM sent into a second flood; and how many
// of the events, all handed over again to the next log store, are lost or
// doubled. Prints `name: value unit (target: ...)` lines; not part of the
// test run.
//
//   bench_storeflood [part: limit20000, soft1024, hard1024; default all]
#include "BWDB/client/LogsProxy.h"
#include "bench/BenchFigures.h"
#include "bench/HandOvers.h"
#include "platform/base/Descriptors.h"
#include "tests/BWDB/StoreProcess.h"
#include "tests/fixtures/TestBus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <csignal>

using namespace tracelet;

namespace {

const QString kService = QStringLiteral("com.brackwell.BWDB");

struct Flood {
    QString name;
    rlim_t soft;
    rlim_t hard;
    int handOvers;
};

// Hands events [first, first + count) over one at a time under their keys
// until each is taken, probing meanwhile; the longest probe, -1 when one
// failed.
double handOverAll(const testing::TestBus& bus, const bench::StoreClient& client, int first, int count)
{
    QList<int> pending;
    for (int i = first; i < first + count; ++i)
        pending.append(i);
    double longest = 0;
    const auto probeOnce = [&] {
        const double waited = bench::msUntilServed(bus.connection());
        longest = waited < 0 || longest < 0 ? -1 : std::max(longest, waited);
    };
    while (!pending.isEmpty()) {
        QList<std::pair<int, QDBusPendingCall>> calls;
        for (const int i : std::as_const(pending))
            calls.append({i, client.handOver(QStringLiteral("flood-%1").arg(i), bench::eventList(i, 1))});
        pending.clear();
        const auto finished = [&] {
            return std::all_of(calls.begin(), calls.end(), [](const auto& call) { return call.second.isFinished(); });
        };
        while (!finished()) {
            probeOnce();
            QThread::msleep(100);
        }
        for (const auto& [i, call] : calls)
            if (call.isError())
                pending.append(i);
    }
    probeOnce();
    return longest;
}

void measure(const Flood& flood)
{
    testing::TestBus bus({.sessionLimits = true});
    testing::StoreProcess store(bus, QStringLiteral(TRACELET_STORE_PROGRAM), flood.soft, flood.hard);
    QElapsedTimer started;
    started.start();
    while (!bus.hasOwner(kService) && started.elapsed() < 10000)
        QThread::msleep(20);
    const QString prefix = QStringLiteral("storeflood_%1_handovers_at_%2.").arg(flood.handOvers).arg(flood.name);
    {
        const bench::StoreClient client(bus.address(), QStringLiteral("flood"));
        const double longest = handOverAll(bus, client, 0, flood.handOvers);
        bench::line(qPrintable(prefix + QStringLiteral("longest_wait_of_another_client")), longest, "ms",
                    "a few seconds, under the bus's 25000 ms call timeout; -1 when a client was refused");

        // A second flood, and SIGTERM into it.
        QList<QDBusPendingCall> second;
        for (int i = flood.handOvers; i < 2 * flood.handOvers; ++i)
            second.append(client.handOver(QStringLiteral("flood-%1").arg(i), bench::eventList(i, 1)));
        QThread::msleep(300);
        QElapsedTimer clock;
        clock.start();
        const bool ended = bus.stopService(kService, SIGTERM, 60000);
        bench::line(qPrintable(prefix + QStringLiteral("ended_after_sigterm_into_a_flood")),
                    ended ? clock.nsecsElapsed() / 1e6 : -1, "ms", "<= 5000 ms; -1 when it had not ended after 60 s");
        for (QDBusPendingCall& call : second)
            call.waitForFinished();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("flood"));
    {
        // Every one handed over again, to the next log store: keyed, none is taken twice.
        const bench::StoreClient client(bus.address(), QStringLiteral("again"));
        handOverAll(bus, client, flood.handOvers, flood.handOvers);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("again"));
    const QString file = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
    qint64 distinct = 0;
    qint64 rows = 0;
    QElapsedTimer wait;
    wait.start();
    do { // until the next log store's passes have committed them
        const db::Connection database(file, db::Connection::Mode::ReadOnly);
        rows = database.scalar(QStringLiteral("SELECT COUNT(*) FROM EventVariables WHERE VariableName = 'n'")).toLongLong();
        distinct = database.scalar(QStringLiteral(
            "SELECT COUNT(DISTINCT VariableValue) FROM EventVariables WHERE VariableName = 'n'")).toLongLong();
        QThread::msleep(200);
    } while (rows < 2 * flood.handOvers && wait.elapsed() < 60000);
    bench::line(qPrintable(prefix + QStringLiteral("events_lost")), double(2 * flood.handOvers - distinct), "events", "0");
    bench::line(qPrintable(prefix + QStringLiteral("events_committed_twice")), double(rows - distinct), "events", "0");
    bus.stopService(kService, SIGTERM, 60000);
}

} // namespace

int main(int argc, char** argv)
{
    descriptors::raiseLimit(); // the flooding client holds one per hand-over under way
    QCoreApplication app(argc, argv);
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    struct rlimit own {};
    ::getrlimit(RLIMIT_NOFILE, &own);
    const rlim_t high = std::min<rlim_t>(own.rlim_max, 20000);
    const QList<Flood> floods = {{QStringLiteral("limit20000"), high, high, 6000},
                                 {QStringLiteral("soft1024"), 1024, own.rlim_max, 3000},
                                 {QStringLiteral("hard1024"), 1024, 1024, 3000}};
    for (const Flood& flood : floods)
        if (part.isEmpty() || part == flood.name)
            measure(flood);
    return 0;
}
