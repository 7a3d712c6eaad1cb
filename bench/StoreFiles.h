#pragma once
// What the benchmarks of the log store under a changing event database
// share: the store started as a process (or under a program that takes its
// right to override file modes), copies of the live file, where every
// acknowledged event went, the store's lines about its files, and the run
// in which the file changes while a backlog commits and late hand-overs
// are being spooled.
#include "bench/BenchFigures.h"
#include "bench/StoreRuns.h"
#include "platform/base/Descriptors.h"
#include "platform/base/FileIdentity.h"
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
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

namespace tracelet::bench {

// The name this benchmark's figures begin with, set by its main().
inline QString& benchName()
{
    static QString name;
    return name;
}

// "<benchmark>_<part>.", for the figures of a part.
inline QString prefixOf(const char* part)
{
    return QStringLiteral("%1_%2.").arg(benchName(), QLatin1String(part));
}

// Prints the figures of one part, each named "<prefix><what>".
struct Figures {
    QString prefix;
    void operator()(const char* what, double value, const char* unit, const QString& target) const
    {
        bench::line(qPrintable(prefix + QLatin1String(what)), value, unit, qPrintable(target));
    }
};

inline constexpr int kBacklog = 6 * kPerClient;
inline constexpr int kLate = 20; // keyed hand-overs of 1,000 being spooled as the file changes

using Change = std::function<void(const testing::TestBus& bus, const QString& copy)>;

inline void putInPlace(const QString& file, const QString& database)
{
    std::rename(QFile::encodeName(file).constData(), QFile::encodeName(database).constData());
}

inline std::unique_ptr<testing::StoreProcess> startStore(const testing::TestBus& bus, bool modesBind = false)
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

inline void copyLive(const QString& database, const QString& copy)
{
    QFile::remove(copy);
    db::Connection(database, db::Connection::Mode::ReadOnly).execute(QStringLiteral("VACUUM INTO ?"), {copy});
}

inline int count(const QString& file, const QString& sql)
{
    try {
        return db::Connection(file, db::Connection::Mode::ReadOnly).scalar(sql).toInt();
    } catch (const Error&) {
        return -1;
    }
}

// What the log store said of its files, beside the figures.
inline void storeSaid(const QString& prefix, const QString& output)
{
    for (const QString& said : output.split(u'\n'))
        if (said.contains(QLatin1String("event database")) || said.contains(QLatin1String("spool"))
            || said.contains(QLatin1String("commit pass")) || said.contains(QLatin1String("Refused"))
            || said.contains(QLatin1String("waiting file")) || said.startsWith(QLatin1String("BWDB:")))
            std::fprintf(stderr, "# %s%s\n", qPrintable(prefix), qPrintable(said.left(400)));
}

inline void figures(const QString& prefix, const testing::StoreProcess& store, bool crashed, qint64 expected,
                    const QString& file)
{
    storeSaid(prefix, store.output());
    const Committed events = committed(file);
    const Figures figure{prefix};
    figure("store_crashed", crashed ? 1 : 0, "", "0");
    figure("events_committed", double(events.distinct), "events",
           QStringLiteral("%1 less those the log says were lost").arg(expected));
    figure("events_lost", double(expected - events.distinct), "events", "those the log says were lost");
    figure("events_the_log_says_were_lost", double(eventsSaidLost(store.output())), "events",
           "only those whose bytes are gone");
    figure("events_committed_twice", double(events.rows - events.distinct), "events", "0");
    figure("events_set_aside_as_refused", count(file, QStringLiteral("SELECT COUNT(*) FROM RefusedEvents")),
           "events", "0");
}

inline QString rootOf(const testing::TestBus& bus)
{
    return QDir::cleanPath(bus.dataDir() + QStringLiteral("/.."));
}

// The files beside `database` whose names go on from its own with ".waiting-", by kind.
inline QStringList waitingBeside(const QString& database, bool unfinished = false)
{
    const QFileInfo info(database);
    QStringList found;
    for (const QString& name : QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".waiting-*")},
                                                                   QDir::Files | QDir::System, QDir::Name)) {
        const bool part = name.endsWith(QLatin1String(".part"));
        if (part == unfinished && !name.endsWith(QLatin1String("-journal")))
            found.append(info.absolutePath() + u'/' + name);
    }
    return found;
}

