// How long the parts that must not wait on another take: a mail transfer and
// a page to a peer that takes the connection and never answers (each ends at
// its time limit), a writer meeting an answer whose read is still held, and
// how many SetDebug calls a burst of logging calls brings (paced). The tests
// check what happens; these are the figures. Prints `name: value unit
// (target: ...)` lines; not part of the test run.
//
//   bench_timelimits [part: mail, pager, writer, setdebug; default all]
#include "BWDB/ResultPages.h"
#include "BWDataLog/LogStoreLink.h"
#include "BWDataLog/client/LogDataProxy.h"
#include "bench/BenchFigures.h"
#include "platform/db/Connection.h"
#include "platform/mail/Smtp.h"
#include "platform/pager/Snpp.h"
#include "tests/fixtures/SnppGateway.h"
#include "tests/fixtures/TestBus.h"
#include "tests/platform/mail/SilentMailServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tracelet;
using namespace tracelet::bench;

namespace {

constexpr int kRuns = 5;

void silentMailServer()
{
    const testing::SilentMailServer silent;
    const mail::Message message{QStringLiteral("alice@example.org"), QStringLiteral("Hello"), QStringLiteral("line\r\n")};
    line("smtp_send_to_silent_server", medianMs(kRuns, [&] { mail::send(message, silent.account()); }), "ms",
         "< 5000 ms; its time limit is 700 ms");
}

void silentPagingGateway()
{
    testing::SnppGateway gateway;
    gateway.setSilent(true);
    line("snpp_send_to_silent_gateway", medianMs(kRuns, [&] {
             pager::snpp::send(QStringLiteral("127.0.0.1"), gateway.port(), QStringLiteral("4711"), QStringLiteral("x"),
                               {1000, 600});
         }), "ms", "< 5000 ms; its time limit is 600 ms");
}

// A write to a table while an answer of 2,000 rows from it is held
// half-read: the held read gives way, so the writer does not wait.
void writerMeetsAHeldAnswer()
{
    QTemporaryDir dir;
    db::Connection writer(dir.filePath(QStringLiteral("events.db")));
    writer.execute(QStringLiteral("CREATE TABLE T (n INTEGER, s TEXT)"));
    {
        db::Transaction filling(writer);
        for (int n = 0; n < 2000; ++n)
            writer.execute(QStringLiteral("INSERT INTO T VALUES (?, ?)"), {n, QString(100, QChar(u'a' + n % 26))});
        filling.commit();
    }
    db::Connection reader(writer.filePath());
    bwdb::ResultPages pages(20000);
    const db::Query all{QStringLiteral("SELECT n, s FROM T ORDER BY n"), {}};
    QList<double> waits;
    for (int round = 0; round < kRuns; ++round) {
        pages.first(reader, all); // held until the writer comes
        waits.append(ms([&] { writer.execute(QStringLiteral("UPDATE T SET s = ?"), {QString::number(round)}); }));
    }
    std::sort(waits.begin(), waits.end());
    line("writer_wait_for_a_held_answer", waits.at(waits.size() / 2), "ms",
         "< 5000 ms, half the busy time-out; the held read gives way at once");
}

int committedEvents(const testing::TestBus& bus)
{
    try {
        return db::Connection(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"), db::Connection::Mode::ReadOnly)
            .scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toInt();
    } catch (const std::exception&) {
        return 0; // not created yet
    }
}

void waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// 20 logging calls one after another on the bus, with the marshal's own
// timers: SetDebug goes out at the first, and once more at the end of the
// pacing interval for the calls in between.
void setDebugPacing()
{
    testing::TestBus bus;
    bwdatalog::LogDataProxy program(bus.connection());
    const auto logOnTheBus = [&](const QString& eventName) {
        program.remote().call(QStringLiteral("LogEvent"),
                              {QStringLiteral("0"), QStringLiteral("App"), QStringLiteral("P"), QStringLiteral("Cat"),
                               eventName, QStringLiteral("Main"), QStringLiteral("c"), QStringLiteral("Low"),
                               QStringLiteral("1"), QStringLiteral("NoFlag"), QVariant::fromValue(QVariantList{})});
    };
    logOnTheBus(QStringLiteral("warm"));
    waitFor([&] { return committedEvents(bus) == 1; }, 30000); // the Logs object exists
    waitFor([] { return false; }, 2 * bwdatalog::LogStoreLink::kSetDebugPacingMs); // the warm call's pacing is over

    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--address"), bus.address(), QStringLiteral("type='method_call',member='SetDebug'")});
    monitor.waitForReadyRead(10000); // it is watching once it says so
    monitor.readAll();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i)
        logOnTheBus(QStringLiteral("e%1").arg(i));
    const double elapsed = clock.nsecsElapsed() / 1e6;
    waitFor([] { return false; }, 2 * bwdatalog::LogStoreLink::kSetDebugPacingMs); // the last interval ends
    const QByteArray seen = monitor.readAll();
    monitor.terminate();
    monitor.waitForFinished(5000);
    const qsizetype setDebugs = seen.count("member=SetDebug");
    const double bound = 2 + elapsed / bwdatalog::LogStoreLink::kSetDebugPacingMs;
    line("logging_calls_20_on_the_bus", elapsed, "ms", "none; how long the burst took");
    std::printf("setdebug_calls_for_20_logging_calls: %lld calls (target: <= %.0f, 2 + the burst's time / the pacing "
                "interval of %d ms)\n", static_cast<long long>(setDebugs), bound, bwdatalog::LogStoreLink::kSetDebugPacingMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tracelet.*.info=false")); // each failed transfer says so
    const QStringList parts = app.arguments().mid(1);
    const auto wanted = [&](const char* part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); };
    if (wanted("mail"))
        silentMailServer();
    if (wanted("pager"))
        silentPagingGateway();
    if (wanted("writer"))
        writerMeetsAHeldAnswer();
    if (wanted("setdebug"))
        setDebugPacing();
    return 0;
}
