// The road of an event: client processes make LogEvent calls into the real
// data marshal and log store (C++ programs through LogDataProxy and its
// direct channel, a Python program on the bus), then every event is looked up
// in the event database. Runs 1 and 8 clients, each once more with the log
// store killed halfway, and measures the marshal's hand-over to the log store
// in 1,000-event batches, and the calls of 1 and 8 clients while every
// processor is busy against socket round trips between processes. Prints `name: value unit (target: ...)` lines; not
// part of the test run.
//
//   bench_eventroad [calls per client, default 20000] [part: anchors, clients,
//                   handover, backlog, contended, hugecall, 8clients; default all]
#include "BWDataLog/DataMarshal.h"
#include "BWDataLog/LogData.h"
#include "BWDataLog/LogStoreLink.h"
#include "BWDataLog/client/LogDataProxy.h"
#include "common/EventPack.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "bench/BenchFigures.h"
#include "tests/fixtures/TestBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tracelet;

namespace {

const QString kStore = QStringLiteral("com.brackwell.BWDB");

struct Call {
    qint64 startUs = 0;
    qint64 ns = 0;
};

struct Outcome {
    std::vector<std::vector<Call>> calls; // per client, by sequence number
    qint64 lost = 0;
    qint64 doubled = 0;
    std::vector<qint64> callToCommitMs;
    bool sound = false; // every event stored once, no database set aside
};

void line(const QString& name, double value, const char* unit, const char* target, int decimals = 1)
{
    std::printf("%s: %.*f %s (target: %s)\n", qPrintable(name), decimals, value, unit, target);
    std::fflush(stdout);
}

template <typename T>
T percentile(std::vector<T> values, double p)
{
    if (values.empty())
        return T{};
    const auto k = std::size_t(p * double(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[k];
}

bool waitForLine(QProcess& process, const QByteArray& text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (process.canReadLine())
            if (process.readLine().trimmed() == text)
                return true;
        process.waitForReadyRead(50);
    }
    return false;
}

// Starts the marshal and the log store before anything is timed: a paused
// call still wakes the log store.
std::unique_ptr<bwdatalog::LogDataProxy> warmUp(const testing::TestBus& bus)
{
    auto proxy = std::make_unique<bwdatalog::LogDataProxy>(bus.connection());
    proxy->TLPause(true, QStringLiteral("Warm-up"));
    proxy->LogEvent(QStringLiteral("0"), QStringLiteral("Warm-up"), QStringLiteral("Warm-up"), QStringLiteral("-"),
                    QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("Low"), QStringLiteral("1"),
                    QStringLiteral("NoFlag"));
    const QDeadlineTimer deadline(30000);
    while (!bus.hasOwner(kStore) && !deadline.hasExpired())
        QThread::msleep(20);
    return proxy;
}

std::vector<Call> readCalls(const QString& file)
{
    std::vector<Call> calls;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& row : in.readAll().split('\n')) {
        const QList<QByteArray> parts = row.split(' ');
        if (parts.size() == 3)
            calls.push_back({parts.at(1).toLongLong(), parts.at(2).toLongLong()});
    }
    return calls;
}

// The rows of `table`; 0 while the database cannot be read (not yet made,
// or locked by the log store's start-up).
qint64 rowsOf(const QString& database, const QString& table)
{
    try {
        return db::Connection(database, db::Connection::Mode::ReadOnly)
            .scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))
            .toLongLong();
    } catch (const std::exception&) {
        return 0;
    }
}

qint64 committedCount(const QString& database) { return rowsOf(database, QStringLiteral("Events")); }

// The hand-overs the log store spooled and has not committed yet.
qint64 spooledRows(const QString& database) { return rowsOf(database, QStringLiteral("CommitQueue")); }

// Waits until every event is in the database, then a while longer so a late
// duplicate would show.
void waitForCommits(const QString& database, qint64 expected)
{
    const QDeadlineTimer deadline(180000);
    while (committedCount(database) < expected && !deadline.hasExpired())
        QThread::msleep(200);
    QThread::msleep(3000);
}

