// The log store's one order of work on the event database, met by many
// writers at once and by a careless user's doings with the file, the store
// run as a process on a private bus (timers as in use unless said):
//   backups:   BackUpDB every 0.5 s, SetMaintenence every 0.1 s (its values
//              changing) and two clients handing over keyed lists of 200
//              events (Busy answers handed over again under their keys),
//              for 40 s;
//   contacts:  the same with AddEmailContact every 0.1 s for SetMaintenence;
//   allwriters: every writer at once (hand-overs, contacts, settings,
//              deletions of applications committed before, imports of new
//              event names, notification rules) with BackUpDB every 3 s, 40 s;
//   sizelimit: the same with the size limit at 1 MB instead of the backups
//              (the ring may replace events there: the other kinds count);
//   putinplace, putinplacecopy: another program's database (5 rows of its
//              own), or a copy of the database with a table of the user's,
//              moved over the path while a pass has its journal on disk and
//              the store killed at once (60,000 events waiting);
//   killcommit: the store killed during a pass of 240,000 waiting events,
//              the file moved away and a copy taken before put in place;
//   cpover:    a copy written over the file (cp: same file, bytes replaced)
//              while a pass of 120,000 has its journal on disk, 10 runs;
//   wal:       a user's WAL mode on the live file then BackUpDB, or then the
//              size limit (1 MB); a file in WAL mode moved away with its
//              write-ahead log while 240,000 wait; a copy put in place after
//              a file in WAL mode went, its write-ahead log left behind;
//   killbefore: a file another program holds (BEGIN EXCLUSIVE) renamed over
//              the database while 240,000 wait (timers 100 times as long),
//              the store killed 6 s later, the program lets go, a new start;
//   follows:   (a) 300,000 waiting and the file moved away, (b) 1,000,000
//              waiting and an empty copy put in place, (c) SIGTERM during
//              that take-up, (d) a held file moved over the database while
//              360,000 wait (timers 100 times as long while they wait):
//              how long calls in flight take to be answered, and the end;
//   damagedrow: 8 keyed hand-overs of 60,000 waiting, 4 KiB of one row's
//              pages written over, then its pass;
//   misfit:    a file whose tables the store cannot use (its index
//              CommitQueueTokens over another table, or partial, or
//              CommittedHandOvers without Committed), hand-overs for 60 s;
//   earlierwaiting: waiting files of the version before tokens;
//   bookkeeping: keyed hand-overs of 10 events as fast as two clients go for
//              60 s, the size limit at 100 MB, the store's keys and tokens
//              filled with a busy day's 1,000,000 of each.
// What was acknowledged, kept once, lost (and whether the log says so),
// stored twice; how long the calls and the end took; files set aside and
// the final file's integrity check; the store's lines beside the figures.
// Prints `name: value unit (target: ...)` lines; not part of the test run.
//
//   bench_storeorder [part; default all]
#include "bench/StoreFiles.h"
#include "bench/StoreWriters.h"
#include "tests/BWDB/DamagedPages.h"
#include "tests/BWDB/EarlierFiles.h"
#include "tests/BWDB/HeldElsewhere.h"
#include "tests/BWDB/Records.h"
#include "tests/fixtures/OnCreate.h"

#include <QDBusMessage>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QUuid>

#include <cstring>

using namespace tracelet;
using namespace tracelet::bench;

