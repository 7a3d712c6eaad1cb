// Commit throughput of the log store, and the speed of hand-overs on the bus.
// Prints `name: value unit (target: ...)` lines; not part of the test run.
#include "BWDB/LogStore.h"
#include "BWDB/client/LogsProxy.h"
#include "platform/db/Connection.h"
#include "tests/fixtures/TestBus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

using namespace tracelet;

namespace {

// Events of 10 applications and 50 event types, each with 5 variables.
EventRecordList makeEvents(int count, int offset)
{
    EventRecordList events;
    events.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int n = offset + i;
        EventRecord r;
        r.ComputerName = QStringLiteral("bench-host");
        r.Application = QStringLiteral("Application %1").arg(n % 10);
        r.ProjectName = QStringLiteral("Project %1").arg(n % 10);
        r.Category = QStringLiteral("Category %1").arg(n % 5);
        r.EventName = QStringLiteral("Event %1").arg(n % 50);
        r.MethodName = QStringLiteral("Procedure%1").arg(n % 20);
        r.Comment = QStringLiteral("Comment of event type %1").arg(n % 50);
        r.Severity = QStringLiteral("Moderate");
        r.Icon = QStringLiteral("3");
        r.User = QStringLiteral("bench");
        r.Names = {QString(), QStringLiteral("Operating System"), QStringLiteral("Total Physical Memory"),
                   QStringLiteral("strFile"), QStringLiteral("lngCount"), QStringLiteral("dblRatio")};
        r.Values = {QString(), QStringLiteral("Linux "), QStringLiteral("25769803776"),
                    QStringLiteral("/home/user/file%1.txt").arg(n), QString::number(n), QStringLiteral("0.25")};
        events.append(r);
    }
    return events;
}

void line(const char* name, double value, const char* unit, const char* target)
{
    std::printf("%s: %.1f %s (target: %s)\n", name, value, unit, target);
    std::fflush(stdout);
}

void commitPass()
{
    QTemporaryDir dir;
    bwdb::LogStore store{bwdb::EventDatabase(dir.filePath(QStringLiteral("BWTracelet2000.db")))};
    store.start();
    for (int done = 0; done < 100000; done += 10000) {
        store.queue(makeEvents(10000, done));
        store.engine().commitPass();
    }
    const qint64 sizeBefore = QFileInfo(store.database().filePath()).size();

    store.queue(makeEvents(10000, 100000));
    QElapsedTimer clock;
    clock.start();
    store.engine().commitPass();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 growth = QFileInfo(store.database().filePath()).size() - sizeBefore;
    if (!store.queued().empty())
        std::printf("commit pass left %lld events queued\n", qlonglong(store.queued().size()));
    line("commit_events_per_second", 10000 / seconds, "events/s", ">= 30000");
    line("commit_growth_per_event", growth / 10000.0, "bytes", "< 1024");
}

void handOver()
{
    testing::TestBus bus({.timerScale = 1000}); // no commit pass during the measurement
    bwdb::LogsProxy logs(bus.connection());
    const EventRecordList batch = makeEvents(1000, 0);
    logs.LogEvents(batch); // start-up out of the measurement
    QElapsedTimer clock;
    clock.start();
    constexpr int kBatches = 100;
    for (int i = 0; i < kBatches; ++i)
        logs.LogEvents(batch);
    const double seconds = clock.nsecsElapsed() / 1e9;
    line("handover_events_per_second", kBatches * 1000 / seconds, "events/s", ">= 100000");

    // Four hand-overs in flight at once, as from four data marshals.
    clock.restart();
    QList<QDBusPendingCall> inFlight;
    for (int i = 0; i < kBatches; ++i) {
        if (inFlight.size() == 4)
            inFlight.takeFirst().waitForFinished();
        inFlight.append(logs.LogEventsAsync(batch));
    }
    for (QDBusPendingCall& call : inFlight)
        call.waitForFinished();
    line("handover_events_per_second_4_in_flight", kBatches * 1000 / (clock.nsecsElapsed() / 1e9), "events/s", ">= 100000");
    bus.stopService(QStringLiteral("com.brackwell.BWDB"), SIGKILL); // the spooled events are not needed

}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList parts = app.arguments().mid(1); // "commit", "handover"; none means both
    if (parts.isEmpty() || parts.contains(QStringLiteral("commit")))
        commitPass();
    if (parts.isEmpty() || parts.contains(QStringLiteral("handover")))
        handOver();
    return 0;
}
