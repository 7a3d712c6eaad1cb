// Commit throughput of the log store, the speed of hand-overs on the bus, and
// how long other clients wait while a large call is checked.
// Prints `name: value unit (target: ...)` lines; not part of the test run.
#include "BWDB/LogStore.h"
#include "BWDB/client/LogsProxy.h"
#include "common/EventPack.h"
#include "common/PackedFile.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "tests/BWDB/Records.h"
#include "tests/BWDB/WireRecordset.h"
#include "tests/fixtures/TestBus.h"

#include <QCoreApplication>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <csignal>
#include <ctime>
#include <functional>
#include <cstdio>
#include <unistd.h>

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

constexpr int kStored = 100000; // the log the measured events go into
constexpr int kMeasured = 10000;
constexpr int kRuns = 3; // measured passes one after another; the best counts (a shared machine)

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Events per second of the fastest of kRuns calls of `pass` (each writing
// kMeasured events, the first into kStored), by the clock and by CPU time.
struct Rate {
    double wall = 0;
    double cpu = 0;
};
Rate bestOf(const std::function<void(int run)>& pass, const std::function<void(int run)>& prepare = {})
{
    Rate best;
    for (int run = 0; run < kRuns; ++run) {
        if (prepare)
            prepare(run);
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = cpuSeconds();
        pass(run);
        best.wall = std::max(best.wall, kMeasured / (clock.nsecsElapsed() / 1e9));
        best.cpu = std::max(best.cpu, kMeasured / (cpuSeconds() - cpuBefore));
    }
    return best;
}

double commitPass()
{
    QTemporaryDir dir;
    bwdb::LogStore store{bwdb::EventDatabase(dir.filePath(QStringLiteral("BWTracelet2000.db")))};
    store.start();
    for (int done = 0; done < kStored; done += kMeasured) {
        store.queue(makeEvents(kMeasured, done));
        store.engine().commitPass();
    }
    const qint64 sizeBefore = QFileInfo(store.database().filePath()).size();

    const Rate rate = bestOf([&](int) { store.engine().commitPass(); },
                             [&](int run) { store.queue(makeEvents(kMeasured, kStored + run * kMeasured)); });
    const qint64 growth = QFileInfo(store.database().filePath()).size() - sizeBefore;
    if (!store.queued().empty())
        std::printf("commit pass left %lld events queued\n", qlonglong(store.queued().size()));
    line("commit_events_per_second", rate.wall, "events/s", ">= 80000 into 100,000 events");
    line("commit_events_per_cpu_second", rate.cpu, "events/s", "none; the same by CPU time");
    line("commit_growth_per_event", growth / double(kRuns * kMeasured), "bytes", "< 1024");
    return rate.wall;
}

// The anchor: each event's Events row and variable rows as plain bound
// inserts of known name ids, all in one transaction, with no savepoints, no
// name look-ups and no queue. With `savepoints`, each event also inside a
// savepoint of its own and its variables in one statement, as the pass does.
Rate plainInserts(const QString& journalMode, bool savepoints)
{
    QTemporaryDir dir;
    const bwdb::EventDatabase database(dir.filePath(QStringLiteral("BWTracelet2000.db")));
    database.ensureCreated();
    const auto connection = database.open();
    connection->execute(QStringLiteral("PRAGMA journal_mode = %1").arg(journalMode));
    connection->execute(QStringLiteral("PRAGMA cache_size = -32768"));
    db::Statement event(*connection, QStringLiteral(
        "INSERT INTO Events (EventID, IconID, EventGroupsID, ApplicationID, EventTypesID, FunctionID, "
        "ClientMachine, SeverityID, ViewFlag, ProjectID, UserNameID, Notified) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'No')"));
    db::Statement variable(*connection, QStringLiteral(
        "INSERT INTO EventVariables (EventID, VariableName, VariableValue) VALUES (?, ?, ?)"));
    db::Statement variables(*connection, QStringLiteral(
        "INSERT INTO EventVariables (EventID, VariableName, VariableValue) VALUES "
        "(?, ?, ?), (?, ?, ?), (?, ?, ?), (?, ?, ?), (?, ?, ?)"));
    db::Statement savepoint(*connection, QStringLiteral("SAVEPOINT e"));
    db::Statement release(*connection, QStringLiteral("RELEASE e"));
    int number = 1;
    const auto insert = [&](const EventRecordList& events) {
        db::Transaction transaction(*connection);
        for (const EventRecord& r : events) {
            const int n = number++;
            if (savepoints)
                savepoint.run();
            event.run({n, 3, n % 5 + 1, n % 10 + 1, n % 50 + 1, n % 20 + 1, r.ComputerName, 1, false, n % 10 + 1, 1});
            if (savepoints) {
                QVariantList values;
                for (int i = 1; i < r.Names.size(); ++i)
                    values << n << r.Names[i] << r.Values[i];
                variables.run(values);
                release.run();
            } else {
                for (int i = 1; i < r.Names.size(); ++i)
                    variable.run({n, r.Names[i], r.Values[i]});
            }
        }
        transaction.commit();
    };
    for (int done = 0; done < kStored; done += kMeasured)
        insert(makeEvents(kMeasured, done));
    QList<EventRecordList> measured;
    for (int run = 0; run < kRuns; ++run)
        measured.append(makeEvents(kMeasured, kStored + run * kMeasured));
    return bestOf([&](int run) { insert(measured[run]); });
}

void commitAnchors(double commit)
{
    const Rate plain = plainInserts(QStringLiteral("DELETE"), false);
    line("plain_insert_events_per_second", plain.wall, "events/s", "none; anchor: plain bound inserts of the same events");
    line("plain_insert_events_per_cpu_second", plain.cpu, "events/s", "none; the same by CPU time");
    line("commit_share_of_plain_insert", 100 * commit / plain.wall, "%", "none");
    // The journal mode of the commit connection, chosen by this measurement.
    for (const char* mode : {"DELETE", "TRUNCATE", "PERSIST", "WAL"}) {
        const Rate replica = plainInserts(QString::fromLatin1(mode), true);
        std::printf("pass_replica_journal_%s: %.1f events/s, %.1f per CPU second (target: none; the pass's "
                    "statements on known name ids)\n", mode, replica.wall, replica.cpu);
    }
    std::fflush(stdout);
}

// LogEvents as other bus callers use it; the marshal's own hand-over, which
// carries the hand-over target, is measured by bench_eventroad.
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
    line("handover_events_per_second", kBatches * 1000 / seconds, "events/s",
         "reported; LogEvents of other bus callers, the marshal's hand-over is bench_eventroad's");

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
    line("handover_events_per_second_4_in_flight", kBatches * 1000 / (clock.nsecsElapsed() / 1e9), "events/s", "reported");
    bus.stopService(QStringLiteral("com.brackwell.BWDB"), SIGKILL); // the spooled events are not needed

}