namespace {

constexpr int kList = 200;         // events of a writer's keyed hand-over
constexpr int kSpan = 2000000;     // the event numbers of one writer
constexpr int kGone = 40;          // applications committed before, deleted one a round
constexpr int kRules = 200;        // contacts for the notification rules
constexpr int kNames = 300;        // event names of an import
constexpr int kRunMs = 40000;

QStringList column(const QString& file, const QString& sql)
{
    QStringList found;
    try {
        for (const QVariantList& row : db::Connection(file, db::Connection::Mode::ReadOnly).select(sql).rows())
            found.append(row.value(0).toString());
    } catch (const Error& error) {
        std::fprintf(stderr, "# %s: %s\n", qPrintable(sql.left(80)), qPrintable(error.message()));
    }
    return found;
}

// Whether the log of the store says `text`.
int says(const testing::StoreProcess& store, const QString& text)
{
    return store.output().contains(text) ? 1 : 0;
}

// Another program's table of `rows` rows in the database at `path` (made when missing).
void writeUsersTable(const QString& path, int rows)
{
    const db::Connection users(path);
    users.execute(QStringLiteral("CREATE TABLE UsersNotes (Note TEXT)"));
    for (int i = 0; i < rows; ++i)
        users.execute(QStringLiteral("INSERT INTO UsersNotes (Note) VALUES (?)"), {QStringLiteral("note %1").arg(i)});
}

// ---- many writers at once --------------------------------------------------

struct WriterSet {
    bool settings = false;
    bool contacts = false;
    bool others = false; // deletions, imports, notification rules
    int backupEveryMs = 0;
    bool sizeLimit = false;
};

// Hand-overs of kList events numbered by writer and round, under keys of the same.
Caller::Round keyedLists(int writer, int events = kList)
{
    return [writer, events](bwdb::LogsProxy& logs, int i) {
        logs.remote().call(QStringLiteral("LogEventsPacked"),
                           {QStringLiteral("w%1-%2").arg(writer).arg(i), eventList(writer * kSpan + i * events, events)});
    };
}

void noteRounds(const Caller& caller, int writer, Tally& acknowledged, int events = kList)
{
    for (const int i : caller.acknowledged())
        for (int n = writer * kSpan + i * events; n < writer * kSpan + (i + 1) * events; ++n)
            note(acknowledged, n);
}

QByteArray eventsOf(const QString& application, const QString& eventName, int count)
{
    EventRecordList records;
    for (int i = 0; i < count; ++i)
        records.append(testing::makeRecord(application, eventName));
    return eventpack::list(records);
}

// What the other writers need committed first: applications to delete,
// contacts and an event for the rules; the size limit when wanted.
void prepareWriters(const testing::TestBus& bus, const WriterSet& set)
{
    bwdb::LogsProxy logs(bus.connection());
    if (set.others) {
        for (int i = 0; i < kGone; ++i)
            logs.remote().call(QStringLiteral("LogEventsPacked"),
                               {QStringLiteral("gone-%1").arg(i), eventsOf(QStringLiteral("Gone %1").arg(i), QStringLiteral("E"), 1)});
        logs.remote().call(QStringLiteral("LogEventsPacked"),
                           {QStringLiteral("ruled"), eventsOf(QStringLiteral("Rules"), QStringLiteral("Ruled"), 1)});
        for (int i = 0; i < kRules; ++i) {
            bool success = false;
            logs.AddEmailContact(QStringLiteral("Rule contact %1").arg(i), QStringLiteral("rule%1@example.org").arg(i),
                                 QString(), QString(), success);
        }
        awaitEmptySpool(databaseOf(bus), 60);
    }
    if (set.sizeLimit)
        logs.SetMaintenence(true, 1, false, 0);
}

std::vector<std::unique_ptr<Caller>> startWriters(const testing::TestBus& bus, const WriterSet& set)
{
    std::vector<std::unique_ptr<Caller>> callers;
    const auto add = [&](const char* name, Caller::Round round, int pauseMs) {
        callers.push_back(std::make_unique<Caller>(bus, QLatin1String(name), std::move(round),
                                                   std::chrono::milliseconds(pauseMs)));
    };
    add("hand_overs_1", keyedLists(1), 0);
    add("hand_overs_2", keyedLists(2), 0);
    if (set.settings)
        add("settings", [limit = set.sizeLimit](bwdb::LogsProxy& logs, int i) {
            logs.SetMaintenence(limit, limit ? 1 : 100 + i, false, i);
        }, 100);
    if (set.contacts)
        add("contacts", [](bwdb::LogsProxy& logs, int i) {
            bool success = false;
            logs.AddEmailContact(QStringLiteral("Contact %1").arg(i), QStringLiteral("c%1@example.org").arg(i), QString(),
                                 QString(), success);
            if (!success)
                throw com::BusError(QStringLiteral("NotAdded"), QStringLiteral("AddEmailContact answered no success"));
        }, 100);
    if (set.backupEveryMs > 0)
        add("backups", [](bwdb::LogsProxy& logs, int) { logs.BackUpDB(); }, set.backupEveryMs);
    if (set.others) {
        add("deletions", [](bwdb::LogsProxy& logs, int i) {
            if (i < kGone)
                logs.DelEvtOfApp(QStringLiteral("Gone %1").arg(i));
        }, 500);
        add("imports", [](bwdb::LogsProxy& logs, int i) {
            logs.importevents(testing::newEventNames(kNames, QStringLiteral("Name %1-").arg(i)));
        }, 200);
        add("rules", [](bwdb::LogsProxy& logs, int i) {
            bool repeat = false;
            if (i < kRules)
                logs.AddToNotifications(QStringLiteral("Rules"), QStringLiteral("Ruled"),
                                        QStringLiteral("Rule contact %1").arg(i), QStringLiteral("Email"), repeat);
        }, 200);
    }
    return callers;
}

const Caller* writer(const std::vector<std::unique_ptr<Caller>>& callers, const char* name)
{
    for (const auto& caller : callers)
        if (caller->name() == QLatin1String(name))
            return caller.get();
    return nullptr;
}

// How often each name of `expected` was found by `sql` (one name a row).
struct Kept {
    qint64 once = 0;
    qint64 lost = 0;
    qint64 twice = 0;
};

Kept keptOf(const QString& database, const QString& sql, const QStringList& expected)
{
    QHash<QString, int> found;
    for (const QString& name : column(database, sql))
        found[name] += 1;
    Kept kept;
    for (const QString& name : expected)
        (found.value(name) > 0 ? kept.once : kept.lost) += 1;
    for (const int times : std::as_const(found))
        kept.twice += std::max(0, times - 1);
    return kept;
}

void keptFigures(const QString& prefix, const char* what, const char* unit, qint64 acknowledged, const Kept& kept)
{
    const Figures figure{prefix};
    const QString name = QLatin1String(what);
    figure(qPrintable(name + QStringLiteral("_kept")), double(kept.once), unit, QString::number(acknowledged));
    figure(qPrintable(name + QStringLiteral("_lost")), double(kept.lost), unit, QStringLiteral("0"));
    figure(qPrintable(name + QStringLiteral("_stored_twice")), double(kept.twice), unit, QStringLiteral("0"));
}

QStringList namesOf(const std::set<int>& rounds, const QString& format, int perRound = 1)
{
    QStringList names;
    for (const int i : rounds)
        for (int j = 0; j < perRound; ++j)
            names.append(perRound == 1 ? format.arg(i) : format.arg(i).arg(j));
    return names;
}

void settingsFigures(const QString& prefix, const Caller& settings, const QString& database, bool sizeLimit)
{
    const std::set<int> done = settings.acknowledged();
    const int last = done.empty() ? -1 : *done.rbegin();
    const QStringList kept = column(database, QStringLiteral("SELECT DBSize || '/' || DeletionPeriod FROM Maintenence"));
    const QString expected = QStringLiteral("%1/%2").arg(sizeLimit ? 1 : 100 + last).arg(last);
    if (kept.value(0) != expected)
        std::fprintf(stderr, "# %ssettings kept: %s, the last acknowledged: %s\n", qPrintable(prefix),
                     qPrintable(kept.join(u',')), qPrintable(expected));
    Figures{prefix}("settings_last_acknowledged_kept", kept.value(0) == expected ? 1 : 0, "", QStringLiteral("1"));
}

void othersFigures(const QString& prefix, const std::vector<std::unique_ptr<Caller>>& callers, const QString& database)
{
    if (const Caller* contacts = writer(callers, "contacts"))
        keptFigures(prefix, "contacts", "contacts", qint64(contacts->acknowledged().size()),
                    keptOf(database, QStringLiteral("SELECT ContactName FROM Contact WHERE ContactName LIKE 'Contact %'"),
                           namesOf(contacts->acknowledged(), QStringLiteral("Contact %1"))));
    if (const Caller* imports = writer(callers, "imports"))
        keptFigures(prefix, "names", "names", qint64(imports->acknowledged().size()) * kNames,
                    keptOf(database, QStringLiteral("SELECT EventTypesString FROM EventTypes WHERE EventTypesString LIKE 'Name %'"),
                           namesOf(imports->acknowledged(), QStringLiteral("Name %1-%2"), kNames)));
    if (const Caller* rules = writer(callers, "rules")) {
        std::set<int> added;
        for (const int i : rules->acknowledged())
            if (i < kRules)
                added.insert(i);
        keptFigures(prefix, "rules", "rules", qint64(added.size()),
                    keptOf(database, QStringLiteral("SELECT c.ContactName FROM Notifications n JOIN Contact c ON "
                                                    "c.ContactID = n.ContactID WHERE c.ContactName LIKE 'Rule contact %'"),
                           namesOf(added, QStringLiteral("Rule contact %1"))));
    }
    if (const Caller* deletions = writer(callers, "deletions")) {
        std::set<int> deleted;
        for (const int i : deletions->acknowledged())
            if (i < kGone)
                deleted.insert(i);
        const QStringList left = column(database, QStringLiteral("SELECT DISTINCT a.ApplicationName FROM Application a "
                                                                 "JOIN Events e ON e.ApplicationID = a.ApplicationID"));
        qint64 undone = 0;
        for (const QString& name : namesOf(deleted, QStringLiteral("Gone %1")))
            undone += left.contains(name) ? 1 : 0;
        const Figures figure{prefix};
        figure("deletions_acknowledged", double(deleted.size()), "applications", QString::number(kGone));
        figure("deletions_undone", double(undone), "applications", QStringLiteral("0"));
    }
}

// The acknowledged events of each writer missing from the file though an
// older one of the same writer is in it: the ring overwrites the oldest
// first, so any such went otherwise.
qint64 holesAfterTheOldest(const Tally& acknowledged, const QString& database)
{
    Tally final;
    tallyCommitted(database, final);
    qint64 holes = 0;
    for (const int writer : {1, 2}) {
        qint64 n = qint64(writer) * kSpan;
        const qint64 end = qint64(writer + 1) * kSpan;
        while (n < end && timesIn(final, n) == 0)
            ++n; // the oldest kept
        for (; n < end; ++n)
            holes += timesIn(acknowledged, n) > 0 && timesIn(final, n) == 0 ? 1 : 0;
    }
    return holes;
}

// The events where the ring may have made room: those stored twice or never
// acknowledged count, and those missing between the oldest kept and the newest.
void ringEventFigures(const QString& prefix, const testing::StoreProcess& store, bool crashed,
                      const Tally& acknowledged, const QString& database, int limitMB)
{
    storeSaid(prefix, store.output());
    const Where where = whereWent(prefix, store.output(), crashed, acknowledged, database, {});
    const Figures figure{prefix};
    figure("store_crashed", crashed ? 1 : 0, "", QStringLiteral("0"));
    figure("events_acknowledged", double(where.acked), "events", QStringLiteral("every one handed over and answered"));
    figure("events_in_the_file", double(where.once), "events",
           QStringLiteral("any: past the limit new events overwrite the oldest"));
    figure("events_not_in_the_file", double(where.lost + where.stillWaiting), "events",
           QStringLiteral("any: those overwritten by newer ones"));
    figure("events_missing_after_a_writers_oldest_kept", double(holesAfterTheOldest(acknowledged, database)), "events",
           QStringLiteral("0: only the oldest are overwritten"));
    figure("file_mib_at_the_end", QFileInfo(database).size() / double(1 << 20), "MiB",
           QStringLiteral("for the setting: past %1 MB the oldest events are overwritten").arg(limitMB));
    figure("events_the_log_says_were_lost", double(where.said), "events", QStringLiteral("0"));
    figure("events_committed_twice", double(where.twice), "events", QStringLiteral("0"));
    figure("events_committed_though_never_acknowledged", double(where.unacknowledged), "events", QStringLiteral("0"));
}

// Every writer of `set` at once for kRunMs; then the spool empties, the
// store is told to end, and what each acknowledged is looked for.
void writersAtOnce(const char* name, const WriterSet& set)
{
    testing::TestBus bus({.sessionLimits = true});
    const auto store = startStore(bus);
    const QString database = databaseOf(bus);
    const QString prefix = prefixOf(name);
    prepareWriters(bus, set);
    const auto callers = startWriters(bus, set);
    QThread::msleep(kRunMs);
    for (const auto& caller : callers)
        caller->requestStop();
    for (const auto& caller : callers)
        caller->stop();
    const double emptiedMs = ms([&] { awaitSettled(database, 600); });
    const bool crashed = !testing::processAlive(store->pid());
    const double endMs = msUntilGone(*store, SIGTERM);
    for (const auto& caller : callers)
        callerFigures(prefix, *caller, caller->name().startsWith(u"hand_overs") ? "hand-overs" : "calls");
    Tally acknowledged;
    noteRounds(*writer(callers, "hand_overs_1"), 1, acknowledged);
    noteRounds(*writer(callers, "hand_overs_2"), 2, acknowledged);
    const Figures figure{prefix};
    figure("spool_emptied_ms", emptiedMs, "ms", QStringLiteral("for the timing"));
    figure("end_ms", endMs, "ms", QStringLiteral("10000 at most"));
    if (const Caller* settings = writer(callers, "settings"))
        settingsFigures(prefix, *settings, database, set.sizeLimit);
    othersFigures(prefix, callers, database);
    fileFigures(prefix, database);
    if (set.sizeLimit)
        ringEventFigures(prefix, *store, crashed, acknowledged, database, 1);
    else
        tallied(prefix, *store, crashed, acknowledged, database, {});
}

// ---- a file put in place while a write's journal is on disk ----------------

// The file at the path as the user's own program opens it (a plain
// connection that may write, as sqlite3 would): its check, the rows of the
// user's table, its size.
void usersLook(const QString& prefix, const QString& database, int rows, const char* sizeTarget)
{
    QString check;
    int found = -1;
    try {
        const db::Connection user(database);
        check = user.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        found = user.scalar(QStringLiteral("SELECT COUNT(*) FROM UsersNotes")).toInt();
    } catch (const Error& error) {
        check = error.message();
    }
    if (check != QLatin1String("ok"))
        std::fprintf(stderr, "# %sintegrity_check: %s\n", qPrintable(prefix), qPrintable(check.left(400)));
    const Figures figure{prefix};
    figure("integrity_check_ok", check == QLatin1String("ok") ? 1 : 0, "", QStringLiteral("1"));
    figure("users_rows", found, "rows", QString::number(rows));
    figure("file_kib", QFileInfo(database).size() / 1024.0, "KiB", QLatin1String(sizeTarget));
    figure("journal_beside_the_path", QFileInfo::exists(database + QStringLiteral("-journal")) ? 1 : 0, "",
           QStringLiteral("0"));
}

// After a kill: the store started again takes up what waited, 1,000 more
// are handed over, the spool empties and the store ends.
std::unique_ptr<testing::StoreProcess> startAgain(const testing::TestBus& bus, int next, Tally& acknowledged,
                                                  bool& crashed, double& endMs)
{
    auto store = startStore(bus);
    awaitSaid(*store, QStringLiteral("Event database: "));
    handOver(bus, next, 1000, QStringLiteral("after-"), kPerClient, &acknowledged);
    awaitSettled(databaseOf(bus), 600);
    crashed = !testing::processAlive(store->pid());
    endMs = msUntilGone(*store, SIGTERM);
    return store;
}

// Another program's database (5 rows of a table of its own), or a copy of
// the database with a table of the user's (`usersCopy`), is moved over the
// path as the pass of 60,000 waiting events has its journal on disk, and
// the store is killed at once.
void putInPlaceDuringAWrite(const char* name, bool usersCopy)
{
    testing::TestBus bus({.sessionLimits = true});
    auto store = startStore(bus);
    const QString database = databaseOf(bus);
    const QString other = rootOf(bus) + QStringLiteral("/other.db");
    const QString former = rootOf(bus) + QStringLiteral("/former.db");
    const QString prefix = prefixOf(name);
    Tally acknowledged;
    handOver(bus, 0, 1000, QStringLiteral("first-"), kPerClient, &acknowledged);
    awaitEmptySpool(database, 60);
    if (usersCopy)
        copyLive(database, other);
    writeUsersTable(other, 5);
    handOver(bus, 1000, kPerClient, QStringLiteral("waiting-"), kPerClient, &acknowledged);
    ::link(QFile::encodeName(database).constData(), QFile::encodeName(former).constData());
    const qint64 pid = store->pid();
    std::optional<testing::OnCreate> onJournal(std::in_place, QStringList{bus.dataDir(), heldFolderOf(database)},
                                               isJournal, [&] {
                                                   putInPlace(other, database);
                                                   ::kill(pid_t(pid), SIGKILL);
                                               }, kJournalWithin);
    const bool ran = onJournal->awaitRan(kJournalWithin);
    const QString journal = onJournal->seen();
    onJournal.reset();
    bus.waitUntilGone(kService);
    storeSaid(prefix + QStringLiteral("killed."), store->output());
    std::fprintf(stderr, "# %sthe journal seen: %s\n", qPrintable(prefix), qPrintable(journal));
    Figures{prefix}("moved_in_and_killed_with_a_journal_on_disk", ran ? 1 : 0, "", QStringLiteral("1"));
    usersLook(prefix + QStringLiteral("as_put."), database, 5, usersCopy ? "the copy's size" : "8: two pages, as put");
    store.reset();
    bool crashed = false;
    double endMs = -1;
    store = startAgain(bus, 1000 + kPerClient, acknowledged, crashed, endMs);
    Figures{prefix}("end_ms", endMs, "ms", QStringLiteral("10000 at most"));
    usersLook(prefix + QStringLiteral("at_the_end."), database, 5, "the store's tables and events added");
    fileFigures(prefix, database);
    tallied(prefix, *store, crashed, acknowledged, database, {former},
            usersCopy ? "1000: the copy holds the first 1,000 too" : "0");
}

// The store killed during a pass of 240,000 waiting events; the file moved
// away and a copy taken before (the first 1,000 committed) put in its place.
void killDuringACommit()
{
    constexpr int kWaiting = 4 * kPerClient;
    testing::TestBus bus({.sessionLimits = true});
    auto store = startStore(bus);
    const QString database = databaseOf(bus);
    const QString copy = rootOf(bus) + QStringLiteral("/copy.db");
    const QString away = rootOf(bus) + QStringLiteral("/away.db");
    const QString prefix = prefixOf("killcommit");
    Tally acknowledged;
    handOver(bus, 0, 1000, QStringLiteral("first-"), kPerClient, &acknowledged);
    awaitEmptySpool(database, 60);
    copyLive(database, copy);
    handOver(bus, 1000, kWaiting, QStringLiteral("backlog-"), kPerClient, &acknowledged);
    const qint64 pid = store->pid();
    const QString held = heldFolderOf(database);
    bool journalThen = false;
    std::optional<testing::OnCreate> onJournal(std::in_place, QStringList{held}, isJournal, [&] {
        QThread::msleep(150); // well into the pass
        journalThen = !QDir(held).entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden).isEmpty();
        ::kill(pid_t(pid), SIGKILL);
    }, kJournalWithin);
    const bool ran = onJournal->awaitRan(kJournalWithin);
    onJournal.reset();
    bus.waitUntilGone(kService);
    const int committedThen = count(database, QStringLiteral("SELECT COUNT(*) FROM Events"));
    storeSaid(prefix + QStringLiteral("killed."), store->output());
    putInPlace(database, away);
    putInPlace(copy, database);
    const Figures figure{prefix};
    figure("killed_during_a_pass", ran && journalThen ? 1 : 0, "", QStringLiteral("1, for the timing"));
    figure("events_committed_as_it_was_killed", committedThen, "events", QStringLiteral("for the timing"));
    figure("put_in_place.integrity_check_ok", integrityOf(database) == QLatin1String("ok") ? 1 : 0, "",
           QStringLiteral("1"));
    store.reset();
    bool crashed = false;
    double endMs = -1;
    store = startAgain(bus, 1000 + kWaiting, acknowledged, crashed, endMs);
    figure("end_ms", endMs, "ms", QStringLiteral("10000 at most"));
    figure("moved_away.integrity_check_ok", integrityOf(away) == QLatin1String("ok") ? 1 : 0, "", QStringLiteral("1"));
    fileFigures(prefix, database);
    tallied(prefix, *store, crashed, acknowledged, database, {away}, "1000: the copy holds the first 1,000 too");
}