void check(const QString& database, Outcome& outcome)
{
    const db::Connection c(database, db::Connection::Mode::ReadOnly);
    db::Statement q(c, QStringLiteral(
        "SELECT client.VariableValue, seq.VariableValue, e.TimeStamps FROM Events e "
        "JOIN EventVariables client ON client.EventID = e.EventID AND client.VariableName = 'client' "
        "JOIN EventVariables seq ON seq.EventID = e.EventID AND seq.VariableName = 'seq'"));
    std::vector<std::vector<int>> seen(outcome.calls.size());
    for (std::size_t i = 0; i < outcome.calls.size(); ++i)
        seen[i].assign(outcome.calls[i].size(), 0);
    for (bool more = q.run(); more; more = q.next()) {
        const int client = q.value(0).toInt();
        const int seq = q.value(1).toInt();
        if (client < 0 || std::size_t(client) >= seen.size() || seq < 0 || std::size_t(seq) >= seen[client].size())
            continue;
        if (++seen[client][seq] == 1) {
            const qint64 committedMs =
                QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
            outcome.callToCommitMs.push_back(committedMs - outcome.calls[client][seq].startUs / 1000);
        }
    }
    for (const auto& client : seen)
        for (int n : client) {
            outcome.lost += n == 0 ? 1 : 0;
            outcome.doubled += n > 1 ? 1 : 0;
        }
}

// The kinds of instrumented program: a C++ program through LogDataProxy, or
// a plain bus client in Python (python3-dbus).
enum class Kind { Cpp, Python };

using Clients = std::vector<std::unique_ptr<QProcess>>;

// Starts `clients` programs of `kind`, each making `callsPerClient` calls
// (its times go to `outputs`), and tells them to go once all are ready;
// empty when one did not come up.
Clients startClients(const testing::TestBus& bus, Kind kind, int clients, int callsPerClient, const QTemporaryDir& outputs)
{
    Clients processes;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    const QString program = kind == Kind::Python ? QStringLiteral("/usr/bin/python3")
                                                 : QCoreApplication::applicationDirPath() + QStringLiteral("/bench_eventroad_client");
    QStringList prefix;
    if (kind == Kind::Python)
        prefix.append(QStringLiteral(TRACELET_BENCH_DIR "/bench_eventroad_client.py"));
    for (int i = 0; i < clients; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, prefix + QStringList{QString::number(i), QString::number(callsPerClient),
                                                     outputs.filePath(QStringLiteral("client%1.txt").arg(i))});
        processes.push_back(std::move(process));
    }
    for (auto& process : processes)
        if (!waitForLine(*process, "ready", 30000))
            return {};
    for (auto& process : processes)
        process->write("go\n");
    for (auto& process : processes)
        process->waitForBytesWritten(5000);
    return processes;
}

// Waits for every client to end and reads the times of its calls.
bool finishClients(Clients& processes, const QTemporaryDir& outputs, Outcome& outcome)
{
    for (std::size_t i = 0; i < processes.size(); ++i) {
        QProcess& process = *processes[i];
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(600000);
        if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            std::fprintf(stderr, "client %d failed\n", int(i));
            return false;
        }
        outcome.calls.push_back(readCalls(outputs.filePath(QStringLiteral("client%1.txt").arg(i))));
    }
    return true;
}

// Prints whether every event was stored once; true when so.
bool printSoundness(const QString& name, const testing::TestBus& bus, const Outcome& outcome)
{
    line(name + QStringLiteral(".events_lost"), double(outcome.lost), "events", "0");
    line(name + QStringLiteral(".events_doubled"), double(outcome.doubled), "events", "0");
    // A database the log store's start-up took for damaged is set aside beside it.
    const qsizetype setAside = QDir(bus.dataDir()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).size();
    line(name + QStringLiteral(".databases_set_aside"), double(setAside), "files", "0");
    return outcome.lost == 0 && outcome.doubled == 0 && setAside == 0;
}

// The calls' times, over all clients.
struct Figures {
    double medianUs = 0;
    double p99Us = 0;
    double maxUs = 0;
    double callsPerSecond = 0;
};

Figures figuresOf(const Outcome& outcome)
{
    std::vector<double> latencyUs;
    qint64 firstUs = std::numeric_limits<qint64>::max();
    qint64 lastUs = 0;
    for (const auto& client : outcome.calls)
        for (const Call& call : client) {
            latencyUs.push_back(double(call.ns) / 1000.0);
            firstUs = std::min(firstUs, call.startUs);
            lastUs = std::max(lastUs, call.startUs + call.ns / 1000);
        }
    const double seconds = double(std::max<qint64>(1, lastUs - firstUs)) / 1e6;
    return {percentile(latencyUs, 0.5), percentile(latencyUs, 0.99), percentile(latencyUs, 1.0),
            double(latencyUs.size()) / seconds};
}