// The longest wait of another client's calls, made one after another while
// the log store reads, checks and spools what `large` sends (it is answered
// only when done), in milliseconds.
qint64 longestAnswerWhile(const testing::TestBus& bus, const std::function<QDBusPendingCall()>& large)
{
    const QString name = QStringLiteral("bench other client");
    bwdb::LogsProxy other(QDBusConnection::connectToBus(bus.address(), name));
    qint16 out = 0;
    other.testfunction1(1, out); // its object made out of the measurement
    QDBusPendingCall call = large();
    QElapsedTimer clock;
    qint64 longest = 0;
    do {
        clock.start();
        other.testfunction1(1, out);
        longest = std::max(longest, clock.elapsed());
    } while (!call.isFinished());
    call.waitForFinished();
    if (call.isError())
        std::printf("# the large call ended in %s\n", qPrintable(call.error().name()));
    QDBusConnection::disconnectFromBus(name);
    return longest;
}

// Another client on a thread of its own, calling the log store every
// kPauseMs from its creation until longestWait() and keeping the longest wait
// for an answer, as a client of the tool window or the viewer would.
class OtherClient {
public:
    static constexpr int kPauseMs = 10;

    explicit OtherClient(const testing::TestBus& bus)
    {
        std::promise<void> ready;
        std::future<void> started = ready.get_future();
        thread_ = std::thread([this, address = bus.address(), ready = std::move(ready)]() mutable {
            const QString name = QStringLiteral("bench other client");
            {
                bwdb::LogsProxy other(QDBusConnection::connectToBus(address, name));
                qint16 out = 0;
                other.testfunction1(1, out); // its object made out of the measurement
                ready.set_value();
                QElapsedTimer clock;
                while (!stop_) {
                    clock.start();
                    other.testfunction1(1, out);
                    longest_ = std::max<qint64>(longest_, clock.elapsed());
                    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
                }
            }
            QDBusConnection::disconnectFromBus(name);
        });
        started.wait();
    }
    ~OtherClient() { longestWait(); }