// One run of `cpover`: 120,000 acknowledged, a copy taken as they wait,
// written over the file as a pass has its journal on disk, 1,000 more.
Where copyWrittenOver(int run, int& setAside, int& soundAside, int& unsound, int& duringPass)
{
    constexpr int kWaiting = 2 * kPerClient;
    testing::TestBus bus({.sessionLimits = true});
    const auto store = startStore(bus);
    const QString database = databaseOf(bus);
    const QString copy = rootOf(bus) + QStringLiteral("/copy.db");
    const QString prefix = prefixOf("cpover") + QStringLiteral("run%1.").arg(run);
    Tally acknowledged;
    handOver(bus, 0, 1000, QStringLiteral("first-"), kPerClient, &acknowledged);
    awaitEmptySpool(database, 60);
    handOver(bus, 1000, kWaiting, QStringLiteral("backlog-"), kPerClient, &acknowledged);
    copyLive(database, copy);
    std::optional<testing::OnCreate> onJournal(std::in_place, QStringList{heldFolderOf(database)}, isJournal,
                                               [&] { writeOver(copy, database); }, kJournalWithin);
    duringPass += onJournal->awaitRan(kJournalWithin) ? 1 : 0;
    onJournal.reset();
    handOver(bus, 1000 + kWaiting, 1000, QStringLiteral("after-"), kPerClient, &acknowledged);
    awaitSettled(database, 600);
    const bool crashed = !testing::processAlive(store->pid());
    msUntilGone(*store, SIGTERM);
    const QStringList aside = setAsideBeside(database);
    setAside += int(aside.size());
    for (const QString& file : aside) // the copy as cp left it, once written whole
        soundAside += integrityOf(file) == QLatin1String("ok") ? 1 : 0;
    unsound += integrityOf(database) == QLatin1String("ok") ? 0 : 1;
    const Where where = whereWent(prefix, store->output(), crashed, acknowledged, database, aside);
    if (where.lost > 0 || where.twice > 0 || where.stillWaiting > 0 || !aside.isEmpty())
        storeSaid(prefix, store->output());
    return where;
}

