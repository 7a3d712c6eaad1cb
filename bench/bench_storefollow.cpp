// The event database changed under a running log store, and the store's
// following of the change itself meeting trouble, while many clients'
// events wait (6 keyed hand-over files of 60,000 events, most of them in the
// spool alone):
// the file going while no file can be made or filled in its place, for 30 s
// while a client hands over one event every 200 ms:
//   rofolderbetween, rofolderduring: moved into another folder right after a
//            pass committed, or removed during a pass, and the data folder
//            read-only (setpriv);
//   diskfull: the data folder on a small tmpfs, filled up, the database
//            moved into another folder on it;
// the file changing again before the store is done with the change:
//   secondchange: renamed away, and the file the store made renamed away in
//            turn while what waited is spooled into it (as `renamed`);
//   changeeverysecond: renamed away every second for 60 s while clients
//            hand over 1,000 keyed events at a time;
//   restoreundone: a copy taken while the backlog waits put in place, 120,000
//            more handed over into it, the original put back;
//   backupoverrestore: a copy put in place 0.3 s into a backup of 77 MiB;
//   unreadablewaiting: a waiting file of 1,000 events the store may not read
//            at a start, then readable at the next;
//   killwriting, killwritingremoved: the store killed as it takes up the
//            540,000 events that waited in the database renamed away or
//            removed;
//   querytakeup: another client's queries while a copy put in place takes
//            up 360,000 waiting events;
//   cpover, cpoverstopped: a copy taken while 240,000 waited written over
//            the file once 120,000 are committed (the store stopped meanwhile);
// where every event acknowledged went: committed into the file at the path
// at the end, into a file that went from the path (it goes with that file),
// still waiting in a spool, or nowhere (lost, and whether the log says so),
// and whether the store crashed or committed any twice.
// Prints `name: value unit (target: ...)` lines; not part of the test run.
//
//   bench_storefollow [part; default all]
#include "bench/StoreFiles.h"
#include "platform/registry/Registry.h"

#include <QDateTime>
#include <QDBusMessage>
#include <QMap>
#include <QUuid>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace tracelet;
using namespace tracelet::bench;

