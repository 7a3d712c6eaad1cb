// The event database changed under a running log store while many clients'
// events wait: 6 keyed hand-over files of 60,000 events (past what the store
// holds in memory, so most wait in the spool alone), then the file at the
// database's path
//   removed, renamed, copyback: removed (rm), renamed away, or a copy from
//            before the hand-overs put back with mv, while the backlog
//            commits and 20 keyed hand-overs of 1,000 are being spooled;
//            the 20 are handed over again with their keys (as a client whose
//            calls timed out does), then 1,000 more;
//   foreign, emptied, folder: another program's database put in its place,
//            an empty file made there, a folder there for 40 s;
//   restoredcp, restoredmv: a copy taken while the 360,000 waited put back
//            (cp over it, or mv) after the store committed them;
// and the database or its folder read-only for 30 s under a log store that
// may not override file modes (setpriv), 240,000 events waiting after a kill:
//   rofolder, rofile;
// whether the store crashed, the events committed, committed twice and the
// events the log says were lost, what was refused, and how long after the
// spell a hand-over waited to be taken.
// Prints `name: value unit (target: ...)` lines; not part of the test run.
//
//   bench_storefiles [part; default all]
#include "bench/BenchFigures.h"
#include "bench/StoreRuns.h"
#include "platform/base/Descriptors.h"
#include "platform/db/Connection.h"
#include "tests/BWDB/StoreProcess.h"
#include "tests/fixtures/Processes.h"
#include "tests/fixtures/TestBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tracelet;
using namespace tracelet::bench;