void copiesWrittenOver(int runs)
{
    const QString prefix = prefixOf("cpover");
    Where all;
    int setAside = 0, soundAside = 0, unsound = 0, duringPass = 0, runsLosing = 0, runsDoubling = 0;
    for (int run = 1; run <= runs; ++run) {
        const Where where = copyWrittenOver(run, setAside, soundAside, unsound, duringPass);
        runsLosing += where.lost + where.onlyInSetAside > 0 ? 1 : 0; // not in the file the store goes on with
        runsDoubling += where.twice > 0 ? 1 : 0;
        all += where;
    }
    const Figures figure{prefix};
    figure("runs", runs, "runs", QStringLiteral("10"));
    figure("runs_written_over_during_a_pass", duringPass, "runs", QString::number(runs));
    figure("runs_losing_events", runsLosing, "runs", QStringLiteral("0: every event in the file at the end"));
    figure("runs_committing_events_twice", runsDoubling, "runs", QStringLiteral("0"));
    figure("runs_whose_file_is_unsound", unsound, "runs", QStringLiteral("0"));
    figure("files_set_aside_as_damaged", setAside, "files", QStringLiteral("0"));
    figure("files_set_aside_sound_once_written", soundAside, "files", QStringLiteral("0: none set aside"));
    printWhere(prefix + QStringLiteral("all."), all, "1000 for each copy set aside: it holds the first 1,000 too");
}

// ---- WAL mode --------------------------------------------------------------

// What a user's program writes: the file put in WAL mode, a row of its own.
void usersWalWrite(const db::Connection& user)
{
    user.scalar(QStringLiteral("PRAGMA journal_mode = WAL"));
    user.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS UsersNotes (Note TEXT)"));
    user.execute(QStringLiteral("INSERT INTO UsersNotes (Note) VALUES ('written in WAL mode')"));
}

