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
#include <QScopeGuard>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <fcntl.h>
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

// The log store as a process on the bus's data, its timers `timerScale`
// times as long (a store started by the bus itself takes the bus's).
inline std::unique_ptr<testing::StoreProcess> startStore(const testing::TestBus& bus, bool modesBind = false,
                                                         double timerScale = 1.0)
{
    struct rlimit own {};
    ::getrlimit(RLIMIT_NOFILE, &own);
    const QString program = QStringLiteral(TRACELET_STORE_PROGRAM);
    qputenv("TRACELET_TIMER_SCALE", QByteArray::number(timerScale));
    const auto unset = qScopeGuard([] { qunsetenv("TRACELET_TIMER_SCALE"); });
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

// What the log store said of its files, beside the figures (a long line
// shortened in its middle).
inline void storeSaid(const QString& prefix, const QString& output)
{
    for (const QString& said : messagesOf(output))
        if (said.contains(QLatin1String("event database")) || said.contains(QLatin1String("spool"))
            || said.contains(QLatin1String("commit pass")) || said.contains(QLatin1String("Refused"))
            || said.contains(QLatin1String("waiting file")) || said.contains(QLatin1String("write-ahead log"))
            || said.contains(QLatin1String("let go")) || said.startsWith(QLatin1String("BWDB:")))
            std::fprintf(stderr, "# %s%s\n", qPrintable(prefix),
                         qPrintable(said.size() <= 900 ? said : said.left(600) + QStringLiteral(" ... ") + said.right(300)));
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

// The folder where the store keeps the files it holds under names of its own.
inline QString heldFolderOf(const QString& database)
{
    const QFileInfo info(database);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".held");
}

// Waits until nothing waits for the store, and so for a second: the spool
// of the file at the path empty, no file it let go still to take over (its
// own folder names only the one in use), no waiting file beside it; for up
// to `seconds`.
inline void awaitSettled(const QString& database, int seconds)
{
    const auto settled = [&] {
        return QDir(heldFolderOf(database)).entryList({QStringLiteral("*.db")}, QDir::Files).size() <= 1
               && waitingBeside(database).isEmpty() && spoolEmpty(database);
    };
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < seconds * 1000) {
        if (settled()) {
            QThread::msleep(1000);
            if (settled())
                return;
        }
        QThread::msleep(250);
    }
}

// What became of the acknowledged events, by number: committed into
// `database` (the file at the path at the end), into one of the files that
// went from the path (`gone`: what passes committed into them goes with
// them), still waiting in a spool (theirs, the database's, a waiting file
// left beside it: the store's to take up), waiting only in a file set aside
// as damaged (one of `gone` named so: the store takes nothing more of it),
// or nowhere: lost.
struct Where {
    qint64 acked = 0, once = 0, intoGone = 0, inTwo = 0, stillWaiting = 0, lost = 0, unacknowledged = 0, twice = 0;
    qint64 onlyInSetAside = 0;
    qint64 said = 0; // what the log says was lost
    qint64 rows = 0; // events committed into the database
    qint64 refused = 0; // set aside as refused
    bool crashed = false;

    Where& operator+=(const Where& other)
    {
        using Sum = std::pair<qint64*, qint64>;
        for (auto [to, from] : std::initializer_list<Sum>{
                 {&acked, other.acked}, {&once, other.once}, {&intoGone, other.intoGone}, {&inTwo, other.inTwo},
                 {&stillWaiting, other.stillWaiting}, {&lost, other.lost}, {&unacknowledged, other.unacknowledged},
                 {&twice, other.twice}, {&said, other.said}, {&rows, other.rows}, {&refused, other.refused},
                 {&onlyInSetAside, other.onlyInSetAside}})
            *to += from;
        crashed = crashed || other.crashed;
        return *this;
    }
};

inline Where whereWent(const QString& prefix, const QString& output, bool crashed, const Tally& acknowledged,
                       const QString& database, const QStringList& gone)
{
    Tally final;
    Tally before;
    Tally waiting;
    Tally setAside;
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
        if (!tallyCommitted(file, before) || !tallySpooled(file, file.contains(QLatin1String(".damaged-")) ? setAside : waiting))
            unreadable(file);
    }
    for (const QString& file : waitingBeside(database))
        if (!tallySpooled(file, waiting))
            unreadable(file);
    Where where;
    const qint64 end = qint64(std::max(acknowledged.size(), final.size()));
    for (qint64 n = 0; n < end; ++n) {
        const int times = timesIn(final, n);
        where.twice += std::max(0, times - 1);
        if (timesIn(acknowledged, n) == 0) {
            where.unacknowledged += times > 0 ? 1 : 0;
            continue;
        }
        ++where.acked;
        if (times > 0) {
            ++where.once;
            where.inTwo += timesIn(before, n) > 0 ? 1 : 0;
        } else if (timesIn(before, n) > 0) {
            ++where.intoGone;
        } else if (timesIn(waiting, n) > 0) {
            ++where.stillWaiting;
        } else if (timesIn(setAside, n) > 0) {
            ++where.onlyInSetAside;
        } else {
            ++where.lost;
        }
    }
    where.said = eventsSaidLost(output);
    where.rows = count(database, QStringLiteral("SELECT COUNT(*) FROM Events"));
    where.refused = count(database, QStringLiteral("SELECT COUNT(*) FROM RefusedEvents"));
    where.crashed = crashed;
    return where;
}