namespace {

constexpr int kBacklog = 6 * kPerClient;
constexpr int kLate = 20; // keyed hand-overs of 1,000 being spooled as the file changes

using Change = std::function<void(const testing::TestBus& bus, const QString& copy)>;

void putInPlace(const QString& file, const QString& database)
{
    std::rename(QFile::encodeName(file).constData(), QFile::encodeName(database).constData());
}

std::unique_ptr<testing::StoreProcess> startStore(const testing::TestBus& bus, bool modesBind = false)
{
    struct rlimit own {};
    ::getrlimit(RLIMIT_NOFILE, &own);
    const QString program = QStringLiteral(TRACELET_STORE_PROGRAM);
    auto store = modesBind ? std::make_unique<testing::StoreProcess>(
                                 bus, QStringLiteral("setpriv"), own.rlim_cur, own.rlim_max,
                                 QStringList{QStringLiteral("--bounding-set"),
                                             QStringLiteral("-dac_override,-dac_read_search"), program})
                           : std::make_unique<testing::StoreProcess>(bus, program, own.rlim_cur, own.rlim_max);
    QElapsedTimer started;
    started.start();
    while (!bus.hasOwner(kService) && started.elapsed() < 10000)
        QThread::msleep(20);
    return store;
}

void copyLive(const QString& database, const QString& copy)
{
    QFile::remove(copy);
    db::Connection(database, db::Connection::Mode::ReadOnly).execute(QStringLiteral("VACUUM INTO ?"), {copy});
}

int count(const QString& file, const QString& sql)
{
    try {
        return db::Connection(file, db::Connection::Mode::ReadOnly).scalar(sql).toInt();
    } catch (const Error&) {
        return -1;
    }
}

void figures(const QString& prefix, const testing::StoreProcess& store, bool crashed, qint64 expected,
             const QString& file)
{
    // What the log store said of its files, beside the figures.
    for (const QString& said : store.output().split(u'\n'))
        if (said.contains(QLatin1String("event database")) || said.contains(QLatin1String("spool"))
            || said.contains(QLatin1String("commit pass")) || said.contains(QLatin1String("Refused")))
            std::fprintf(stderr, "# %s%s\n", qPrintable(prefix), qPrintable(said.left(400)));
    const Committed events = committed(file);
    const auto figure = [&](const QString& name, double value, const char* unit, const char* target) {
        bench::line(qPrintable(prefix + name), value, unit, target);
    };
    figure(QStringLiteral("store_crashed"), crashed ? 1 : 0, "", "0");
    figure(QStringLiteral("events_committed"), double(events.distinct), "events",
           qPrintable(QStringLiteral("%1 less those the log says were lost").arg(expected)));
    figure(QStringLiteral("events_lost"), double(expected - events.distinct), "events", "those the log says were lost");
    figure(QStringLiteral("events_the_log_says_were_lost"), double(eventsSaidLost(store.output())), "events",
           "only those whose bytes are gone");
    figure(QStringLiteral("events_committed_twice"), double(events.rows - events.distinct), "events", "0");
    figure(QStringLiteral("events_set_aside_as_refused"), count(file, QStringLiteral("SELECT COUNT(*) FROM RefusedEvents")),
           "events", "0");
}

// The backlog and the late hand-overs, the change, the late ones again with
// their keys, 1,000 more; `copyHolds` events are in the copy put back.
void changed(const char* name, const Change& change, int copyHolds = 0)
{
    testing::TestBus bus({.sessionLimits = true});
    const auto store = startStore(bus);
    const QString database = databaseOf(bus);
    const QString copy = bus.dataDir() + QStringLiteral("/../copy.db");
    handOver(bus, 0, 1000, QStringLiteral("first-"));
    awaitEmptySpool(database, 60);
    copyLive(database, copy); // holds the first 1,000, committed
    handOver(bus, 1000, kBacklog, QStringLiteral("backlog-"));
    QElapsedTimer committing; // until the first pass of the backlog is in
    committing.start();
    while (committed(database).distinct <= 1000 && committing.elapsed() < 60000)
        QThread::msleep(50);
    std::vector<std::unique_ptr<StoreClient>> late;
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < kLate; ++i) {
        const int from = 1000 + kBacklog + i * 1000;
        late.push_back(std::make_unique<StoreClient>(bus.address(), QStringLiteral("late-%1").arg(from)));
        calls.append(late.back()->handOver(QStringLiteral("late-%1").arg(from), eventList(from, 1000)));
    }
    // The file as it was, reachable after the change: what was committed
    // into it goes with it.
    const QString former = bus.dataDir() + QStringLiteral("/../former.db");
    ::link(QFile::encodeName(database).constData(), QFile::encodeName(former).constData());
    change(bus, copy);
    for (QDBusPendingCall& call : calls)
        call.waitForFinished();
    late.clear();
    for (int i = 0; i < kLate; ++i)
        QDBusConnection::disconnectFromBus(QStringLiteral("late-%1").arg(1000 + kBacklog + i * 1000));
    const int refusedAgain = handOver(bus, 1000 + kBacklog, kLate * 1000, QStringLiteral("late-"), 1000);
    const int after = 1000 + kBacklog + kLate * 1000;
    handOver(bus, after, 1000, QStringLiteral("after-"));
    awaitEmptySpool(database, 600);
    const bool crashed = !testing::processAlive(store->pid());
    bus.stopService(kService, SIGTERM, 60000);
    const qint64 gone = committed(former).distinct;
    const QString prefix = QStringLiteral("storefiles_%1.").arg(QLatin1String(name));
    bench::line(qPrintable(prefix + QStringLiteral("events_committed_into_the_file_before_the_change")), double(gone),
                "events", "those the passes committed before it; they go with the file");
    bench::line(qPrintable(prefix + QStringLiteral("late_hand_overs_refused_when_sent_again")), refusedAgain,
                "hand-overs", "0");
    figures(prefix, *store, crashed, after + 1000 - gone + copyHolds, database);
}

// The backlog waits, a copy is taken, the store commits it, the copy is put back.
void restored(const char* name, bool inPlace)
{
    testing::TestBus bus({.sessionLimits = true});
    const auto store = startStore(bus);
    const QString database = databaseOf(bus);
    const QString copy = bus.dataDir() + QStringLiteral("/../copy.db");
    handOver(bus, 0, kBacklog, QStringLiteral("backlog-"));
    copyLive(database, copy);
    const int waitingInCopy = count(copy, QStringLiteral("SELECT TOTAL(Events) FROM CommitQueue"));
    awaitEmptySpool(database, 600);
    if (inPlace) {
        QFile from(copy);
        QFile to(database);
        if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::ReadWrite)) {
            to.write(from.readAll());
            to.resize(from.size());
        }
    } else {
        putInPlace(copy, database);
    }
    handOver(bus, kBacklog, 1000, QStringLiteral("after-"));
    awaitEmptySpool(database, 600);
    const bool crashed = !testing::processAlive(store->pid());
    bus.stopService(kService, SIGTERM, 60000);
    const QString prefix = QStringLiteral("storefiles_%1.").arg(QLatin1String(name));
    bench::line(qPrintable(prefix + QStringLiteral("events_waiting_in_the_copy")), waitingInCopy, "events",
                "what the copy's spool held");
    figures(prefix, *store, crashed, kBacklog + 1000, database);
}