// The user's program as a process of its own (this one run again): it
// writes in WAL mode, says "ready", and keeps its connection, its
// write-ahead log beside the file, until it is killed.
[[noreturn]] void usersProgramInWalMode(const char* path)
{
    const db::Connection user(QFile::decodeName(path));
    usersWalWrite(user);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

class UsersProgram {
public:
    explicit UsersProgram(const QString& path)
    {
        process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--users-wal-program"), path});
        while (!ready_ && process_.waitForReadyRead(30000))
            ready_ = process_.readAllStandardOutput().contains("ready");
    }
    ~UsersProgram() { kill(); }
    bool ready() const { return ready_; }
    void kill()
    {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
    bool ready_ = false;
};

QString journalModeOf(const QString& file)
{
    const QStringList mode = column(file, QStringLiteral("PRAGMA journal_mode"));
    return mode.value(0);
}

void walFileFigures(const QString& prefix, const testing::StoreProcess& store, const QString& database)
{
    const Figures figure{prefix};
    figure("log_says_it_left_wal_mode", says(store, QStringLiteral("WAL mode")), "", QStringLiteral("1"));
    figure("final_file_in_rollback_journal_mode", journalModeOf(database) == QLatin1String("delete") ? 1 : 0, "",
           QStringLiteral("1"));
}

// The user puts the live file in WAL mode by its path, with a write, and
// closes; then BackUpDB, or (`sizeLimit`) the size limit at 1 MB; then more
// hand-overs.
void walThen(const char* name, bool sizeLimit)
{
    const int each = sizeLimit ? 500 : 1000; // what fits in 1 MB
    testing::TestBus bus({.sessionLimits = true});
    const auto store = startStore(bus);
    const QString database = databaseOf(bus);
    const QString prefix = prefixOf(name);
    Tally acknowledged;
    handOver(bus, 0, each, QStringLiteral("first-"), kPerClient, &acknowledged);
    awaitEmptySpool(database, 60);
    usersWalWrite(db::Connection(database));
    QString answer = QStringLiteral("answered");
    const double callMs = ms([&] {
        try {
            bwdb::LogsProxy logs(bus.connection());
            if (sizeLimit)
                logs.SetMaintenence(true, 1, false, 0);
            else
                logs.BackUpDB();
        } catch (const com::BusError& error) {
            answer = error.name() + QStringLiteral(": ") + error.message();
        }
    });
    handOver(bus, each, each, QStringLiteral("more-"), kPerClient, &acknowledged);
    awaitSettled(database, 120);
    const bool crashed = !testing::processAlive(store->pid());
    const double endMs = msUntilGone(*store, SIGTERM);
    std::fprintf(stderr, "# %s%s answered: %s\n", qPrintable(prefix), sizeLimit ? "SetMaintenence" : "BackUpDB",
                 qPrintable(answer));
    const Figures figure{prefix};
    figure("call_ms", callMs, "ms", QStringLiteral("20000 at most"));
    figure("call_refused", answer == QLatin1String("answered") ? 0 : 1, "", QStringLiteral("0"));
    figure("end_ms", endMs, "ms", QStringLiteral("10000 at most"));
    figure("users_rows", count(database, QStringLiteral("SELECT COUNT(*) FROM UsersNotes")), "rows", QStringLiteral("1"));
    walFileFigures(prefix, *store, database);
    fileFigures(prefix, database);
    tallied(prefix, *store, crashed, acknowledged, database, {});
}

// 240,000 wait; the user's program puts the file in WAL mode and keeps its
// write-ahead log; the file is moved away, with its log and its shared
// memory (`withLog`), or alone, a copy taken before (the first 1,000
// committed) put in its place; the user's program is killed.
void walMovedAway(const char* name, bool withLog)
{
    constexpr int kWaiting = 4 * kPerClient;
    testing::TestBus bus({.sessionLimits = true});
    const auto store = startStore(bus);
    const QString database = databaseOf(bus);
    const QString away = rootOf(bus) + QStringLiteral("/away.db");
    const QString copy = rootOf(bus) + QStringLiteral("/copy.db");
    const QString prefix = prefixOf(name);
    Tally acknowledged;
    handOver(bus, 0, 1000, QStringLiteral("first-"), kPerClient, &acknowledged);
    awaitEmptySpool(database, 60);
    copyLive(database, copy);
    handOver(bus, 1000, kWaiting, QStringLiteral("backlog-"), kPerClient, &acknowledged);
    UsersProgram user(database);
    const bool logThere = QFileInfo(database + QStringLiteral("-wal")).size() > 0;
    const int waitingThen = count(database, QStringLiteral("SELECT TOTAL(Events) FROM CommitQueue"));
    for (const QString& suffix : withLog ? QStringList{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}
                                         : QStringList{QString()})
        putInPlace(database + suffix, away + suffix);
    if (!withLog)
        putInPlace(copy, database);
    user.kill();
    handOver(bus, 1000 + kWaiting, 1000, QStringLiteral("after-"), kPerClient, &acknowledged);
    awaitSettled(database, 600);
    const bool crashed = !testing::processAlive(store->pid());
    const double endMs = msUntilGone(*store, SIGTERM);
    const Figures figure{prefix};
    figure("users_program_left_a_write_ahead_log", user.ready() && logThere ? 1 : 0, "", QStringLiteral("1"));
    figure("events_waiting_as_it_went", waitingThen, "events", QStringLiteral("most of 240000, for the timing"));
    figure("end_ms", endMs, "ms", QStringLiteral("10000 at most"));
    figure("users_rows_in_the_moved_file", count(away, QStringLiteral("SELECT COUNT(*) FROM UsersNotes")), "rows",
           QStringLiteral("1"));
    figure("moved_file_integrity_check_ok", integrityOf(away) == QLatin1String("ok") ? 1 : 0, "", QStringLiteral("1"));
    figure("final_file_in_rollback_journal_mode", journalModeOf(database) == QLatin1String("delete") ? 1 : 0, "",
           QStringLiteral("1"));
    figure("logs_left_beside_the_path", QFileInfo::exists(database + QStringLiteral("-wal")) ? 1 : 0, "",
           QStringLiteral("0"));
    fileFigures(prefix, database);
    tallied(prefix, *store, crashed, acknowledged, database, {away},
            withLog ? "0" : "1000: the copy holds the first 1,000 too");
}

// ---- a held file, and calls while the store follows the file ---------------

// A call on `connection` to the Logs object at `path`, made and waited for.
std::function<QDBusMessage()> logsCall(const QDBusConnection& connection, const QString& path, const QString& member,
                                       const QVariantList& arguments = {})
{
    return [connection, path, member, arguments] {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, QStringLiteral("com.brackwell.BWDB.Logs"), member);
        call.setArguments(arguments);
        return QDBusConnection(connection).call(call, QDBus::Block, 120000);
    };
}

// A new client's CreateObject, on a connection of its own.
std::function<QDBusMessage()> newClient(const QString& address, const QString& name)
{
    return [address, name] {
        QDBusMessage create = QDBusMessage::createMethodCall(kService, QStringLiteral("/"),
                                                             QStringLiteral("com.brackwell.ComponentServer"),
                                                             QStringLiteral("CreateObject"));
        create << QStringLiteral("Logs");
        const QDBusMessage reply = QDBusConnection::connectToBus(address, name).call(create, QDBus::Block, 120000);
        QDBusConnection::disconnectFromBus(name);
        return reply;
    };
}

std::function<QDBusMessage()> introspect(const QDBusConnection& connection)
{
    return [connection] {
        const QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"),
                                                                 QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                                 QStringLiteral("Introspect"));
        return QDBusConnection(connection).call(call, QDBus::Block, 120000);
    };
}

// The calls of a client whose Logs object was made before: a query, a
// member that writes, and (`handOverKey`) a hand-over of one event numbered `n`.
void addClientProbes(std::vector<std::unique_ptr<Probe>>& probes, const StoreClient& client, int n = -1)
{
    probes.push_back(std::make_unique<Probe>(QStringLiteral("query"),
                                             logsCall(client.connection, client.path, QStringLiteral("GetClientMachines"))));
    probes.push_back(std::make_unique<Probe>(
        QStringLiteral("member"), logsCall(client.connection, client.path, QStringLiteral("AddEmailContact"),
                                           {QStringLiteral("Probe"), QStringLiteral("probe@example.org"), QString(), QString()})));
    if (n >= 0)
        probes.push_back(std::make_unique<Probe>(
            QStringLiteral("hand_over"), logsCall(client.connection, client.path, QStringLiteral("LogEventsPacked"),
                                                  {QStringLiteral("probe-%1").arg(n), eventList(n, 1)})));
}

// The probe hand-over's event, when it was taken.
void noteProbe(const std::vector<std::unique_ptr<Probe>>& probes, int n, Tally& acknowledged)
{
    for (const auto& probe : probes)
        if (probe->what() == QLatin1String("hand_over") && probe->answer() == QLatin1String("answered"))
            note(acknowledged, n);
}

// A file another program holds (BEGIN EXCLUSIVE) renamed over the database
// while 240,000 wait (timers 100 times as long: no pass commits them), a
// query made, the store killed 6 s later; the program lets go, and the
// store starts again.
void killedWhileHeld()
{
    constexpr int kWaiting = 4 * kPerClient;
    testing::TestBus bus({.sessionLimits = true});
    auto store = startStore(bus, false, 100);
    const QString database = databaseOf(bus);
    const QString other = rootOf(bus) + QStringLiteral("/other.db");
    const QString former = rootOf(bus) + QStringLiteral("/former.db");
    const QString prefix = prefixOf("killbefore");
    Tally acknowledged;
    handOver(bus, 0, kWaiting, QStringLiteral("backlog-"), kPerClient, &acknowledged);
    writeUsersTable(other, 5);
    std::optional<StoreClient> client(std::in_place, bus.address(), QStringLiteral("querying"));
    std::optional<testing::HeldElsewhere> held(std::in_place, other);
    ::link(QFile::encodeName(database).constData(), QFile::encodeName(former).constData());
    putInPlace(other, database);
    std::vector<std::unique_ptr<Probe>> probes;
    probes.push_back(std::make_unique<Probe>(QStringLiteral("query"), logsCall(client->connection, client->path,
                                                                               QStringLiteral("GetClientMachines"))));
    QThread::msleep(6000);
    const int saidHeld = says(*store, QStringLiteral("is held by another program"));
    ::kill(pid_t(store->pid()), SIGKILL);
    bus.waitUntilGone(kService);
    storeSaid(prefix + QStringLiteral("killed."), store->output());
    probeFigures(prefix, probes, "any: the store was killed");
    client.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("querying"));
    held.reset();
    store.reset();
    bool crashed = false;
    double endMs = -1;
    store = startAgain(bus, kWaiting, acknowledged, crashed, endMs);
    const Figures figure{prefix};
    figure("log_said_it_waits_for_the_held_file", saidHeld, "", QStringLiteral("1"));
    figure("end_ms", endMs, "ms", QStringLiteral("10000 at most"));
    figure("users_rows", count(database, QStringLiteral("SELECT COUNT(*) FROM UsersNotes")), "rows", QStringLiteral("5"));
    fileFigures(prefix, database);
    tallied(prefix, *store, crashed, acknowledged, database, {former});
}

