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
// spell a hand-over waited to be taken; where the events acknowledged went
// when files went from the path (committed into them, still waiting in
// them, nowhere).
// Prints `name: value unit (target: ...)` lines; not part of the test run.
//
//   bench_storefiles [part; default all]
#include "bench/StoreFiles.h"

#include <sys/stat.h>

using namespace tracelet;
using namespace tracelet::bench;

namespace {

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
    const QString prefix = prefixOf(name);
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
    OneByOne one{bus, 240000};
    one.during(30000);
    ::chmod(QFile::encodeName(spellOn).constData(), folder ? 0700 : 0600);
    const int refusedDuring = one.refused;
    const int sentDuring = one.sent;
    const double takenAfterMs = one.untilTaken();
    awaitEmptySpool(database, 600);
    const bool crashed = !testing::processAlive(store->pid());
    bus.stopService(kService, SIGTERM, 60000);
    const QString prefix = prefixOf(name);
    bench::line(qPrintable(prefix + QStringLiteral("hand_overs_refused_during_the_spell")), refusedDuring,
                "hand-overs", qPrintable(QStringLiteral("of %1 sent; any, none taken for good").arg(sentDuring)));
    bench::line(qPrintable(prefix + QStringLiteral("hand_over_taken_after_the_spell")), takenAfterMs, "ms",
                "within seconds, no restart");
    figures(prefix, *store, crashed, one.next, database);
}

} // namespace

int main(int argc, char** argv)
{
    descriptors::raiseLimit();
    QCoreApplication app(argc, argv);
    benchName() = QStringLiteral("storefiles");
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