// 240,000 events wait after a kill; `spellOn` (the data folder or the
// database) is read-only for 30 s under a store that may not override file
// modes, started before it or (`startedDuring`) during it, while a client
// hands over one keyed event every 200 ms.
void readOnly(const char* name, bool folder)
{
    testing::TestBus bus({.sessionLimits = true});
    const QString database = databaseOf(bus);
    const QString spellOn = folder ? bus.dataDir() : database;
    {
        const auto first = startStore(bus);
        handOver(bus, 0, 240000, QStringLiteral("backlog-"));
        bus.stopService(kService, SIGKILL);
    }
    if (!folder)
        ::chmod(QFile::encodeName(spellOn).constData(), 0444);
    const auto store = startStore(bus, true);
    if (folder)
        ::chmod(QFile::encodeName(spellOn).constData(), 0555);
    int next = 240000;
    int refused = 0;
    int sent = 0;
    const auto handOverOne = [&] {
        const bool taken = handOver(bus, next, 1, QStringLiteral("one-")) == 0;
        next += taken ? 1 : 0;
        ++sent;
        refused += taken ? 0 : 1;
        return taken;
    };
    QElapsedTimer spell;
    spell.start();
    while (spell.elapsed() < 30000) {
        handOverOne();
        QThread::msleep(200);
    }
    ::chmod(QFile::encodeName(spellOn).constData(), folder ? 0700 : 0600);
    const int refusedDuring = refused;
    const int sentDuring = sent;
    QElapsedTimer after;
    after.start();
    while (!handOverOne() && after.elapsed() < 180000)
        QThread::msleep(100);
    const double takenAfterMs = after.nsecsElapsed() / 1e6;
    awaitEmptySpool(database, 600);
    const bool crashed = !testing::processAlive(store->pid());
    bus.stopService(kService, SIGTERM, 60000);
    const QString prefix = QStringLiteral("storefiles_%1.").arg(QLatin1String(name));
    bench::line(qPrintable(prefix + QStringLiteral("hand_overs_refused_during_the_spell")), refusedDuring,
                "hand-overs", qPrintable(QStringLiteral("of %1 sent; any, none taken for good").arg(sentDuring)));
    bench::line(qPrintable(prefix + QStringLiteral("hand_over_taken_after_the_spell")), takenAfterMs, "ms",
                "within seconds, no restart");
    figures(prefix, *store, crashed, next, database);
}

} // namespace

int main(int argc, char** argv)
{
    descriptors::raiseLimit();
    QCoreApplication app(argc, argv);
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto wanted = [&](const char* name) { return part.isEmpty() || part == QLatin1String(name); };
    if (wanted("removed"))
        changed("removed", [](const testing::TestBus& bus, const QString&) { QFile::remove(databaseOf(bus)); });
    if (wanted("renamed"))
        changed("renamed", [](const testing::TestBus& bus, const QString&) {
            putInPlace(databaseOf(bus), bus.dataDir() + QStringLiteral("/../away.db"));
        });
    if (wanted("copyback"))
        changed("copyback", [](const testing::TestBus& bus, const QString& copy) { putInPlace(copy, databaseOf(bus)); },
                1000);
    if (wanted("foreign"))
        changed("foreign", [](const testing::TestBus& bus, const QString&) {
            const QString other = bus.dataDir() + QStringLiteral("/../other.db");
            db::Connection(other).execute(QStringLiteral("CREATE TABLE Notes (Text TEXT)"));
            putInPlace(other, databaseOf(bus));
        });
    if (wanted("emptied"))
        changed("emptied", [](const testing::TestBus& bus, const QString&) {
            QFile::remove(databaseOf(bus));
            QFile(databaseOf(bus)).open(QIODevice::WriteOnly);
        });
    if (wanted("folder"))
        changed("folder", [](const testing::TestBus& bus, const QString&) {
            QFile::remove(databaseOf(bus));
            QDir().mkdir(databaseOf(bus));
            QThread::sleep(40);
            QDir().rmdir(databaseOf(bus)); // if it is still there
        });
    if (wanted("restoredcp"))
        restored("restoredcp", true);
    if (wanted("restoredmv"))
        restored("restoredmv", false);
    if (wanted("rofolder"))
        readOnly("rofolder", true);
    if (wanted("rofile"))
        readOnly("rofile", false);
    return 0;
}