// When the log says the take-up of what waited is done, in ms from `since`;
// -1 when it did not within ten minutes.
double takenUpMs(const testing::StoreProcess& store, const QElapsedTimer& since)
{
    return awaitSaid(store, QStringLiteral(" are spooled into the event database"), 600) ? since.nsecsElapsed() / 1e6 : -1;
}

// (a) 300,000 wait (timers 100 times as long) and the file is moved away:
// 0.3 s later a query, a member and a new client's CreateObject.
void followsMovedAway()
{
    constexpr int kWaiting = 5 * kPerClient;
    testing::TestBus bus({.sessionLimits = true});
    auto store = startStore(bus, false, 100);
    const QString database = databaseOf(bus);
    const QString away = rootOf(bus) + QStringLiteral("/away.db");
    const QString prefix = prefixOf("follows") + QStringLiteral("movedaway.");
    Tally acknowledged;
    handOver(bus, 0, kWaiting, QStringLiteral("backlog-"), kPerClient, &acknowledged);
    std::optional<StoreClient> client(std::in_place, bus.address(), QStringLiteral("probing"));
    QElapsedTimer sinceMoved;
    sinceMoved.start();
    putInPlace(database, away);
    QThread::msleep(300);
    std::vector<std::unique_ptr<Probe>> probes;
    addClientProbes(probes, *client);
    probes.push_back(std::make_unique<Probe>(QStringLiteral("create_object"), newClient(bus.address(), QStringLiteral("new"))));
    probeFigures(prefix, probes, "20000 at most");
    const Figures figure{prefix};
    figure("take_up_said_done_ms", takenUpMs(*store, sinceMoved), "ms", QStringLiteral("for the timing"));
    client.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("probing"));
    figure("first_end_ms", msUntilGone(*store, SIGTERM), "ms", QStringLiteral("10000 at most"));
    storeSaid(prefix + QStringLiteral("first."), store->output());
    store.reset();
    bool crashed = false;
    double endMs = -1;
    store = startAgain(bus, kWaiting, acknowledged, crashed, endMs);
    figure("end_ms", endMs, "ms", QStringLiteral("10000 at most"));
    fileFigures(prefix, database);
    tallied(prefix, *store, crashed, acknowledged, database, {away});
}

// (b) `waiting` events wait (timers 100 times as long) and an empty copy of
// the database is put in place: 0.3 s later a query, a member, a new
// client, an introspection and a hand-over; how long until a hand-over is
// taken again. (c, `terminate`) The store is told to end 1 s into the take-up.
void followsEmptyCopy(const char* name, int waiting, bool terminate)
{
    testing::TestBus bus({.sessionLimits = true});
    auto store = startStore(bus, false, 100);
    const QString database = databaseOf(bus);
    const QString copy = rootOf(bus) + QStringLiteral("/copy.db");
    const QString former = rootOf(bus) + QStringLiteral("/former.db");
    const QString prefix = prefixOf("follows") + QLatin1String(name) + u'.';
    awaitSaid(*store, QStringLiteral("Event database: "));
    copyLive(database, copy);
    Tally acknowledged;
    handOver(bus, 0, waiting, QStringLiteral("backlog-"), kPerClient, &acknowledged);
    std::optional<StoreClient> client(std::in_place, bus.address(), QStringLiteral("probing"));
    ::link(QFile::encodeName(database).constData(), QFile::encodeName(former).constData());
    QElapsedTimer sincePut;
    sincePut.start();
    putInPlace(copy, database);
    QThread::msleep(300);
    std::vector<std::unique_ptr<Probe>> probes;
    addClientProbes(probes, *client, waiting);
    probes.push_back(std::make_unique<Probe>(QStringLiteral("create_object"), newClient(bus.address(), QStringLiteral("new"))));
    probes.push_back(std::make_unique<Probe>(QStringLiteral("introspect"), introspect(bus.connection())));
    const Figures figure{prefix};
    if (terminate) {
        QThread::msleep(700);
        figure("take_up_under_way_at_the_end", says(*store, QStringLiteral(" are spooled into")) ? 0 : 1, "",
               QStringLiteral("1, for the timing"));
        figure("first_end_ms", msUntilGone(*store, SIGTERM), "ms", QStringLiteral("10000 at most"));
    } else {
        OneByOne one{bus, waiting + 1, &acknowledged};
        one.untilTaken();
        figure("hand_over_taken_again_ms", sincePut.nsecsElapsed() / 1e6, "ms",
               QStringLiteral("the take-up's length at most"));
        figure("hand_overs_refused_until_then", one.refused, "hand-overs", QStringLiteral("any, each answered Busy"));
        figure("take_up_said_done_ms", takenUpMs(*store, sincePut), "ms", QStringLiteral("for the timing"));
    }
    probeFigures(prefix, probes, "20000 at most");
    noteProbe(probes, waiting, acknowledged);
    client.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("probing"));
    if (!terminate)
        figure("first_end_ms", msUntilGone(*store, SIGTERM), "ms", QStringLiteral("10000 at most"));
    storeSaid(prefix + QStringLiteral("first."), store->output());
    store.reset();
    bool crashed = false;
    double endMs = -1;
    store = startAgain(bus, waiting + 2, acknowledged, crashed, endMs);
    figure("end_ms", endMs, "ms", QStringLiteral("10000 at most"));
    fileFigures(prefix, database);
    tallied(prefix, *store, crashed, acknowledged, database, {former});
}

// (d) A database another program holds (BEGIN EXCLUSIVE) moved over the
// event database while 360,000 wait (timers 100 times as long): a new
// client, an introspection, a hand-over and a query 0.3 s later; the store
// told to end 20 s after the move; the program lets go, a new start.
void followsHeldFile()
{
    constexpr int kWaiting = 6 * kPerClient;
    testing::TestBus bus({.sessionLimits = true});
    auto store = startStore(bus, false, 100);
    const QString database = databaseOf(bus);
    const QString other = rootOf(bus) + QStringLiteral("/other.db");
    const QString former = rootOf(bus) + QStringLiteral("/former.db");
    const QString prefix = prefixOf("follows") + QStringLiteral("heldfile.");
    Tally acknowledged;
    handOver(bus, 0, kWaiting, QStringLiteral("backlog-"), kPerClient, &acknowledged);
    writeUsersTable(other, 5);
    std::optional<StoreClient> client(std::in_place, bus.address(), QStringLiteral("probing"));
    std::optional<testing::HeldElsewhere> held(std::in_place, other);
    ::link(QFile::encodeName(database).constData(), QFile::encodeName(former).constData());
    QElapsedTimer sinceMoved;
    sinceMoved.start();
    putInPlace(other, database);
    QThread::msleep(300);
    std::vector<std::unique_ptr<Probe>> probes;
    probes.push_back(std::make_unique<Probe>(QStringLiteral("create_object"), newClient(bus.address(), QStringLiteral("new"))));
    probes.push_back(std::make_unique<Probe>(QStringLiteral("introspect"), introspect(bus.connection())));
    addClientProbes(probes, *client, kWaiting);
    QThread::msleep(std::max<qint64>(0, 20000 - sinceMoved.elapsed()));
    const Figures figure{prefix};
    figure("log_said_it_waits_for_the_held_file", says(*store, QStringLiteral("is held by another program")), "",
           QStringLiteral("1"));
    figure("first_end_ms", msUntilGone(*store, SIGTERM), "ms", QStringLiteral("10000 at most"));
    probeFigures(prefix, probes, "20000 at most");
    noteProbe(probes, kWaiting, acknowledged);
    client.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("probing"));
    storeSaid(prefix + QStringLiteral("first."), store->output());
    held.reset();
    store.reset();
    bool crashed = false;
    double endMs = -1;
    store = startAgain(bus, kWaiting + 1, acknowledged, crashed, endMs);
    figure("end_ms", endMs, "ms", QStringLiteral("10000 at most"));
    figure("users_rows", count(database, QStringLiteral("SELECT COUNT(*) FROM UsersNotes")), "rows", QStringLiteral("5"));
    fileFigures(prefix, database);
    tallied(prefix, *store, crashed, acknowledged, database, {former});
}