// `clients` programs of `kind` log `callsPerClient` events each, the log store
// killed halfway when `killStore`; prints the call-to-commit times and
// whether every event was stored once, named `name`. Nothing when a client
// failed.
std::optional<Outcome> logThroughTheRoad(const QString& name, int clients, int callsPerClient, bool killStore, Kind kind)
{
    testing::TestBus bus;
    const auto warm = warmUp(bus);
    QTemporaryDir outputs;
    Clients processes = startClients(bus, kind, clients, callsPerClient, outputs);
    if (processes.empty()) {
        std::fprintf(stderr, "%s: a client did not come up\n", qPrintable(name));
        return std::nullopt;
    }

    const QString database = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
    qint64 spooledAtKill = 0;
    if (killStore) {
        bool halfway = false;
        while (!halfway)
            for (auto& process : processes)
                halfway = halfway || waitForLine(*process, "half", 10);
        // The kill lands while hand-overs wait in the log store's spool, so
        // the restart has to take them up.
        const QDeadlineTimer deadline(5000);
        while ((spooledAtKill = spooledRows(database)) == 0 && !deadline.hasExpired())
            QThread::msleep(5);
        ::kill(pid_t(bus.pidOf(kStore)), SIGKILL);
    }
    Outcome outcome;
    if (!finishClients(processes, outputs, outcome))
        return std::nullopt;

    waitForCommits(database, qint64(clients) * callsPerClient);
    check(database, outcome);
    line(name + QStringLiteral(".call_to_commit_median"), double(percentile(outcome.callToCommitMs, 0.5)), "ms", "reported");
    line(name + QStringLiteral(".call_to_commit_p99"), double(percentile(outcome.callToCommitMs, 0.99)), "ms", "reported");
    line(name + QStringLiteral(".call_to_commit_max"), double(percentile(outcome.callToCommitMs, 1.0)), "ms", "<= 3000");
    if (killStore)
        line(name + QStringLiteral(".spool_rows_at_kill"), double(spooledAtKill), "hand-overs", "reported; 0: the kill tested no spool");
    outcome.sound = printSoundness(name, bus, outcome);
    return outcome;
}

bool run(int clients, int callsPerClient, bool killStore, Kind kind = Kind::Cpp)
{
    const QString name = QStringLiteral("%1%2_client%3%4")
                             .arg(kind == Kind::Python ? QStringLiteral("python_") : QString())
                             .arg(clients)
                             .arg(clients == 1 ? "" : "s")
                             .arg(killStore ? QStringLiteral("_store_killed") : QString());
    const std::optional<Outcome> outcome = logThroughTheRoad(name, clients, callsPerClient, killStore, kind);
    if (!outcome)
        return false;
    const Figures figures = figuresOf(*outcome);
    const bool cpp = kind == Kind::Cpp;
    line(name + QStringLiteral(".logevent_median"), figures.medianUs, "us",
         cpp ? "<= 50" : "reported, not slower than before the direct channel");
    line(name + QStringLiteral(".logevent_p99"), figures.p99Us, "us", cpp ? "<= 200" : "reported");
    line(name + QStringLiteral(".logevent_max"), figures.maxUs, "us", "reported");
    line(name + QStringLiteral(".calls_per_second"), figures.callsPerSecond, "calls/s",
         !cpp ? "reported, not fewer than before the direct channel" : clients == 1 ? ">= 20000" : ">= 60000");
    return outcome->sound;
}