    // Stops calling; the longest wait in milliseconds.
    qint64 longestWait()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return longest_;
    }

private:
    std::atomic<bool> stop_ = false;
    std::atomic<qint64> longest_ = 0;
    std::thread thread_;
};

// Waits for `call`; says so when it failed.
void waitFor(QDBusPendingCall call)
{
    call.waitForFinished();
    if (call.isError())
        std::printf("# a call ended in %s: %s\n", qPrintable(call.error().name()), qPrintable(call.error().message()));
}

// A LogEventsPackedFile call of `marshal` carrying `packedList` in a memory file.
QDBusPendingCall handOverFile(const bwdb::LogsProxy& marshal, const QByteArray& packedList)
{
    const int file = packedfile::create(packedList);
    QDBusPendingCall call = marshal.remote().asyncCall(
        QStringLiteral("LogEventsPackedFile"),
        {QUuid::createUuid().toString(), QVariant::fromValue(QDBusUnixFileDescriptor(file))}, 120000);
    ::close(file);
    return call;
}

// A list of 27 MiB of events.
QByteArray handOverOf27MiB()
{
    const EventRecord one = makeEvents(1, 0).first();
    return eventpack::list(makeEvents(27 * 1024 * 1024 / eventpack::packedSize(one), 0));
}

// Other clients are answered while a large hand-over is checked and spooled,
// and while a large malformed import is checked before it is refused.
void answersMeanwhile()
{
    testing::TestBus bus({.timerScale = 1000, .sessionLimits = true}); // no commit pass during the measurement
    bwdb::LogsProxy marshal(bus.connection());
    const auto handOverFile = [&](const QByteArray& packedList) { return ::handOverFile(marshal, packedList); };
    const EventRecord one = makeEvents(1, 0).first();
    const QByteArray many = handOverOf27MiB();
    line("answer_wait_during_handover_27MiB", double(longestAnswerWhile(bus, [&] { return handOverFile(many); })), "ms",
         "< 100 ms");
    EventRecord huge = one;
    huge.Values.last() = QString((eventpack::kMaxRecordBytes - eventpack::packedSize(one)) / 2, u'h');
    const QByteArray largest = eventpack::list({huge});
    line("answer_wait_during_handover_16MiB_event", double(longestAnswerWhile(bus, [&] { return handOverFile(largest); })),
         "ms", "< 100 ms");

    testing::registerWireTypes();
    const QStringList column(600000, QString(100, u'd')); // 60 MB of descriptions
    const auto malformed = testing::exportedEventsWire({column, column.mid(0, 1), column.mid(0, 1), column.mid(0, 1)}, 1);
    line("answer_wait_during_import_refusal_60MB", double(longestAnswerWhile(bus, [&] {
             return marshal.remote().asyncCall(QStringLiteral("importevents"), {QVariant::fromValue(malformed)}, 120000);
         })), "ms", "< 100 ms");
    // The same message to a member the log store does not have: the wait the
    // bus and the connection alone cause, carrying 60 MB.
    line("answer_wait_during_unknown_member_60MB", double(longestAnswerWhile(bus, [&] {
             return marshal.remote().asyncCall(QStringLiteral("NoSuchMember"), {QVariant::fromValue(malformed)}, 120000);
         })), "ms", "none; the floor of the line above");
    bus.stopService(QStringLiteral("com.brackwell.BWDB"), SIGKILL); // the spooled events are not needed
}