// ---- a damaged spool row ---------------------------------------------------

// Writes 4 KiB of random bytes over a page of the database file `path`
// that holds `marker` 1 MiB past where it is first found: a page of the
// list of that row alone (its overflow pages), not one it shares with
// others; whether there was one.
bool writeRandomOverPageHolding(const QString& path, const QByteArray& marker)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    const qsizetype first = bytes.indexOf(marker);
    const qsizetype at = first < 0 ? -1 : bytes.indexOf(marker, first + (1 << 20));
    if (at < 0 || bytes.size() < 100)
        return false;
    const qint64 page = testing::pageSizeIn(bytes);
    QByteArray noise(4096, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    return file.seek(at / page * page) && file.write(noise) == noise.size();
}

// 8 keyed hand-overs of 60,000 wait (timers 100 times as long), the store
// ends (its end commits what it can in 2 s), 4 KiB of the 7th's pages are
// written over, and a store started again commits what waits.
void damagedRow()
{
    constexpr int kRows = 8;
    constexpr int kMarked = 6;
    const QString marker = QStringLiteral("damaged-row-marker");
    testing::TestBus bus({.sessionLimits = true});
    auto store = startStore(bus, false, 100);
    const QString database = databaseOf(bus);
    const QString prefix = prefixOf("damagedrow");
    Tally acknowledged;
    for (int row = 0; row < kRows; ++row) { // one after another: the rows in order
        const StoreClient client(bus.address(), QStringLiteral("row-%1").arg(row));
        QDBusPendingCall call = client.handOver(QStringLiteral("row-%1").arg(row),
                                                eventList(row * kPerClient, kPerClient, row == kMarked ? marker : QStringLiteral("april.csv")));
        call.waitForFinished();
        for (int n = row * kPerClient; !call.isError() && n < (row + 1) * kPerClient; ++n)
            note(acknowledged, n);
    }
    for (int row = 0; row < kRows; ++row)
        QDBusConnection::disconnectFromBus(QStringLiteral("row-%1").arg(row));
    const Figures figure{prefix};
    figure("first_end_ms", msUntilGone(*store, SIGTERM), "ms", QStringLiteral("10000 at most"));
    storeSaid(prefix + QStringLiteral("first."), store->output());
    store.reset();
    figure("events_waiting_as_it_was_damaged", count(database, QStringLiteral("SELECT TOTAL(Events) FROM CommitQueue")),
           "events", QStringLiteral("most of 480000"));
    figure("row_written_over", writeRandomOverPageHolding(database, testing::packedText(marker)) ? 1 : 0, "",
           QStringLiteral("1"));
    bool crashed = false;
    double endMs = -1;
    store = startAgain(bus, kRows * kPerClient, acknowledged, crashed, endMs);
    figure("end_ms", endMs, "ms", QStringLiteral("10000 at most"));
    const QStringList setAside = fileFigures(prefix, database, "0 or 1: the file the damage was found in");
    Tally others = acknowledged; // the events of the other rows
    std::fill(others.begin() + kMarked * kPerClient, others.begin() + (kMarked + 1) * kPerClient, 0);
    const Where elsewhere = whereWent(prefix, store->output(), crashed, others, database, setAside);
    figure("events_of_other_rows_lost", double(elsewhere.lost), "events", QStringLiteral("0"));
    tallied(prefix, *store, crashed, acknowledged, database, setAside,
            "those carried over into the fresh file: the file set aside holds them too");
}

// ---- tables the store cannot use --------------------------------------------

// 2,000 wait in a file (the store killed), whose tables another program
// then remakes by `change`; a store started on it while a client hands
// over one event every 200 ms for 60 s.
void misfit(const char* name, const QString& change)
{
    testing::TestBus bus({.sessionLimits = true});
    const QString database = databaseOf(bus);
    const QString prefix = prefixOf("misfit") + QLatin1String(name) + u'.';
    Tally acknowledged;
    {
        const auto first = startStore(bus, false, 100);
        handOver(bus, 0, 2000, QStringLiteral("waiting-"), 1000, &acknowledged);
        msUntilGone(*first, SIGKILL);
    }
    {
        const db::Connection other(database);
        for (const QString& statement : change.split(u';'))
            other.execute(statement);
    }
    const auto store = startStore(bus);
    OneByOne one{bus, 2000, &acknowledged};
    one.during(60000);
    awaitSettled(database, 120);
    const bool crashed = !testing::processAlive(store->pid());
    const Figures figure{prefix};
    figure("end_ms", msUntilGone(*store, SIGTERM), "ms", QStringLiteral("10000 at most"));
    figure("hand_overs_sent", one.sent, "hand-overs", QStringLiteral("about 300"));
    figure("hand_overs_refused", one.refused, "hand-overs", QStringLiteral("0"));
    figure("log_says_why_it_was_set_aside", says(*store, QStringLiteral("its tables cannot be made the log store's own")),
           "", QStringLiteral("1"));
    const QStringList setAside = fileFigures(prefix, database, "1: the file the store cannot use");
    tallied(prefix, *store, crashed, acknowledged, database, setAside, "0",
            "0; the store's to take up");
}

// ---- waiting files of the version before tokens -----------------------------

std::vector<testing::WaitingRow> waitingRows(const QList<int>& firsts, qint64 seq)
{
    std::vector<testing::WaitingRow> rows;
    for (const int first : firsts)
        rows.push_back({seq++, QString(), 300, eventList(first, 300)});
    return rows;
}

QList<int> from(int first, int rows)
{
    QList<int> firsts;
    for (int i = 0; i < rows; ++i)
        firsts.append(first + i * 300);
    return firsts;
}

// Two waiting files of one line of copies whose numbering went apart
// (3,000 events each, rows 1-10 of each other hand-overs), and one of the
// database's own lineage over its spool rows without tokens (rows 101-110:
// 101-105 the same hand-overs as the database's, 106-110 others).
void earlierWaiting()
{
    testing::TestBus bus({.sessionLimits = true});
    const QString database = databaseOf(bus);
    const QString prefix = prefixOf("earlierwaiting");
    {
        const auto first = startStore(bus);
        awaitSaid(*first, QStringLiteral("Event database: "));
        msUntilGone(*first, SIGTERM);
    }
    const QString lineage = column(database, QStringLiteral("SELECT Lineage FROM SpoolLineage")).value(0);
    const QString copies = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString waiting = database + QStringLiteral(".waiting-20260101-000000-00%1");
    testing::writeWaitingFile(waiting.arg(1), testing::WaitingLayout::Lineage, waitingRows(from(0, 10), 1), {}, copies);
    testing::writeWaitingFile(waiting.arg(2), testing::WaitingLayout::Lineage, waitingRows(from(3000, 10), 1), {}, copies);
    testing::writeWaitingFile(waiting.arg(3), testing::WaitingLayout::Lineage,
                              waitingRows(from(6000, 5) + from(7500, 5), 101), {}, lineage);
    {
        const db::Connection own(database);
        for (const testing::WaitingRow& row : waitingRows(from(6000, 5) + from(9000, 5), 101))
            own.execute(QStringLiteral("INSERT INTO CommitQueue (Seq, Events, Record) VALUES (?, ?, ?)"),
                        {row.seq, row.events, row.list});
    }
    Tally acknowledged; // by the version that wrote them
    for (int n = 0; n < 10500; ++n)
        note(acknowledged, n);
    const auto store = startStore(bus);
    QElapsedTimer wait;
    wait.start();
    while (!waitingBeside(database).isEmpty() && wait.elapsed() < 60000)
        QThread::msleep(20);
    awaitSettled(database, 120);
    const bool crashed = !testing::processAlive(store->pid());
    const Figures figure{prefix};
    figure("end_ms", msUntilGone(*store, SIGTERM), "ms", QStringLiteral("10000 at most"));
    figure("waiting_files_left", double(waitingBeside(database).size()), "files", QStringLiteral("0"));
    figure("waiting_files_said_spooled_in",
           double(store->output().count(QRegularExpression(QStringLiteral("waited in '[^']*\\.waiting-[^']*' are spooled")))),
           "files", QStringLiteral("3"));
    fileFigures(prefix, database);
    tallied(prefix, *store, crashed, acknowledged, database, {});
}