// A log store that stops answering while 8 clients log about twice the
// marshal's memory limit: the marshal's size at its peak, and once the log
// store answers again and has everything.
bool backlog(int callsPerClient)
{
    constexpr int kClients = 8;
    testing::TestBus bus;
    const auto warm = warmUp(bus);
    const QString marshal = QString::number(bus.pidOf(QStringLiteral("com.brackwell.BWDataLog")));
    const pid_t store = pid_t(bus.pidOf(kStore));
    const double atStart = bench::statusMiB(marshal, "VmRSS");
    QTemporaryDir outputs;
    ::kill(store, SIGSTOP);
    Clients processes = startClients(bus, Kind::Cpp, kClients, callsPerClient, outputs);
    double peak = atStart;
    auto running = [&] {
        return std::any_of(processes.begin(), processes.end(),
                           [](const auto& p) { return p->state() != QProcess::NotRunning; });
    };
    while (!processes.empty() && running()) {
        peak = std::max(peak, bench::statusMiB(marshal, "VmRSS"));
        QThread::msleep(20);
        for (auto& process : processes)
            process->waitForFinished(0);
    }
    ::kill(store, SIGCONT);
    Outcome outcome;
    if (processes.empty() || !finishClients(processes, outputs, outcome)) {
        std::fprintf(stderr, "backlog: a client failed\n");
        return false;
    }
    const QString database = bus.dataDir() + QStringLiteral("/BWTracelet2000.db");
    waitForCommits(database, qint64(kClients) * callsPerClient);
    const double after = bench::statusMiB(marshal, "VmRSS");
    check(database, outcome);
    const double queuedMiB = double(kClients) * callsPerClient * 450 / (1024 * 1024); // about 450 bytes an event
    std::printf("backlog.events_logged_while_the_store_stopped: %d events (about %.0f MiB of queue)\n",
                kClients * callsPerClient, queuedMiB);
    line(QStringLiteral("backlog.marshal_rss_at_start"), atStart, "MiB", "reported");
    line(QStringLiteral("backlog.marshal_rss_peak"), peak, "MiB", "the start + about 64 MiB of queue at most");
    line(QStringLiteral("backlog.marshal_rss_after_hand_over"), after, "MiB", "back near the start");
    return printSoundness(QStringLiteral("backlog"), bus, outcome);
}

// What any call costs on this machine before the marshal does anything: a
// round trip to the bus daemon, and a Ping answered by the marshal's process.
void busFloor()
{
    testing::TestBus bus;
    const auto warm = warmUp(bus);
    const QString marshal = bus.connection().interface()->serviceOwner(QStringLiteral("com.brackwell.BWDataLog")).value();
    auto medianOf = [&](const QDBusMessage& message) {
        std::vector<double> us;
        for (int i = 0; i < 5000; ++i) {
            QElapsedTimer clock;
            clock.start();
            bus.connection().call(message);
            us.push_back(double(clock.nsecsElapsed()) / 1000.0);
        }
        return percentile(us, 0.5);
    };
    line(QStringLiteral("reference.bus_daemon_roundtrip_median"),
         medianOf(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"))),
         "us", "none: the floor of any call");
    line(QStringLiteral("reference.marshal_ping_median"),
         medianOf(QDBusMessage::createMethodCall(marshal, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"),
                                                 QStringLiteral("Ping"))),
         "us", "none: the floor of a call into the marshal");

    // A request of a logging call's size and a short answer between two
    // threads over a Unix stream socket: the floor of the direct channel.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return;
    constexpr int kRounds = 5000;
    std::thread echo([fd = fds[1]] {
        char buffer[512];
        for (int i = 0; i < kRounds; ++i)
            if (::read(fd, buffer, sizeof buffer) <= 0 || ::write(fd, buffer, 16) != 16)
                return;
    });
    std::vector<double> us;
    char request[400] = {};
    char answer[16];
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (::write(fds[0], request, sizeof request) != qsizetype(sizeof request) || ::read(fds[0], answer, sizeof answer) <= 0)
            break;
        us.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    echo.join();
    ::close(fds[0]);
    ::close(fds[1]);
    line(QStringLiteral("reference.unix_socket_pingpong_median"), percentile(us, 0.5), "us",
         "none: the floor of a call on the direct channel");
}

// Keeps every processor busy while it lives, one thread each, as other
// programs' work would.
class BusyProcessors {
public:
    BusyProcessors()
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            threads_.emplace_back([this] {
                volatile unsigned long work = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    work = work + 1;
            });
    }
    ~BusyProcessors()
    {
        stop_ = true;
        for (std::thread& thread : threads_)
            thread.join();
    }
    int count() const { return int(threads_.size()); }

private:
    std::atomic<bool> stop_ = false;
    std::vector<std::thread> threads_;
};