inline void printWhere(const QString& prefix, const Where& where, const char* inTwoFilesTarget = "0",
                       const char* waitingTarget = "0; the store's to take up")
{
    const Figures figure{prefix};
    figure("store_crashed", where.crashed ? 1 : 0, "", QStringLiteral("0"));
    figure("events_acknowledged", double(where.acked), "events", QStringLiteral("every one handed over and answered"));
    figure("events_committed", double(where.once), "events",
           QStringLiteral("%1 less those committed into files gone and those the log says were lost").arg(where.acked));
    figure("events_committed_into_files_gone", double(where.intoGone), "events",
           QStringLiteral("those passes committed before their file went; they go with it"));
    figure("events_committed_in_two_files", double(where.inTwo), "events", QLatin1String(inTwoFilesTarget));
    figure("events_waiting_in_files_gone_or_left", double(where.stillWaiting), "events", QLatin1String(waitingTarget));
    figure("events_waiting_only_in_files_set_aside", double(where.onlyInSetAside), "events",
           QStringLiteral("0: the store takes nothing more of them"));
    figure("events_lost", double(where.lost), "events", QStringLiteral("those the log says were lost"));
    figure("events_the_log_says_were_lost", double(where.said), "events", QStringLiteral("only those whose bytes are gone"));
    figure("events_committed_twice", double(where.twice), "events", QStringLiteral("0"));
    figure("event_rows", double(where.rows), "rows", QStringLiteral("one per event committed"));
    figure("events_committed_though_never_acknowledged", double(where.unacknowledged), "events", QStringLiteral("0"));
    figure("events_set_aside_as_refused", double(where.refused), "events", QStringLiteral("0"));
}

inline void tallied(const QString& prefix, const testing::StoreProcess& store, bool crashed,
                    const Tally& acknowledged, const QString& database, const QStringList& gone,
                    const char* inTwoFilesTarget = "0", const char* waitingTarget = "0; the store's to take up")
{
    storeSaid(prefix, store.output());
    printWhere(prefix, whereWent(prefix, store.output(), crashed, acknowledged, database, gone), inTwoFilesTarget,
               waitingTarget);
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

// Writes `copy` over the bytes of `database`, as cp does.
inline void writeOver(const QString& copy, const QString& database)
{
    QFile from(copy);
    const int to = ::open(QFile::encodeName(database).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (to < 0 || !from.open(QIODevice::ReadOnly))
        return;
    for (QByteArray chunk = from.read(128 * 1024); !chunk.isEmpty(); chunk = from.read(128 * 1024))
        if (::write(to, chunk.constData(), size_t(chunk.size())) != chunk.size())
            break;
    ::close(to);
}

// The files beside `database` set aside as damaged.
inline QStringList setAsideBeside(const QString& database)
{
    const QFileInfo info(database);
    QStringList found;
    for (const QString& name : QDir(info.absolutePath()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files))
        found.append(info.absolutePath() + u'/' + name);
    return found;
}

// What PRAGMA integrity_check says of `file`, or why it could not.
inline QString integrityOf(const QString& file)
{
    try {
        return db::Connection(file, db::Connection::Mode::ReadOnly)
            .select(QStringLiteral("PRAGMA integrity_check")).rows().value(0).value(0).toString();
    } catch (const Error& error) {
        return error.message();
    }
}

// The file at the end: whether it is sound, and the files set aside beside
// it (named beside the figures); returns those.
inline QStringList fileFigures(const QString& prefix, const QString& database, const char* setAsideTarget = "0")
{
    const QString check = integrityOf(database);
    if (check != QLatin1String("ok"))
        std::fprintf(stderr, "# %sintegrity_check: %s\n", qPrintable(prefix), qPrintable(check.left(400)));
    const QStringList setAside = setAsideBeside(database);
    for (const QString& file : setAside)
        std::fprintf(stderr, "# %sset aside: %s\n", qPrintable(prefix), qPrintable(QFileInfo(file).fileName()));
    const Figures figure{prefix};
    figure("integrity_check_ok", check == QLatin1String("ok") ? 1 : 0, "", QStringLiteral("1"));
    figure("files_set_aside_as_damaged", setAside.size(), "files", QLatin1String(setAsideTarget));
    return setAside;
}

// Sends `signal` to the store and waits until its process is gone (for up
// to two minutes); the ms it took.
inline double msUntilGone(const testing::StoreProcess& store, int signal)
{
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(store.pid()), signal);
    while (testing::processAlive(store.pid()) && clock.elapsed() < 120000)
        QThread::msleep(5);
    return clock.nsecsElapsed() / 1e6;
}

// Whether a file made is a journal of the engine's.
inline bool isJournal(const QString& name)
{
    return name.endsWith(QLatin1String("-journal"));
}

// How long a benchmark waits for a journal to be made.
inline constexpr std::chrono::seconds kJournalWithin{60};

} // namespace tracelet::bench