// What became of the acknowledged events, by number: committed into
// `database` (the file at the path at the end), into one of the files that
// went from the path (`gone`: what passes committed into them goes with
// them), still waiting in a spool (theirs, the database's, a waiting file
// left beside it: the store's to take up), or nowhere: lost.
inline void tallied(const QString& prefix, const testing::StoreProcess& store, bool crashed,
                    const Tally& acknowledged, const QString& database, const QStringList& gone,
                    const char* inTwoFilesTarget = "0", const char* waitingTarget = "0; the store's to take up")
{
    storeSaid(prefix, store.output());
    Tally final;
    Tally before;
    Tally waiting;
    const auto unreadable = [&](const QString& file) {
        std::fprintf(stderr, "# %scannot be read: %s\n", qPrintable(prefix), qPrintable(file));
    };
    if (!tallyCommitted(database, final) || !tallySpooled(database, waiting))
        unreadable(database);
    std::vector<FileIdentity> seen; // a file under two names counts once
    for (const QString& file : gone) {
        const std::optional<FileIdentity> identity = FileIdentity::of(file);
        if (!identity || std::find(seen.begin(), seen.end(), *identity) != seen.end())
            continue;
        seen.push_back(*identity);
        if (!tallyCommitted(file, before) || !tallySpooled(file, waiting))
            unreadable(file);
    }
    for (const QString& file : waitingBeside(database))
        if (!tallySpooled(file, waiting))
            unreadable(file);
    qint64 acked = 0, once = 0, intoGone = 0, inTwo = 0, stillWaiting = 0, lost = 0, unacknowledged = 0, twice = 0;
    const qint64 end = qint64(std::max(acknowledged.size(), final.size()));
    for (qint64 n = 0; n < end; ++n) {
        const int times = timesIn(final, n);
        twice += std::max(0, times - 1);
        if (timesIn(acknowledged, n) == 0) {
            unacknowledged += times > 0 ? 1 : 0;
            continue;
        }
        ++acked;
        if (times > 0) {
            ++once;
            inTwo += timesIn(before, n) > 0 ? 1 : 0;
        } else if (timesIn(before, n) > 0) {
            ++intoGone;
        } else if (timesIn(waiting, n) > 0) {
            ++stillWaiting;
        } else {
            ++lost;
        }
    }
    const Figures figure{prefix};
    const qint64 said = eventsSaidLost(store.output());
    figure("store_crashed", crashed ? 1 : 0, "", QStringLiteral("0"));
    figure("events_acknowledged", double(acked), "events", QStringLiteral("every one handed over and answered"));
    figure("events_committed", double(once), "events",
           QStringLiteral("%1 less those committed into files gone and those the log says were lost").arg(acked));
    figure("events_committed_into_files_gone", double(intoGone), "events",
           QStringLiteral("those passes committed before their file went; they go with it"));
    figure("events_committed_in_two_files", double(inTwo), "events", QLatin1String(inTwoFilesTarget));
    figure("events_waiting_in_files_gone_or_left", double(stillWaiting), "events", QLatin1String(waitingTarget));
    figure("events_lost", double(lost), "events", QStringLiteral("those the log says were lost"));
    figure("events_the_log_says_were_lost", double(said), "events", QStringLiteral("only those whose bytes are gone"));
    figure("events_committed_twice", double(twice), "events", QStringLiteral("0"));
    figure("event_rows", count(database, QStringLiteral("SELECT COUNT(*) FROM Events")), "rows",
           QStringLiteral("one per event committed"));
    figure("events_committed_though_never_acknowledged", double(unacknowledged), "events", QStringLiteral("0"));
    figure("events_set_aside_as_refused", count(database, QStringLiteral("SELECT COUNT(*) FROM RefusedEvents")),
           "events", QStringLiteral("0"));
}

// A client handing over one keyed event at a time, numbered on from `next`;
// one refused is handed over again under its key, so none is taken twice.
struct OneByOne {
    const testing::TestBus& bus;
    int next;
    Tally* acknowledged = nullptr;
    int sent = 0;
    int refused = 0;

    bool operator()()
    {
        const bool taken = handOver(bus, next, 1, QStringLiteral("one-"), kPerClient, acknowledged) == 0;
        next += taken ? 1 : 0;
        ++sent;
        refused += taken ? 0 : 1;
        return taken;
    }
    // One every 200 ms for `ms`.
    void during(int ms)
    {
        QElapsedTimer spell;
        spell.start();
        while (spell.elapsed() < ms) {
            (*this)();
            QThread::msleep(200);
        }
    }
    // How long until one is taken, in ms.
    double untilTaken()
    {
        QElapsedTimer after;
        after.start();
        while (!(*this)() && after.elapsed() < 180000)
            QThread::msleep(100);
        return after.nsecsElapsed() / 1e6;
    }
};

// Waits until a pass commits into `file` (its last event grows), for up to a minute.
inline void awaitCommit(const QString& file)
{
    const auto last = [&] { return count(file, QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM Events")); };
    QElapsedTimer wait;
    wait.start();
    for (const int before = last(); last() == before && wait.elapsed() < 60000;)
        QThread::msleep(5);
}

// Waits until the store's output says `text`, for up to `seconds`.
inline bool awaitSaid(const testing::StoreProcess& store, const QString& text, int seconds = 60)
{
    QElapsedTimer wait;
    wait.start();
    while (!store.output().contains(text)) {
        if (wait.elapsed() > seconds * 1000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

inline int filesLike(const QString& folder, const QString& pattern)
{
    return int(QDir(folder).entryList({pattern}, QDir::Files | QDir::System).size());
}

// The backlog and the late hand-overs, the change, the late ones again with
// their keys, 1,000 more; `copyHolds` events are in the copy put back, and
// the change moves files (`alsoGone`, beside the data folder) away too.
inline void changed(const char* name, const Change& change, int copyHolds = 0, const QStringList& alsoGone = {})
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
    Tally inFilesGone;
    tallyCommitted(former, inFilesGone);
    for (const QString& file : alsoGone)
        tallyCommitted(bus.dataDir() + QStringLiteral("/../") + file, inFilesGone);
    const qint64 gone = std::count_if(inFilesGone.begin(), inFilesGone.end(), [](quint16 times) { return times > 0; });
    const QString prefix = prefixOf(name);
    bench::line(qPrintable(prefix + QStringLiteral("events_committed_into_the_file_before_the_change")), double(gone),
                "events", "those the passes committed before it; they go with the file");
    bench::line(qPrintable(prefix + QStringLiteral("late_hand_overs_refused_when_sent_again")), refusedAgain,
                "hand-overs", "0");
    figures(prefix, *store, crashed, after + 1000 - gone + copyHolds, database);
}


} // namespace tracelet::bench