// Reads or writes exactly `size` bytes; false when the other end closed.
template <typename Io>
bool whole(Io io, int fd, char* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = io(fd, data + done, size - done);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

struct SocketFigures {
    double medianUs = 0;
    double callsPerSecond = 0;
};

// Round trips of a logging call's size and a short answer over a Unix stream
// socket between two processes, `pairs` pairs of processes at once, `rounds`
// each: the floor of the direct channel.
SocketFigures socketPingPong(int pairs, int rounds)
{
    constexpr std::size_t kRequest = 400;
    constexpr std::size_t kAnswer = 16;
    struct Pair {
        qint64 startNs;
        qint64 endNs;
    };
    const std::size_t bytes = sizeof(Pair) * std::size_t(pairs) + sizeof(qint64) * std::size_t(pairs) * std::size_t(rounds);
    void* shared = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return {};
    auto* times = static_cast<Pair*>(shared);
    auto* roundNs = reinterpret_cast<qint64*>(times + pairs);
    auto now = [] {
        timespec t{};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    int gate[2];
    if (::pipe(gate) != 0)
        return {};
    std::vector<pid_t> children;
    for (int p = 0; p < pairs; ++p) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            break;
        // Each child keeps only its own ends open, so that the gate and the
        // sockets close when they should.
        if (const pid_t echo = ::fork(); echo == 0) {
            ::close(gate[0]);
            ::close(gate[1]);
            ::close(fds[0]);
            char buffer[kRequest];
            while (whole(::read, fds[1], buffer, kRequest) && whole(::write, fds[1], buffer, kAnswer)) {
            }
            ::_exit(0);
        } else {
            children.push_back(echo);
        }
        if (const pid_t asker = ::fork(); asker == 0) {
            ::close(gate[1]);
            ::close(fds[1]);
            char go;
            (void)::read(gate[0], &go, 1); // returns once the gate closes
            char request[kRequest] = {};
            char answer[kAnswer];
            times[p].startNs = now();
            for (int i = 0; i < rounds; ++i) {
                const qint64 start = now();
                if (!whole(::write, fds[0], request, kRequest) || !whole(::read, fds[0], answer, kAnswer))
                    ::_exit(1);
                roundNs[std::size_t(p) * std::size_t(rounds) + std::size_t(i)] = now() - start;
            }
            times[p].endNs = now();
            ::_exit(0);
        } else {
            children.push_back(asker);
        }
        ::close(fds[0]);
        ::close(fds[1]);
    }
    ::close(gate[0]);
    ::close(gate[1]); // all go
    bool ok = int(children.size()) == 2 * pairs;
    for (pid_t child : children) {
        int status = 0;
        ok = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    SocketFigures figures;
    if (ok) {
        std::vector<double> us(roundNs, roundNs + std::size_t(pairs) * std::size_t(rounds));
        for (double& t : us)
            t /= 1000.0;
        qint64 first = std::numeric_limits<qint64>::max();
        qint64 last = 0;
        for (int p = 0; p < pairs; ++p) {
            first = std::min(first, times[p].startNs);
            last = std::max(last, times[p].endNs);
        }
        figures = {percentile(us, 0.5), double(pairs) * rounds / (double(last - first) / 1e9)};
    }
    ::munmap(shared, bytes);
    return figures;
}

// Logging calls on a machine whose every processor is busy, against socket
// round trips between processes measured in the same minute (just before and
// after the calls, the mean of both): one client's call against one socket
// pair's round trip, and the calls of eight clients against the round trips
// of eight socket pairs.
bool contended(int callsPerClient)
{
    const BusyProcessors busy;
    line(QStringLiteral("contended.busy_threads"), busy.count(), "threads", "one per processor", 0);
    bool sound = true;
    for (const int clients : {1, 8}) {
        const QString name = QStringLiteral("contended.%1_client%2").arg(clients).arg(clients == 1 ? "" : "s");
        const QString pairs = QStringLiteral("contended.%1_socket_pair%2").arg(clients).arg(clients == 1 ? "" : "s");
        const SocketFigures before = socketPingPong(clients, callsPerClient);
        const std::optional<Outcome> outcome = logThroughTheRoad(name, clients, callsPerClient, false, Kind::Cpp);
        const SocketFigures after = socketPingPong(clients, callsPerClient);
        const SocketFigures socket{(before.medianUs + after.medianUs) / 2, (before.callsPerSecond + after.callsPerSecond) / 2};
        if (!outcome || before.callsPerSecond == 0 || after.callsPerSecond == 0) {
            sound = false;
            continue;
        }
        sound = outcome->sound && sound;
        const Figures figures = figuresOf(*outcome);
        line(pairs + QStringLiteral(".pingpong_median"), socket.medianUs, "us", "reported");
        line(pairs + QStringLiteral(".calls_per_second"), socket.callsPerSecond, "calls/s", "reported");
        line(name + QStringLiteral(".logevent_median"), figures.medianUs, "us", "reported");
        line(name + QStringLiteral(".calls_per_second"), figures.callsPerSecond, "calls/s", "reported");
        if (clients == 1)
            line(name + QStringLiteral(".median_vs_socket"), figures.medianUs / socket.medianUs, "x", "<= 2", 2);
        else
            line(name + QStringLiteral(".calls_vs_8_socket_pairs"), figures.callsPerSecond / socket.callsPerSecond, "x",
                 ">= 0.25", 2);
    }
    return sound;
}

// The marshal's own work for one logging call of the clients' kind (pause
// flags, facts, the record, the spool), without any channel: what a call
// costs beyond a socket round trip.
void marshalWork()
{
    testing::TestBus bus({.timerScale = 1000}); // no hand-over during the measurement
    bwdatalog::DataMarshal marshal(bus.connection());
    bwdatalog::LogData logData(marshal);
    std::vector<double> us;
    for (int seq = 0; seq < 20000; ++seq) {
        const QVariantList variables = {QStringLiteral("client"), 0, QStringLiteral("seq"), seq,
                                        QStringLiteral("strFile"), QStringLiteral("/home/user/report.txt"),
                                        QStringLiteral("dblRatio"), 0.25, QStringLiteral("bPosted"), true};
        QString comment = QStringLiteral("A benchmark event");
        QElapsedTimer clock;
        clock.start();
        logData.LogEvent(QStringLiteral("8191"), QStringLiteral("Bench App"), QStringLiteral("Bench Project"),
                         QStringLiteral("Benchmark"), QStringLiteral("Event %1").arg(seq % 50), QStringLiteral("Main"),
                         comment, QStringLiteral("Low"), QStringLiteral("1"), QStringLiteral("NoFlag"), variables);
        us.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    line(QStringLiteral("reference.marshal_work_median"), percentile(us, 0.5), "us",
         "none: the marshal's share of a logging call");
}

// The marshal's hand-over: 1,000-event batches in the compact form, each
// handed to the log store (which spools it before answering) once the one
// before was acknowledged.
void handOver()
{
    testing::TestBus bus({.timerScale = 1000}); // no commit pass during the measurement
    bwdatalog::LogStoreLink link(bus.connection());
    EventRecord event;
    event.ComputerName = QStringLiteral("bench-host");
    event.Application = QStringLiteral("Bench App");
    event.ProjectName = QStringLiteral("Bench Project");
    event.Category = QStringLiteral("Benchmark");
    event.MethodName = QStringLiteral("Main");
    event.Comment = QStringLiteral("A benchmark event");
    event.Severity = QStringLiteral("Low");
    event.Icon = QStringLiteral("1");
    event.User = QStringLiteral("bench");
    EventRecordList batch;
    for (int i = 0; i < 1000; ++i) {
        event.EventName = QStringLiteral("Event %1").arg(i % 50);
        event.Names = {QStringLiteral("Operating System"), QStringLiteral("Total Physical Memory"), QStringLiteral("client"),
                       QStringLiteral("seq"), QStringLiteral("strFile"), QStringLiteral("dblRatio"), QStringLiteral("bPosted")};
        event.Values = {QStringLiteral("Linux "), QStringLiteral("25769803776"), QStringLiteral("0"), QString::number(i),
                        QStringLiteral("/home/user/report.txt"), QStringLiteral("0.25"), QStringLiteral("True")};
        batch.append(event);
    }
    const QByteArray packed = eventpack::list(batch);
    auto handOverOnce = [&] {
        bool delivered = false;
        QEventLoop loop;
        link.LogEvents(packed, bwdatalog::LogStoreLink::newHandOverKey(), [&](bool ok) {
            delivered = ok;
            loop.quit();
        });
        loop.exec();
        return delivered;
    };
    if (!handOverOnce()) { // start-up out of the measurement
        std::fprintf(stderr, "hand-over: the log store refused\n");
        return;
    }
    constexpr int kBatches = 100;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kBatches; ++i)
        handOverOnce();
    line(QStringLiteral("handover_1000_event_batches"), kBatches * 1000 / (double(clock.nsecsElapsed()) / 1e9),
         "events/s", ">= 100000");
    bus.stopService(kStore, SIGKILL); // the spooled events are not needed
}

// A call of 3 million Byte variables (27 MB on the direct channel, 12 MB on
// the bus), which the marshal refuses as too large: how long the client
// waits for the refusal by each road, beside what carrying the same message
// costs the bus alone (the same arguments sent to the marshal's Peer.Ping,
// which libdbus answers unread), and the marshal's size before, just after
// and 5 s after. Medians and largest sizes of 3 runs each.
void hugeCall()
{
    testing::TestBus bus({.timerScale = 0.05, .sessionLimits = true});
    const std::unique_ptr<bwdatalog::LogDataProxy> proxy = warmUp(bus);
    const QString marshal = QString::number(bus.pidOf(QStringLiteral("com.brackwell.BWDataLog")));
    const QVariantList variables(3'000'000, QVariant::fromValue(uchar(7)));
    const QString t[] = {QStringLiteral("0"), QStringLiteral("Bench App"), QStringLiteral("Bench Project"),
                         QStringLiteral("Benchmark"), QStringLiteral("Huge"), QStringLiteral("Main"), QStringLiteral("-"),
                         QStringLiteral("Low"), QStringLiteral("1"), QStringLiteral("NoFlag")};
    const QVariantList arguments = {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], QVariant::fromValue(variables)};
    const auto onTheBus = [&](const QString& interface, const QString& member) {
        QDBusMessage call = QDBusMessage::createMethodCall(proxy->remote().owner(), proxy->remote().path(), interface, member);
        call.setArguments(arguments);
        return bus.connection().call(call, QDBus::Block, 120000);
    };
    struct Road {
        const char* name;
        std::function<void()> call;
    };
    const Road roads[] = {
        {"direct", [&] {
             try {
                 proxy->LogEvent(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], variables);
             } catch (const com::BusError&) {
             }
         }},
        {"bus", [&] { onTheBus(QLatin1String(bwdatalog::LogDataProxy::kInterface), QStringLiteral("LogEvent")); }},
        {"bus_carrying_alone", [&] { onTheBus(QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")); }},
    };
    const double before = bench::statusMiB(marshal, "VmRSS");
    line(QStringLiteral("huge_call.marshal_rss_before"), before, "MiB", "none: the marshal at rest");
    for (const Road& road : roads) {
        std::vector<double> ms;
        double justAfter = 0;
        double later = 0;
        for (int run = 0; run < 3; ++run) {
            ms.push_back(bench::ms(road.call));
            justAfter = std::max(justAfter, bench::statusMiB(marshal, "VmRSS"));
            QThread::sleep(5);
            later = std::max(later, bench::statusMiB(marshal, "VmRSS"));
        }
        const QString name = QStringLiteral("huge_call.%1").arg(QLatin1String(road.name));
        line(name + QStringLiteral("_ms"), percentile(ms, 0.5), "ms",
             std::strcmp(road.name, "direct") == 0 ? "<= 1000"
                                                   : "none for the bus alone; refused within 1000 of it on the bus");
        line(name + QStringLiteral("_rss_just_after"), justAfter, "MiB", "none: what the call held");
        line(name + QStringLiteral("_rss_5s_after"), later, "MiB", "<= rest + 6");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : 20000;
    const QByteArray part = argc > 2 ? QByteArray(argv[2]) : QByteArray("all");
    auto wanted = [&](const char* name) { return part == "all" || part == name; };
    if (wanted("anchors")) {
        busFloor();
        marshalWork();
    }
    bool sound = true;
    if (part == "8clients") // the many-client run alone, for profiling
        sound = run(8, calls, false);
    if (wanted("backlog"))
        sound = backlog(std::max(calls, 40000)) && sound;
    if (wanted("clients")) {
        for (int clients : {1, 8})
            for (bool killStore : {false, true})
                sound = run(clients, calls, killStore) && sound;
        sound = run(1, std::min(calls, 5000), false, Kind::Python) && sound;
    }
    if (wanted("handover"))
        handOver();
    if (wanted("contended"))
        sound = contended(calls) && sound;
    if (wanted("hugecall"))
        hugeCall();
    return sound ? 0 : 1;
}