// ---- what the store keeps of each hand-over ---------------------------------

// Counts the times the file at `path` is another (a compaction puts a copy in place).
class FileChanges {
public:
    explicit FileChanges(const QString& path)
        : thread_([this, path](std::stop_token stop) {
              std::optional<FileIdentity> last = FileIdentity::of(path);
              while (!stop.stop_requested()) {
                  const std::optional<FileIdentity> now = FileIdentity::of(path);
                  if (now && now != last) {
                      ++changes_;
                      last = now;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    int changes() const { return changes_; }

private:
    std::atomic<int> changes_ = 0;
    std::jthread thread_;
};

// A busy day's keys and committed tokens, `rows` of each, their times
// spread over the last 23 hours, written straight into the file.
void fillBookkeeping(const QString& database, int rows)
{
    const db::Connection file(database);
    db::Transaction transaction(file);
    for (const auto& [table, columns] : {std::pair{"HandOvers", "HandOverKey, Received"},
                                         std::pair{"CommittedHandOvers", "Token, Committed"}})
        file.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                    "INSERT INTO %1 (%2) SELECT 'day-' || i || '-' || lower(hex(randomblob(12))), "
                                    "strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime', printf('-%d seconds', i * 82800 / ?)) "
                                    "FROM n").arg(QLatin1String(table), QLatin1String(columns)),
                     {rows, rows});
    transaction.commit();
}

// Keyed hand-overs of 10 events as fast as two clients go for 60 s, the
// size limit at 100 MB, the tables of keys and tokens holding a busy day's
// 1,000,000 each at the start.
void bookkeeping()
{
    constexpr int kDay = 1000000;
    constexpr int kEvents = 10;
    constexpr int kLimitMB = 100;
    testing::TestBus bus({.sessionLimits = true});
    const QString database = databaseOf(bus);
    const QString prefix = prefixOf("bookkeeping");
    {
        const auto first = startStore(bus);
        awaitSaid(*first, QStringLiteral("Event database: "));
        msUntilGone(*first, SIGTERM);
    }
    const Figures figure{prefix};
    figure("fill_ms", ms([&] { fillBookkeeping(database, kDay); }), "ms", QStringLiteral("for the setting"));
    figure("file_mib_at_the_start", QFileInfo(database).size() / double(1 << 20), "MiB", QStringLiteral("for the setting"));
    const auto store = startStore(bus);
    bwdb::LogsProxy(bus.connection()).SetMaintenence(true, kLimitMB, false, 0);
    std::optional<FileChanges> compactions(std::in_place, database);
    Caller one(bus, QStringLiteral("hand_overs_1"), keyedLists(1, kEvents));
    Caller two(bus, QStringLiteral("hand_overs_2"), keyedLists(2, kEvents));
    QThread::msleep(60000);
    stopAll({&one, &two});
    awaitSettled(database, 300);
    const int compacted = compactions->changes();
    compactions.reset();
    const bool crashed = !testing::processAlive(store->pid());
    figure("end_ms", msUntilGone(*store, SIGTERM), "ms", QStringLiteral("10000 at most"));
    figure("hand_overs_per_second", (one.acknowledged().size() + two.acknowledged().size()) / 60.0, "hand-overs/s",
           QStringLiteral("as many as it takes"));
    callerFigures(prefix, one, "hand-overs");
    callerFigures(prefix, two, "hand-overs");
    figure("passes_compacting", compacted, "passes", QStringLiteral("a few, while a day's keys are trimmed; then none"));
    const QString kept = QString::number(qint64(kLimitMB) * 1048576 / 8 / 320);
    figure("hand_over_keys_kept", count(database, QStringLiteral("SELECT COUNT(*) FROM HandOvers")), "rows",
           kept + QStringLiteral(", an eighth of the limit (and the last pass's own)"));
    figure("committed_tokens_kept", count(database, QStringLiteral("SELECT COUNT(*) FROM CommittedHandOvers")), "rows",
           kept + QStringLiteral(", an eighth of the limit (and the last pass's own)"));
    fileFigures(prefix, database);
    Tally acknowledged;
    noteRounds(one, 1, acknowledged, kEvents);
    noteRounds(two, 2, acknowledged, kEvents);
    ringEventFigures(prefix, *store, crashed, acknowledged, database, kLimitMB);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--users-wal-program") == 0)
        usersProgramInWalMode(argv[2]);
    descriptors::raiseLimit();
    QCoreApplication app(argc, argv);
    benchName() = QStringLiteral("storeorder");
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto wanted = [&](const char* name) { return part.isEmpty() || part == QLatin1String(name); };
    if (wanted("backups"))
        writersAtOnce("backups", {.settings = true, .backupEveryMs = 500});
    if (wanted("contacts"))
        writersAtOnce("contacts", {.contacts = true, .backupEveryMs = 500});
    if (wanted("allwriters"))
        writersAtOnce("allwriters", {.settings = true, .contacts = true, .others = true, .backupEveryMs = 3000});
    if (wanted("sizelimit"))
        writersAtOnce("sizelimit", {.settings = true, .contacts = true, .others = true, .sizeLimit = true});
    if (wanted("putinplace")) {
        putInPlaceDuringAWrite("putinplace", false);
        putInPlaceDuringAWrite("putinplacecopy", true);
    }
    if (wanted("killcommit"))
        killDuringACommit();
    if (wanted("cpover"))
        copiesWrittenOver(10);
    if (wanted("wal")) {
        walThen("wal_backup", false);
        walThen("wal_sizelimit", true);
        walMovedAway("wal_movedwithlog", true);
        walMovedAway("wal_restoreafterwal", false);
    }
    if (wanted("killbefore"))
        killedWhileHeld();
    if (wanted("follows")) {
        followsMovedAway();
        followsEmptyCopy("emptycopy", 1000000, false);
        followsEmptyCopy("endduringtakeup", 1000000, true);
        followsHeldFile();
    }
    if (wanted("damagedrow"))
        damagedRow();
    if (wanted("misfit")) {
        misfit("othertable", QStringLiteral("DROP INDEX CommitQueueTokens; CREATE INDEX CommitQueueTokens ON Contact (ContactName)"));
        misfit("partial", QStringLiteral("DROP INDEX CommitQueueTokens; CREATE INDEX CommitQueueTokens ON CommitQueue "
                                         "(Seq, Events, Token) WHERE Events > 100"));
        misfit("nocommitted", QStringLiteral("DROP TABLE CommittedHandOvers; CREATE TABLE CommittedHandOvers "
                                             "(Token TEXT PRIMARY KEY)"));
    }
    if (wanted("earlierwaiting"))
        earlierWaiting();
    if (wanted("bookkeeping"))
        bookkeeping();
    return 0;
}