namespace {

// A small file system of its own, a tmpfs mounted at `path`, whose free
// space a filler file can take.
class SmallDisk {
public:
    SmallDisk(const QString& path, qint64 bytes)
        : path_(path), filler_(path + QStringLiteral("/filler"))
    {
        QDir().mkpath(path_);
        mounted_ = ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", 0,
                           QStringLiteral("size=%1,mode=0700").arg(bytes).toLatin1().constData()) == 0;
    }
    ~SmallDisk()
    {
        empty();
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    double usedMiB() const
    {
        struct statvfs space {};
        if (::statvfs(QFile::encodeName(path_).constData(), &space) != 0)
            return -1;
        return double(space.f_blocks - space.f_bfree) * double(space.f_frsize) / double(1 << 20);
    }
    // Takes every byte left.
    void fill()
    {
        const int file = ::open(QFile::encodeName(filler_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        struct statvfs space {};
        if (::fstatvfs(file, &space) == 0)
            ::posix_fallocate(file, 0, off_t(space.f_bavail) * off_t(space.f_frsize));
        static const char block[4096] = {};
        ::lseek(file, 0, SEEK_END);
        while (::write(file, block, sizeof block) > 0) {
        }
        ::close(file);
    }
    void empty() { QFile::remove(filler_); }

private:
    QString path_;
    QString filler_;
    bool mounted_ = false;
};

// The tmpfs for `diskfull`: the database and the backlog, their waiting file
// and the file taken up after them fit once the filler goes.
constexpr qint64 kSmallDiskBytes = qint64(2) << 30;

// The backlog waits; the database goes while no file can be made or filled
// in its place for 30 s, a client handing over one event every 200 ms:
// moved into another folder right after a pass committed, or removed during
// a pass (halfway through the next one), the data folder read-only under a
// store that may not override file modes; or, `diskFull`, moved into another
// folder of a data folder's tmpfs filled up.
void blockedFollow(const char* name, bool duringPass, bool diskFull)
{
    testing::TestBus bus({.sessionLimits = true});
    const QString root = rootOf(bus);
    std::optional<SmallDisk> disk;
    QString folder = bus.dataDir();
    QString elsewhere = root + QStringLiteral("/elsewhere");
    if (diskFull) {
        disk.emplace(root + QStringLiteral("/disk"), kSmallDiskBytes);
        if (!disk->mounted()) {
            std::fprintf(stderr, "# %s no tmpfs could be mounted (run as root)\n", qPrintable(prefixOf(name)));
            return;
        }
        folder = root + QStringLiteral("/disk/data");
        elsewhere = root + QStringLiteral("/disk/elsewhere");
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        registry::write(registry::Hive::LocalMachine, QStringLiteral("SOFTWARE\\ODBC\\ODBC.INI\\DSBWTracelet2000"),
                        QStringLiteral("DBQ"), folder + QStringLiteral("/BWTracelet2000.db"));
    }
    QDir().mkpath(elsewhere);
    const QString database = folder + QStringLiteral("/BWTracelet2000.db");
    const auto store = startStore(bus, !diskFull);
    Tally acknowledged;
    handOver(bus, 0, kBacklog, QStringLiteral("backlog-"), kPerClient, &acknowledged);
    awaitCommit(database);
    QElapsedTimer pass;
    pass.start();
    awaitCommit(database);
    const double passMs = pass.nsecsElapsed() / 1e6;
    // What passes committed into the file goes with it: reachable here.
    const QString gone = duringPass ? root + QStringLiteral("/former.db") : elsewhere + QStringLiteral("/moved.db");
    if (duringPass) {
        QThread::usleep(useconds_t(passMs * 500));
        ::link(QFile::encodeName(database).constData(), QFile::encodeName(gone).constData());
    }
    const double usedMiB = diskFull ? disk->usedMiB() : 0;
    if (diskFull)
        disk->fill();
    if (duringPass)
        QFile::remove(database);
    else
        putInPlace(database, gone);
    if (!diskFull)
        ::chmod(QFile::encodeName(folder).constData(), 0555);
    OneByOne one{bus, kBacklog, &acknowledged};
    one.during(28000);
    const QStringList partsBefore = waitingBeside(database, true);
    one.during(2000);
    const QStringList partsDuring = waitingBeside(database, true);
    const auto kept = std::count_if(partsDuring.begin(), partsDuring.end(),
                                    [&](const QString& part) { return partsBefore.contains(part); });
    const int waitingDuring = int(waitingBeside(database).size());
    if (diskFull)
        disk->empty();
    else
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    const int refusedDuring = one.refused;
    const int sentDuring = one.sent;
    const double takenAfterMs = one.untilTaken();
    awaitEmptySpool(database, 600);
    const bool crashed = !testing::processAlive(store->pid());
    bus.stopService(kService, SIGTERM, 60000);
    const QString prefix = prefixOf(name);
    const Figures figure{prefix};
    figure("pass_ms", passMs, "ms", QStringLiteral("how long a pass of the backlog took, for the timing"));
    if (diskFull)
        figure("small_disk_mib_in_use_as_it_was_filled", usedMiB, "MiB",
               QStringLiteral("of %1, for the setting").arg(kSmallDiskBytes >> 20));
    figure("hand_overs_refused_during_the_spell", refusedDuring, "hand-overs",
           QStringLiteral("of %1 sent; any, none taken for good").arg(sentDuring));
    figure("hand_over_taken_after_the_spell", takenAfterMs, "ms", QStringLiteral("within seconds, no restart"));
    figure("part_files_at_the_end_of_the_spell", double(partsDuring.size()), "files",
           QStringLiteral("0, or the one being tried"));
    figure("part_files_kept_through_the_spells_last_2_s", double(kept), "files", QStringLiteral("0"));
    figure("waiting_files_at_the_end_of_the_spell", waitingDuring, "files", QStringLiteral("0: nothing moves"));
    figure("part_files_at_the_end", filesLike(folder, QStringLiteral("*.part")), "files", QStringLiteral("0"));
    figure("waiting_files_at_the_end", double(waitingBeside(database).size()), "files", QStringLiteral("0"));
    tallied(prefix, *store, crashed, acknowledged, database, {gone});
}

// `secondchange`: the file renamed away, and the one the store made in its
// place renamed away in turn while what waited is spooled into it (the store
// holds both then, under names of its own).
void movedTwice(const testing::TestBus& bus, const QString&)
{
    const QString database = databaseOf(bus);
    const QString held = bus.dataDir() + QStringLiteral("/.BWTracelet2000.db.held");
    putInPlace(database, rootOf(bus) + QStringLiteral("/away.db"));
    const auto bothHeld = [&] { return filesLike(held, QStringLiteral("*.db")) >= 2; };
    QElapsedTimer wait;
    wait.start();
    bool seen = false;
    bool spooling = false;
    while (wait.elapsed() < 60000) {
        const bool taking = bothHeld();
        if (seen && !taking)
            break; // the take-up was done first
        seen = seen || taking;
        spooling = seen && QFileInfo(database).size() > (1 << 20);
        if (spooling)
            break;
        QThread::usleep(500);
    }
    const bool during = spooling && bothHeld();
    putInPlace(database, rootOf(bus) + QStringLiteral("/away2.db"));
    bench::line(qPrintable(prefixOf("secondchange") + QStringLiteral("moved_again_while_what_waited_was_spooled_in")),
                during ? 1 : 0, "", "1, for the timing");
    bench::line(qPrintable(prefixOf("secondchange") + QStringLiteral("ms_between_the_two_moves")), wait.nsecsElapsed() / 1e6, "ms", "for the timing");
}

// Clients hand over 1,000 keyed events at a time, continually (4 of them,
// each at most two hand-overs a second; one refused is handed over again
// with its key), while the database is renamed away every second for 60 s.
void changeEverySecond()
{
    constexpr int kSenders = 4;
    constexpr int kEach = 1000;
    testing::TestBus bus({.sessionLimits = true});
    const auto store = startStore(bus);
    const QString database = databaseOf(bus);
    Tally acknowledged;
    handOver(bus, 0, kBacklog, QStringLiteral("backlog-"), kPerClient, &acknowledged);
    struct Sender {
        std::unique_ptr<StoreClient> client;
        int first = -1;
        QDBusPendingCall call = QDBusPendingCall::fromError(QDBusError());
        QElapsedTimer sent;
    };
    std::vector<Sender> senders(kSenders);
    for (int i = 0; i < kSenders; ++i)
        senders[size_t(i)].client = std::make_unique<StoreClient>(bus.address(), QStringLiteral("steady-%1").arg(i));
    int next = kBacklog;
    int refused = 0;
    int handOvers = 0;
    QMap<QString, int> refusedWith;
    const auto send = [](Sender& s) {
        s.call = s.client->handOver(QStringLiteral("steady-%1").arg(s.first), eventList(s.first, kEach));
        s.sent.start();
    };
    // Whether the sender's hand-over was taken; one refused is sent again.
    const auto answered = [&](Sender& s) {
        if (s.call.isError()) {
            ++refused;
            refusedWith[s.call.error().name() + QStringLiteral(": ") + s.call.error().message().left(200)] += 1;
            send(s);
            return false;
        }
        for (int n = s.first; n < s.first + kEach; ++n)
            note(acknowledged, n);
        ++handOvers;
        return true;
    };
    QStringList moved;
    int skipped = 0;
    QElapsedTimer clock;
    clock.start();
    for (qint64 nextMove = 1000; clock.elapsed() < 60000;) {
        if (clock.elapsed() >= nextMove) {
            nextMove += 1000;
            const QString away = rootOf(bus) + QStringLiteral("/moved-%1.db").arg(moved.size() + skipped, 2, 10, QChar(u'0'));
            if (std::rename(QFile::encodeName(database).constData(), QFile::encodeName(away).constData()) == 0)
                moved.append(away);
            else
                ++skipped; // none there yet
        }
        for (Sender& s : senders) {
            if (s.first >= 0 && (!s.call.isFinished() || s.sent.elapsed() < 500))
                continue;
            if (s.first >= 0 && !answered(s))
                continue;
            s.first = next;
            next += kEach;
            send(s);
        }
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    const int takenDuring = handOvers;
    QElapsedTimer after;
    after.start();
    for (Sender& s : senders) {
        for (s.call.waitForFinished(); !answered(s) && after.elapsed() < 180000; s.call.waitForFinished())
            QThread::msleep(200);
        s.client.reset();
    }
    for (int i = 0; i < kSenders; ++i)
        QDBusConnection::disconnectFromBus(QStringLiteral("steady-%1").arg(i));
    awaitEmptySpool(database, 900);
    const bool crashed = !testing::processAlive(store->pid());
    bus.stopService(kService, SIGTERM, 60000);
    const QString prefix = prefixOf("changeeverysecond");
    for (auto it = refusedWith.cbegin(); it != refusedWith.cend(); ++it)
        std::fprintf(stderr, "# %srefused %d times: %s\n", qPrintable(prefix), it.value(), qPrintable(it.key()));
    bench::line(qPrintable(prefix + QStringLiteral("files_moved_away")), moved.size(), "files", "60");
    bench::line(qPrintable(prefix + QStringLiteral("moves_with_no_file_at_the_path")), skipped, "moves",
                "any: the store makes the next file at its next piece of work");
    bench::line(qPrintable(prefix + QStringLiteral("hand_overs_taken_while_the_file_kept_moving")), takenDuring,
                "hand-overs", "as many as it takes");
    bench::line(qPrintable(prefix + QStringLiteral("hand_overs_taken")), handOvers, "hand-overs", "as many as it takes");
    bench::line(qPrintable(prefix + QStringLiteral("hand_overs_refused")), refused, "hand-overs",
                "any; each handed over again");
    bench::line(qPrintable(prefix + QStringLiteral("waiting_files_at_the_end")), double(waitingBeside(database).size()),
                "files", "0");
    tallied(prefix, *store, crashed, acknowledged, database, moved);
}

// A copy taken while the backlog waits is put in place once `passes` have
// committed into the original, `more` are handed over into it, and the
// original is put back while they wait; then 1,000 more.
void restoreUndone(const char* name, int passes, int more)
{
    testing::TestBus bus({.sessionLimits = true});
    const auto store = startStore(bus);
    const QString database = databaseOf(bus);
    const QString root = rootOf(bus);
    const QString copy = root + QStringLiteral("/copy.db");
    const QString original = root + QStringLiteral("/original.db");
    const QString copyTakenUp = root + QStringLiteral("/copy-taken-up.db");
    Tally acknowledged;
    handOver(bus, 0, kBacklog, QStringLiteral("backlog-"), kPerClient, &acknowledged);
    copyLive(database, copy);
    const int waitingInCopy = count(copy, QStringLiteral("SELECT TOTAL(Events) FROM CommitQueue"));
    for (int pass = 0; pass < passes; ++pass) // the two go apart
        awaitCommit(database);
    ::link(QFile::encodeName(database).constData(), QFile::encodeName(original).constData());
    putInPlace(copy, database);
    // Answered once the copy is taken up: the original was let go by then.
    handOver(bus, kBacklog, more, QStringLiteral("more-"), kPerClient, &acknowledged);
    const int inOriginal = count(original, QStringLiteral("SELECT COUNT(*) FROM Events"));
    // What the passes commit into the copy goes with it.
    ::link(QFile::encodeName(database).constData(), QFile::encodeName(copyTakenUp).constData());
    const int waitingThen = count(database, QStringLiteral("SELECT TOTAL(Events) FROM CommitQueue"));
    putInPlace(original, database);
    handOver(bus, kBacklog + more, 1000, QStringLiteral("after-"), kPerClient, &acknowledged);
    const int inCopy = count(copyTakenUp, QStringLiteral("SELECT COUNT(*) FROM Events"));
    awaitEmptySpool(database, 600);
    const bool crashed = !testing::processAlive(store->pid());
    bus.stopService(kService, SIGTERM, 60000);
    const QString prefix = prefixOf(name);
    const Figures figure{prefix};
    figure("events_waiting_in_the_copy", waitingInCopy, "events", "what the copy's spool held");
    figure("events_committed_into_the_original_as_the_copy_came", inOriginal, "events", "for the timing");
    figure("events_waiting_in_the_copy_as_the_original_came_back", waitingThen, "events", "for the timing");
    figure("events_committed_into_the_copy_as_the_original_came_back", inCopy, "events", "for the timing");
    tallied(prefix, *store, crashed, acknowledged, database, {copyTakenUp},
            "any: the copy commits again what its spool held");
}

// The database grown to 77 MiB, a copy of it (marked) put in place 0.3 s
// into a backup: the backup must not put its compacted copy over the user's.
void backupOverRestore()
{
    constexpr qint64 kGrown = qint64(77) << 20;
    testing::TestBus bus({.sessionLimits = true});
    const auto store = startStore(bus);
    const QString database = databaseOf(bus);
    const QString root = rootOf(bus);
    const QString copy = root + QStringLiteral("/copy.db");
    const QString former = root + QStringLiteral("/former.db");
    Tally acknowledged;
    int next = 0;
    for (; QFileInfo(database).size() < kGrown && next < 20 * kPerClient; next += kPerClient) {
        handOver(bus, next, kPerClient, QStringLiteral("grow-"), kPerClient, &acknowledged);
        awaitEmptySpool(database, 300);
    }
    const double grownMiB = QFileInfo(database).size() / double(1 << 20);
    copyLive(database, copy);
    {
        const db::Connection users(copy);
        users.execute(QStringLiteral("CREATE TABLE UsersCopy (Marker TEXT)"));
        users.execute(QStringLiteral("INSERT INTO UsersCopy VALUES ('restored by the user')"));
    }
    const std::optional<FileIdentity> usersCopy = FileIdentity::of(copy);
    ::link(QFile::encodeName(database).constData(), QFile::encodeName(former).constData());
    const QString clientName = QStringLiteral("backup");
    std::optional<StoreClient> client(std::in_place, bus.address(), clientName);
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, client->path, QStringLiteral("com.brackwell.BWDB.Logs"),
                                                             QStringLiteral("BackUpDB"));
    QElapsedTimer clock;
    clock.start();
    QDBusPendingCall backup = client->connection.asyncCall(call, 600000);
    QThread::msleep(300);
    const bool answeredFirst = backup.isFinished();
    putInPlace(copy, database);
    backup.waitForFinished();
    const double backupMs = clock.nsecsElapsed() / 1e6;
    const QString answer = backup.isError() ? backup.error().name() + QStringLiteral(": ") + backup.error().message()
                                            : QStringLiteral("OK");
    client.reset();
    QDBusConnection::disconnectFromBus(clientName);
    const auto isUsersCopy = [&] {
        return FileIdentity::of(database) == usersCopy
               && count(database, QStringLiteral("SELECT COUNT(*) FROM UsersCopy")) == 1;
    };
    const bool usersCopyAfterBackup = isUsersCopy();
    handOver(bus, next, 1000, QStringLiteral("after-"), kPerClient, &acknowledged);
    awaitEmptySpool(database, 600);
    const bool usersCopyAtTheEnd = isUsersCopy();
    const bool crashed = !testing::processAlive(store->pid());
    bus.stopService(kService, SIGTERM, 60000);
    const QString prefix = prefixOf("backupoverrestore");
    std::fprintf(stderr, "# %sBackUpDB answered: %s\n", qPrintable(prefix), qPrintable(answer));
    const Figures figure{prefix};
    figure("database_mib", grownMiB, "MiB", "77");
    figure("backup_answered_ms", backupMs, "ms", "for the timing: the copy went in at 300 ms");
    figure("backup_answered_before_the_copy_went_in", answeredFirst ? 1 : 0, "", "0, for the timing");
    figure("backup_refused", backup.isError() ? 1 : 0, "", "1: another file was put in the place");
    figure("file_at_the_path_is_the_users_copy", usersCopyAfterBackup ? 1 : 0, "", "1");
    figure("file_at_the_path_is_the_users_copy_after_a_hand_over", usersCopyAtTheEnd ? 1 : 0, "", "1");
    figure("temporary_files_left", filesLike(bus.dataDir(), QStringLiteral(".BWTracelet2000.db.*"))
                                       + filesLike(bus.dataDir() + QStringLiteral("/backups"), QStringLiteral(".BWTL2Kbak.db.*")),
           "files", "0");
    tallied(prefix, *store, crashed, acknowledged, database, {former}, "any: the user's copy holds what it held");
}

// A waiting file as a log store writes one: the spool tables, one row per
// hand-over of `perHandOver` events from `first`, their keys and the file's id.
void writeWaitingFile(const QString& path, int first, int events, int perHandOver, const QString& source)
{
    const db::Connection file(path);
    db::Transaction transaction(file);
    file.execute(QStringLiteral(
        "CREATE TABLE CommitQueue (Seq INTEGER PRIMARY KEY, Events INTEGER, Token TEXT NOT NULL, Record BLOB NOT NULL)"));
    file.execute(QStringLiteral("CREATE TABLE HandOvers (HandOverKey TEXT PRIMARY KEY, Received DATETIME)"));
    file.execute(QStringLiteral("CREATE TABLE WaitingFile (Id TEXT NOT NULL, Events INTEGER, Source TEXT)"));
    const QString received = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    for (int from = first; from < first + events; from += perHandOver) {
        const int count = std::min(perHandOver, first + events - from);
        file.execute(QStringLiteral("INSERT INTO CommitQueue (Events, Token, Record) VALUES (?, ?, ?)"),
                     {count, QUuid::createUuid().toString(QUuid::WithoutBraces), eventList(from, count)});
        file.execute(QStringLiteral("INSERT INTO HandOvers (HandOverKey, Received) VALUES (?, ?)"),
                     {QStringLiteral("waiting-%1").arg(from), received});
    }
    file.execute(QStringLiteral("INSERT INTO WaitingFile (Id, Events, Source) VALUES (?, ?, ?)"),
                 {QUuid::createUuid().toString(QUuid::WithoutBraces), events, source});
    transaction.commit();
}

// A waiting file of 1,000 events that a store that may not override file
// modes cannot read at its start (mode 000): it is kept, and the store
// serves; readable at the next start, its events are committed.
void unreadableWaiting()
{
    testing::TestBus bus({.sessionLimits = true});
    const QString database = databaseOf(bus);
    const QString waiting = database + QStringLiteral(".waiting-20260101-000000-000");
    {
        const auto first = startStore(bus, true);
        awaitSaid(*first, QStringLiteral("Event database: "));
        bus.stopService(kService, SIGTERM, 60000);
    }
    writeWaitingFile(waiting, 0, 1000, 250, rootOf(bus) + QStringLiteral("/elsewhere/BWTracelet2000.db"));
    Tally acknowledged; // by the store that wrote the file
    for (int n = 0; n < 1000; ++n)
        note(acknowledged, n);
    ::chmod(QFile::encodeName(waiting).constData(), 0);
    const QString prefix = prefixOf("unreadablewaiting");
    {
        const auto store = startStore(bus, true);
        const bool started = awaitSaid(*store, QStringLiteral("Event database: "));
        const int refused = handOver(bus, 1000, 1000, QStringLiteral("other-"), kPerClient, &acknowledged);
        awaitEmptySpool(database, 120);
        const bool crashed = !testing::processAlive(store->pid());
        const bool kept = QFile::exists(waiting);
        const bool named = store->output().contains(QStringLiteral("the waiting file '%1' cannot be read").arg(waiting));
        Tally first;
        tallyCommitted(database, first);
        bus.stopService(kService, SIGTERM, 60000);
        storeSaid(prefix + QStringLiteral("unreadable."), store->output());
        const Figures figure{prefix};
        figure("unreadable.store_started", started ? 1 : 0, "", "1");
        figure("unreadable.store_crashed", crashed ? 1 : 0, "", "0");
        figure("unreadable.waiting_file_kept", kept ? 1 : 0, "", "1");
        figure("unreadable.log_names_it_unreadable", named ? 1 : 0, "", "1");
        figure("unreadable.other_hand_overs_refused", refused, "hand-overs", "0");
        figure("unreadable.other_events_committed",
               double(std::count_if(first.begin() + std::min<qsizetype>(1000, qsizetype(first.size())), first.end(),
                                    [](quint16 times) { return times > 0; })),
               "events", "1000");
    }
    ::chmod(QFile::encodeName(waiting).constData(), 0600);
    const auto store = startStore(bus, true);
    awaitSaid(*store, QStringLiteral("Event database: "));
    QElapsedTimer wait;
    wait.start();
    while (QFile::exists(waiting) && wait.elapsed() < 60000)
        QThread::msleep(50);
    awaitEmptySpool(database, 120);
    const bool crashed = !testing::processAlive(store->pid());
    bus.stopService(kService, SIGTERM, 60000);
    bench::line(qPrintable(prefix + QStringLiteral("readable.waiting_file_left")), QFile::exists(waiting) ? 1 : 0, "", "0");
    tallied(prefix + QStringLiteral("readable."), *store, crashed, acknowledged, database, {});
}

// 540,000 events wait (handed over, the store killed, a store started on
// them); the database renamed away (or removed) before the first pass, and
// the store killed a second into taking them up from the file that went.
// The next start takes them up from that file, under the store's own name.
void killTakingUp(const char* name, bool removed)
{
    constexpr int kWaiting = 9 * kPerClient;
    testing::TestBus bus({.sessionLimits = true});
    const QString database = databaseOf(bus);
    const QString away = rootOf(bus) + QStringLiteral("/away.db");
    Tally acknowledged;
    {
        const auto first = startStore(bus);
        handOver(bus, 0, kWaiting, QStringLiteral("backlog-"), kPerClient, &acknowledged);
        bus.stopService(kService, SIGKILL);
    }
    auto store = startStore(bus);
    awaitSaid(*store, QStringLiteral("Event database: "));
    const int waiting = count(database, QStringLiteral("SELECT TOTAL(Events) FROM CommitQueue"));
    if (removed)
        QFile::remove(database);
    else
        putInPlace(database, away);
    const bool letGo = awaitSaid(*store, QStringLiteral("was removed or replaced while"));
    QThread::msleep(1000);
    ::kill(pid_t(store->pid()), SIGKILL);
    bus.waitUntilGone(kService);
    const QString killed = store->output();
    store.reset();
    store = startStore(bus);
    const bool started = awaitSaid(*store, QStringLiteral("Event database: "));
    handOver(bus, kWaiting, 1000, QStringLiteral("after-"), kPerClient, &acknowledged);
    awaitEmptySpool(database, 300);
    const bool crashed = !testing::processAlive(store->pid());
    bus.stopService(kService, SIGTERM, 60000);
    const QString prefix = prefixOf(name);
    storeSaid(prefix + QStringLiteral("killed."), killed);
    const Figures figure{prefix};
    figure("events_waiting_as_the_file_went", waiting, "events", "540000");
    figure("killed_taking_them_up", letGo ? 1 : 0, "", "1, for the timing");
    figure("store_started_again", started ? 1 : 0, "", "1");
    figure("files_held_at_the_end", filesLike(database.section(u'/', 0, -2) + QStringLiteral("/.BWTracelet2000.db.held"),
                                              QStringLiteral("*.db")), "files", "1");
    if (!removed)
        figure("events_committed_into_the_moved_file", double(committed(away).distinct), "events", "0");
    tallied(prefix, *store, crashed, acknowledged, database, {}, "0", "0");
}

// A copy (1,000 events committed) put in place while 360,000 wait: another
// client queries the store in a tight loop while the take-up spools what
// waited into the copy.
void queryTakeUp()
{
    testing::TestBus bus({.sessionLimits = true});
    const auto store = startStore(bus);
    const QString database = databaseOf(bus);
    const QString root = rootOf(bus);
    const QString copy = root + QStringLiteral("/copy.db");
    const QString former = root + QStringLiteral("/former.db");
    Tally acknowledged;
    handOver(bus, 0, 1000, QStringLiteral("first-"), kPerClient, &acknowledged);
    awaitEmptySpool(database, 60);
    copyLive(database, copy);
    handOver(bus, 1000, kBacklog, QStringLiteral("backlog-"), kPerClient, &acknowledged);
    const QString clientName = QStringLiteral("queries");
    std::optional<StoreClient> client(std::in_place, bus.address(), clientName);
    const QDBusMessage query = QDBusMessage::createMethodCall(kService, client->path, QStringLiteral("com.brackwell.BWDB.Logs"),
                                                              QStringLiteral("GetClientMachines"));
    ::link(QFile::encodeName(database).constData(), QFile::encodeName(former).constData());
    putInPlace(copy, database);
    const QString takenUp = QStringLiteral("that waited in '");
    int answered = 0;
    double longestMs = 0;
    QMap<QString, int> failedWith;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer lookedAt;
    lookedAt.start();
    qint64 doneAt = -1;
    while (clock.elapsed() < 180000 && (doneAt < 0 || clock.elapsed() < doneAt + 1000)) {
        QElapsedTimer one;
        one.start();
        const QDBusMessage reply = client->connection.call(query, QDBus::Block, 120000);
        longestMs = std::max(longestMs, one.nsecsElapsed() / 1e6);
        if (reply.type() == QDBusMessage::ErrorMessage)
            failedWith[reply.errorName() + QStringLiteral(": ") + reply.errorMessage().left(200)] += 1;
        else
            ++answered;
        if (doneAt < 0 && lookedAt.elapsed() > 100) {
            lookedAt.start();
            if (store->output().contains(takenUp))
                doneAt = clock.elapsed();
        }
    }
    const double takeUpMs = double(doneAt);
    client.reset();
    QDBusConnection::disconnectFromBus(clientName);
    handOver(bus, 1000 + kBacklog, 1000, QStringLiteral("after-"), kPerClient, &acknowledged);
    awaitEmptySpool(database, 600);
    const bool crashed = !testing::processAlive(store->pid());
    bus.stopService(kService, SIGTERM, 60000);
    const QString prefix = prefixOf("querytakeup");
    int failed = 0;
    for (auto it = failedWith.cbegin(); it != failedWith.cend(); ++it) {
        std::fprintf(stderr, "# %squery failed %d times: %s\n", qPrintable(prefix), it.value(), qPrintable(it.key()));
        failed += it.value();
    }
    const Figures figure{prefix};
    figure("take_up_said_done_ms", takeUpMs, "ms", "seconds; -1 when the log never said so");
    figure("queries_answered", answered, "queries", "every one");
    figure("queries_failed", failed, "queries", "0");
    figure("longest_query_ms", longestMs, "ms", "the take-up's length at most");
    tallied(prefix, *store, crashed, acknowledged, database, {former}, "1000: the copy holds the first 1,000 too");
}

// 240,000 events acknowledged, a copy taken as they wait, written over the
// file once 120,000 are committed (with the store stopped meanwhile, or
// not), then 1,000 more.
void cpOver(const char* name, bool stopped)
{
    testing::TestBus bus({.sessionLimits = true});
    const auto store = startStore(bus);
    const QString database = databaseOf(bus);
    const QString copy = rootOf(bus) + QStringLiteral("/copy.db");
    Tally acknowledged;
    handOver(bus, 0, 4 * kPerClient, QStringLiteral("backlog-"), kPerClient, &acknowledged);
    copyLive(database, copy);
    const int waitingInCopy = count(copy, QStringLiteral("SELECT TOTAL(Events) FROM CommitQueue"));
    const int committedInCopy = count(copy, QStringLiteral("SELECT COUNT(*) FROM Events"));
    QElapsedTimer wait;
    wait.start();
    int committedThen = 0;
    while ((committedThen = count(database, QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM Events"))) < 2 * kPerClient
           && wait.elapsed() < 120000)
        QThread::msleep(10);
    if (stopped)
        ::kill(pid_t(store->pid()), SIGSTOP);
    writeOver(copy, database);
    if (stopped)
        ::kill(pid_t(store->pid()), SIGCONT);
    handOver(bus, 4 * kPerClient, 1000, QStringLiteral("after-"), kPerClient, &acknowledged);
    awaitEmptySpool(database, 600);
    const bool crashed = !testing::processAlive(store->pid());
    bus.stopService(kService, SIGTERM, 60000);
    const QString prefix = prefixOf(name);
    const Figures figure{prefix};
    figure("events_waiting_in_the_copy", waitingInCopy, "events", "what the copy's spool held");
    figure("events_committed_in_the_copy", committedInCopy, "events", "what the copy held committed");
    figure("events_committed_as_it_was_written_over", committedThen, "events", "120000, for the timing");
    const QStringList setAside = fileFigures(prefix, database);
    tallied(prefix, *store, crashed, acknowledged, database, setAside);
}

} // namespace

int main(int argc, char** argv)
{
    descriptors::raiseLimit();
    QCoreApplication app(argc, argv);
    benchName() = QStringLiteral("storefollow");
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto wanted = [&](const char* name) { return part.isEmpty() || part == QLatin1String(name); };
    if (wanted("rofolderbetween"))
        blockedFollow("rofolderbetween", false, false);
    if (wanted("rofolderduring"))
        blockedFollow("rofolderduring", true, false);
    if (wanted("diskfull"))
        blockedFollow("diskfull", false, true);
    if (wanted("secondchange"))
        changed("secondchange", movedTwice, 0, {QStringLiteral("away2.db")});
    if (wanted("changeeverysecond"))
        changeEverySecond();
    if (wanted("restoreundone"))
        restoreUndone("restoreundone", 1, 2 * kPerClient);
    if (wanted("restoreundonesoon"))
        restoreUndone("restoreundonesoon", 3, 1000);
    if (wanted("backupoverrestore"))
        backupOverRestore();
    if (wanted("unreadablewaiting"))
        unreadableWaiting();
    if (wanted("killwriting"))
        killTakingUp("killwriting", false);
    if (wanted("killwritingremoved"))
        killTakingUp("killwritingremoved", true);
    if (wanted("querytakeup"))
        queryTakeUp();
    if (wanted("cpover"))
        cpOver("cpover", false);
    if (wanted("cpoverstopped"))
        cpOver("cpoverstopped", true);
    return 0;
}
