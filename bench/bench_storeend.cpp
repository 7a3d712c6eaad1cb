// A log store that ends (SIGTERM) while a mail waits for an answer that never
// comes: how long until a client that starts a new log store meanwhile is
// served, and how long the old one takes to end. Median of three runs.
// Prints `name: value unit (target: ...)` lines; not part of the test run.
#include "BWDB/client/LogsProxy.h"
#include "bench/BenchFigures.h"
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<double> served, ended;
    for (int i = 0; i < 3; ++i) {
        const Run run = endWithAMailUnanswered();
        served.append(run.servedMs);
        ended.append(run.endedMs);
    }
    std::sort(served.begin(), served.end());
    std::sort(ended.begin(), ended.end());
    bench::line("storeend_client_served_after_sigterm", served.at(1), "ms",
                "< 25000 ms, the bus's limit for starting a service; -1 when the client was refused");
    bench::line("storeend_old_store_ended_after_sigterm", ended.at(1), "ms", "< 10000 ms");
    return 0;
}