// Three 27 MiB hand-overs back to back: the second and third are sent while
// the first is committed. Another client calls all along, until every event
// of the three is committed.
void backToBack()
{
    testing::TestBus bus({.sessionLimits = true});
    bwdb::LogsProxy marshal(bus.connection());
    const QByteArray many = handOverOf27MiB();
    const qint64 events = 3 * eventpack::count(many, eventpack::kMaxRecordBytes);
    const db::Connection database(bus.dataDir() + QStringLiteral("/BWTracelet2000.db"), db::Connection::Mode::ReadOnly);
    const auto committed = [&] { return database.scalar(QStringLiteral("SELECT COUNT(*) FROM Events")).toLongLong(); };

    OtherClient other(bus);
    QElapsedTimer clock;
    clock.start();
    waitFor(handOverFile(marshal, many));
    while (committed() == 0) // the first one's pass has started: its first events are in
        QThread::msleep(20);
    const QDBusPendingCall second = handOverFile(marshal, many);
    const QDBusPendingCall third = handOverFile(marshal, many);
    waitFor(second);
    waitFor(third);
    while (committed() < events)
        QThread::msleep(100);
    line("answer_wait_during_3_handovers_27MiB_back_to_back", double(other.longestWait()), "ms",
         "< 100 ms, until all three are committed");
    line("three_handovers_27MiB_committed_after", clock.elapsed() / 1000.0, "s", "reported");
    bus.stopService(QStringLiteral("com.brackwell.BWDB"), SIGKILL);
}

// importevents of new names over the bus, each size into a fresh log store,
// and the longest wait of another client meanwhile.
void imports()
{
    const struct {
        int rows;
        const char* target;
    } sizes[] = {{5000, "< 1000 ms"}, {20000, "< 2000 ms"}, {100000, "< 5000 ms, in proportion to the rows"}};
    for (const auto& size : sizes) {
        testing::TestBus bus({.timerScale = 1000, .sessionLimits = true});
        bwdb::LogsProxy viewer(bus.connection());
        const QVariant exported = QVariant::fromValue(testing::newEventNames(size.rows));
        OtherClient other(bus);
        QElapsedTimer clock;
        clock.start();
        waitFor(viewer.remote().asyncCall(QStringLiteral("importevents"), {exported}, 600000));
        const double ms = double(clock.elapsed());
        const QByteArray name = QByteArray("import_") + QByteArray::number(size.rows) + "_new_names";
        line(name.constData(), ms, "ms", size.target);
        line((QByteArray("answer_wait_during_") + name).constData(), double(other.longestWait()), "ms", "< 1000 ms");
        bus.stopService(QStringLiteral("com.brackwell.BWDB"), SIGTERM);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList parts = app.arguments().mid(1); // "commit", "handover", "answers", "backtoback", "import"; none means all
    if (parts.isEmpty() || parts.contains(QStringLiteral("commit")))
        commitAnchors(commitPass());
    if (parts.isEmpty() || parts.contains(QStringLiteral("handover")))
        handOver();
    if (parts.isEmpty() || parts.contains(QStringLiteral("answers")))
        answersMeanwhile();
    if (parts.isEmpty() || parts.contains(QStringLiteral("backtoback")))
        backToBack();
    if (parts.isEmpty() || parts.contains(QStringLiteral("import")))
        imports();
    return 0;
}
