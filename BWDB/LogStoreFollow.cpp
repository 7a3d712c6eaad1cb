/*
 * Before each piece of work, on the intake's thread, follow() checks the file in use in a fixed
 * order: replaced, put in WAL mode, own name lost, spool written over. It then uses the file at
 * the path if none is in use, and takes up the spool and what waits elsewhere. Each file let go
 * becomes a LetGo entry in letGo_, and takeUp drains these front first into the commit queue.
 * ready_ and thorough_ carry over between calls, so a step that threw is resumed by the next call.
 * Following marks followingSince_ for hand-overs on other threads, and whileHeld repeats a step
 * while another program holds the database, until the end begins.
 */
#include "BWDB/LogStore.h"

#include "BWDB/DamageCheck.h"
#include "BWDB/EventSchema.h"
#include "BWDB/HeldFiles.h"
#include "BWDB/WaitingFile.h"
#include "BWDB/WalFiles.h"
#include "platform/base/Error.h"
#include "platform/base/Paths.h"
#include "platform/db/Connection.h"
#include "platform/db/EngineError.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <fcntl.h>
#include <thread>
#include <sys/stat.h>

// How the log store follows its file: lets go of one removed, replaced or
// found damaged, takes up the one at the path, and takes over what waited
// in the files it let go.

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace tracelet::bwdb {

namespace {

// `waiting` is the queue's size once the damaged file's spool is taken over, so it counts the
// events the fresh file starts with.
QString setAsideText(const QString& path, const SetAside& aside, qsizetype waiting)
{
    return QStringLiteral("the event database '%1' is damaged (%2): it is set aside as '%3' and a fresh one is "
                          "started with the %4 waiting events").arg(path, aside.reason, aside.path).arg(waiting);
}

QString lostText(const CommitQueue::TakenOver& taken)
{
    // Empty when both counts are zero, so callers append it unchanged; each nonzero count adds a
    // clause beginning with "; ".
    QString text;
    if (taken.lost > 0)
        text += QStringLiteral("; %1 waiting events could not be read back from it").arg(taken.lost);
    if (taken.uncounted > 0)
        text += QStringLiteral("; %1 spooled hand-overs could not be read back from it, nor how many events they "
                               "held").arg(taken.uncounted);
    return text;
}

QString spooledText(const CommitQueue::TakenOver& taken, const QString& label, const QString& path)
{
    return QStringLiteral("%1 events that waited in %2 are spooled into the event database '%3'%4")
        .arg(taken.events).arg(label, path, lostText(taken));
}

// Marks a step of following the file for the hand-overs that come meanwhile.
class Following {
public:
    using Since = std::atomic<std::chrono::steady_clock::rep>;
    // Only the outermost step stores the time; a zero count is raised to 1 because 0 means "not
    // following".
    explicit Following(Since& since) : since_(since)
    {
        if (since_ == 0)
            since_ = std::max<std::chrono::steady_clock::rep>(1, std::chrono::steady_clock::now().time_since_epoch().count());
        else
            nested_ = true;
    }
    // A nested mark leaves the time alone, so the outer step's start stays in force until that
    // step ends.
    ~Following()
    {
        if (!nested_)
            since_ = 0;
    }
    Following(const Following&) = delete;
    Following& operator=(const Following&) = delete;

private:
    Since& since_;
    bool nested_ = false;
};

} // namespace

void LogStore::follow()
{
    // Runs on every exit, throws included. When events start to wait outside the file in use
    // (false to true), a queued call wakes the engine on this object's thread, so a commit pass
    // tries the take-up again.
    const auto said = qScopeGuard([this] {
        const bool elsewhere = !letGo_.empty() || writtenOver_.has_value();
        if (elsewhere && !waitingElsewhere_.exchange(elsewhere)) // the passes try the take-up again
            QMetaObject::invokeMethod(this, [this] { engine().wake(); }, Qt::QueuedConnection);
        waitingElsewhere_ = elsewhere;
    });
    // At most one of these branches runs per call; the blocks below then pick up whatever they
    // left undone.
    if (database_.inUse()) {
        if (database_.replaced()) {
            stopIfEnding();
            letGoOf(QStringLiteral("the event database '%1' was removed or replaced").arg(database_.filePath()));
        } else if (database_.inWalMode()) { // before any statement of the store has the file in that mode
            stopIfEnding();
            // Marked as following, so hand-overs meanwhile are answered Busy once this lasts
            // kHandOverWhileFollowing.
            const Following following(followingSince_);
            backFromWalMode();
        } else if (!database_.ownNameHolds()) {
            stopIfEnding();
            qCWarning(lcStore).noquote() << QStringLiteral("the log store's own name for the event database '%1' was "
                                                           "removed: the file is taken up anew")
                                                .arg(database_.filePath());
            // The queue's memory is dropped and ready_ cleared, so takeUp below loads the spool
            // again from the same file once it has a name again.
            database_.letGo(); // the same file, given a name again and its spool taken up
            queue_.forget();
            ready_ = false;
        } else if (ready_ && !queue_.spoolMatchesQueue()) {
            stopIfEnding();
            writtenOver();
        }
    }
    // Not an else branch: a file let go above in this same call is followed by the one now at the
    // path.
    if (!database_.inUse()) {
        stopIfEnding();
        const Following following(followingSince_);
        useFileAtPath();
    }
    // Also reached right after useFileAtPath, which leaves ready_ false.
    if (!ready_) {
        stopIfEnding();
        const Following following(followingSince_);
        takeUp();
    }
}

void LogStore::backFromWalMode()
{
    // The spool and the engine's connection close before the checkpoint. engineMade_ is read
    // because engine_ belongs to the other thread.
    queue_.closeSpool();
    if (CommitEngine* engine = engineMade_)
        engine->closeConnection();
    // The queries' connection closes on its own thread, at once unless it reads.
    QMetaObject::invokeMethod(this, [this] { database_.closeReader(); }, Qt::QueuedConnection);
    // A store's connection that met the file in that mode wrote beside its own name.
    const QString own = database_.inUseName();
    // Example: with own name "x-own" and a non-empty "x-own-wal", the checkpoint runs through
    // "x-own"; otherwise it runs through the path.
    const bool ownLog = own != database_.filePath() && QFileInfo(own + QStringLiteral("-wal")).size() > 0;
    // leaveWalMode is repeated while another program holds the database, until the end begins.
    whileHeld([&](const std::function<bool()>& giveUp) { leaveWalMode(ownLog ? own : database_.filePath(), giveUp); });
    qCWarning(lcStore).noquote() << QStringLiteral("another program put the event database '%1' in WAL mode: its "
                                                   "write-ahead log is checkpointed into it, and the log store keeps "
                                                   "it in rollback-journal mode").arg(database_.filePath());
}

void LogStore::letGoOf(const QString& why)
{
    // Counted before forget() empties the queue; used only in the log line.
    const qsizetype waiting = queue_.size();
    EventDatabase::InUse was = database_.letGo();
    queue_.forget();
    ready_ = false;
    thorough_ = true; // a file the store did not see written is checked through
    const QString location = HeldFiles::locationOf(was.file.get());
    // carry stays false here; only damageReported sets it.
    LetGo file{std::move(was.file), was.ownName, was.identity, location, {}, false};
    // In WAL mode, its write-ahead log may have stayed beside the path it left:
    // it goes with the file, unless the file now there is in WAL mode too.
    if (!file.ownName.isEmpty() && walModeIn(file.file.get())
        && (file.location.endsWith(HeldFiles::kRemoved)
            || !QFileInfo::exists(file.location + QStringLiteral("-wal")))) {
        // Opened read-only to see the mode of the file now at the path. The log moves only when
        // nothing is there or that file is not in WAL mode.
        const UniqueFd now(::open(QFile::encodeName(database_.filePath()).constData(), O_RDONLY | O_CLOEXEC));
        if ((!now.isValid() || !walModeIn(now.get())) && moveLog(database_.filePath(), file.ownName))
            qCWarning(lcStore).noquote() << QStringLiteral("the write-ahead log beside '%1' goes with the file that "
                                                           "left it").arg(database_.filePath());
    }
    qCWarning(lcStore).noquote()
        << QStringLiteral("%1 while %2 events waited in it: they stay in it%3 until the file now there takes them up")
               .arg(why).arg(waiting)
               .arg(file.ownName.isEmpty() ? QString() : QStringLiteral(", kept as '%1',").arg(file.ownName));
    // Appended last, so takeUp takes the files over in the order they were let go.
    letGo_.push_back(std::move(file));
}

void LogStore::writtenOver()
{
    qCWarning(lcStore).noquote()
        << QStringLiteral("the spool of the event database '%1' does not hold what this log store spooled (a copy "
                          "written over the file) while %2 events waited in it: the copy is taken up, and what "
                          "this log store holds of them spooled into it again")
               .arg(database_.filePath()).arg(queue_.size());
    // The held copies are what follow's guard counts as waiting elsewhere, and takeUp spools them
    // again after loading the copy's spool.
    writtenOver_ = queue_.held();
    queue_.forget();
    database_.letGo(); // the same file, taken up again under its name as any file put in place
    ready_ = false;
    thorough_ = true;
}

void LogStore::whileHeld(const std::function<void(const std::function<bool()>& giveUp)>& step)
{
    // Asked at each step of a wait for the database, which only another
    // program holds at a take-up.
    bool told = false;
    // The warning is given once per whileHeld call, since `told` lives across retries. The
    // returned flag ends the engine's wait once the end has begun.
    const auto giveUp = [this, &told] {
        if (!std::exchange(told, true))
            qCWarning(lcStore).noquote() << QStringLiteral("the event database '%1' is held by another program: "
                                                           "the log store waits for it").arg(database_.filePath());
        return ending_.begun();
    };
    // Only an error about a held database is retried, and only before the end; any other error
    // propagates to the caller of follow.
    for (;;) {
        try {
            step(giveUp);
            return;
        } catch (const db::EngineError& error) {
            if (!error.held() || ending_.begun())
                throw;
        } // still held when the engine's wait ended: it waits on
    }
}

void LogStore::useFileAtPath()
{
    bool used = false;
    // false means the file was set aside, so the next attempt finds another file at the path or
    // makes a fresh one.
    while (!used)
        whileHeld([&](const std::function<bool()>& giveUp) { used = tryFileAtPath(giveUp); });
}

bool LogStore::tryFileAtPath(const std::function<bool()>& giveUp)
{
    const QString path = database_.filePath();
    paths::ensurePrivateDir(QFileInfo(path).absolutePath());
    paths::ensurePrivateDir(database_.backupDir());
    // fresh is true only when nothing, not even a dangling symbolic link, was at the path and this
    // call created the file.
    const bool fresh = !QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && paths::createPrivateFile(path);
    // The descriptor keeps naming this file even if the path later points elsewhere.
    UniqueFd file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!file.isValid() || ::fstat(file.get(), &status) != 0)
        throw Error(QStringLiteral("Database"), QStringLiteral("the event database '%1' cannot be opened: %2")
                                                    .arg(path, qt_error_string(errno)));
    const FileIdentity identity{status.st_dev, status.st_ino};
    // A directory or other non-regular file is set aside with no descriptor or own name, so
    // takeUpLetGo reads nothing from it and only logs the set-aside.
    if (!S_ISREG(status.st_mode)) {
        letGo_.push_back({{}, {}, identity, path, setAside(path, QStringLiteral("it is not a regular file")), false});
        return false;
    }
    QString ownName;
    try {
        // ownName is filled through the reference before judgeAndUse can throw, so the handler can
        // release it.
        return judgeAndUse(std::move(file), identity, fresh, ownName, giveUp);
    } catch (...) {
        // A file made here that could not be given its tables (a full disk)
        // goes again, so that the next attempt makes it anew, not set it aside.
        if (fresh && FileIdentity::of(path) == identity) {
            if (!ownName.isEmpty())
                HeldFiles::release(ownName);
            QFile::remove(path);
        }
        throw;
    }
}

QString LogStore::judged(int file, const QString& name, bool thorough, const std::function<bool()>& giveUp) const
{
    // Lets the damage check stop once the end has begun.
    const auto interrupt = [this] { return ending_.begun(); };
    QString damage = damageIn(name, thorough, giveUp, interrupt);
    // untilLeftAlone is true only if it slept at least once. Example: a file written 300 ms ago
    // and found damaged is checked again after it has been quiet for 2000 ms. A file already quiet
    // keeps its first verdict. A descriptor of -1 skips the wait.
    if (!damage.isEmpty() && file >= 0 && untilLeftAlone(file)) // half written, not damaged?
        damage = damageIn(name, thorough, giveUp, interrupt);
    return damage;
}

bool LogStore::untilLeftAlone(int file) const
{
    bool waited = false;
    // The bound uses the steady clock; the file's modification time can only be compared with the
    // system clock.
    const auto since = std::chrono::steady_clock::now();
    for (;;) {
        struct stat status {};
        // When fstat fails the wait ends, reporting whether it had slept so far.
        if (::fstat(file, &status) != 0)
            return waited;
        const auto written = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // Example: a file still written every 50 ms never reaches kLeftAlone, so after 60 s it is
        // judged as it is.
        if (now - written >= kLeftAlone || std::chrono::steady_clock::now() - since >= kLeftAloneAtMost)
            return waited;
        // Throws endingError, so a requested end cuts the wait short.
        stopIfEnding();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        waited = true;
    }
}

bool LogStore::judgeAndUse(UniqueFd file, const FileIdentity& identity, bool fresh, QString& ownName,
                           const std::function<bool()>& giveUp)
{
    const QString path = database_.filePath();
    // Runs before naming and judging, so a journal rolled back or a log checkpointed is already in
    // the file that is judged.
    tidyPathLogs(file.get(), giveUp);
    QString why;
    ownName = database_.held().nameFor(file.get(), path, why);
    // Warned once per process; the path then stands in for the own name.
    if (ownName.isEmpty() && !std::exchange(toldNoOwnNames_, true))
        qCWarning(lcStore).noquote()
            << QStringLiteral("the event database '%1' cannot be given a name of the log store's own (%2): the log "
                              "store opens it by its path, so a journal left by a log store killed during a "
                              "commit may be applied to a file put in its place").arg(path, why);
    const QString name = ownName.isEmpty() ? path : ownName;
    // A file let go and put back before it was taken up is the one in use again.
    std::erase_if(letGo_, [&](const LetGo& letGo) { return !letGo.damaged && letGo.identity == identity; });

    // A file made just now is empty and is not judged.
    QString damage = fresh ? QString() : judged(file.get(), name, thorough_, giveUp);
    if (damage.isEmpty()) {
        db::Connection connection(name, db::Connection::Mode::Existing);
        connection.setGiveUpWaiting(giveUp);
        try {
            // Creates the tables where missing; schemaMisfit then reports tables that exist but do
            // not fit.
            createEventSchema(connection);
            damage = schemaMisfit(connection);
        } catch (const db::EngineError& error) {
            if (fresh || !error.aboutTheDatabase()) // the folder's or the disk's failure: tried again
                throw;
            damage = schemaMisfit(connection); // what the engine met, in the store's words
            if (damage.isEmpty())
                damage = error.message();
        }
        if (!damage.isEmpty())
            damage = QStringLiteral("its tables cannot be made the log store's own: %1").arg(damage);
    }
    // setAside moves the file away from the path while the descriptor is kept, so its spool can
    // still be read; false has useFileAtPath try again.
    if (!damage.isEmpty()) {
        const SetAside aside = setAside(path, damage);
        letGo_.push_back({std::move(file), ownName, identity, aside.path, aside, false});
        return false; // a fresh file is started in its place
    }
    // The descriptor and the own name pass to the database, which now holds the file in use.
    database_.use(std::move(file), ownName);
    return true;
}

void LogStore::tidyPathLogs(int file, const std::function<bool()>& giveUp)
{
    const QString path = database_.filePath();
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo::exists(journal)) {
        // Another program's (or a log store's of an earlier version, which
        // wrote by the path): as that program, the engine rolls back the
        // transaction it cut short.
        try {
            db::Connection connection(path, db::Connection::Mode::Existing);
            connection.setGiveUpWaiting(giveUp);
            // Any read makes the engine roll back a journal left by a transaction that was cut
            // short.
            connection.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        } catch (const db::EngineError& error) {
            // Damage found here is left for judged() to report.
            if (!error.damage())
                throw;
        }
        // Only a journal gone after the read counts as rolled back.
        if (!QFileInfo::exists(journal))
            qCWarning(lcStore).noquote() << QStringLiteral("the journal beside the event database '%1', of a "
                                                           "transaction another program cut short, is rolled back")
                                                .arg(path);
    }
    // A file in WAL mode is checkpointed and switched back; a write-ahead log beside a file in
    // rollback-journal mode is not that file's and is set aside.
    if (walModeIn(file)) {
        leaveWalMode(path, giveUp);
        qCWarning(lcStore).noquote() << QStringLiteral("the event database '%1' is in WAL mode: its write-ahead log "
                                                       "is checkpointed into it first, and the log store keeps it "
                                                       "in rollback-journal mode").arg(path);
    } else if (const std::optional<QString> aside = setAsideStrayLog(path)) {
        qCWarning(lcStore).noquote() << QStringLiteral("the write-ahead log beside the event database '%1' was not "
                                                       "written for it (the file is in rollback-journal mode): it "
                                                       "is set aside as '%2'").arg(path, *aside);
    }
}

void LogStore::takeUp()
{
    // Only the first take-up in the process looks through the store's own folder.
    findLetGo();
    // The spool's load is repeated while another program holds the database.
    whileHeld([this](const std::function<bool()>&) { queue_.load(); });
    if (writtenOver_) {
        // lost counts events that were neither in the copy's spool nor held in memory.
        const CommitQueue::TakenOver taken = queue_.spoolAgain(*writtenOver_);
        writtenOver_.reset();
        if (taken.lost > 0)
            qCWarning(lcStore).noquote() << QStringLiteral("%1 waiting events were neither in the copy written over "
                                                           "the event database '%2' nor held by the log store: "
                                                           "they are lost").arg(taken.lost).arg(database_.filePath());
    }
    // Popped only after its take-up returns; if it throws, the entry stays at the front and the
    // next follow resumes with it while ready_ stays false.
    while (!letGo_.empty()) {
        takeUpLetGo(letGo_.front());
        letGo_.pop_front();
    }
    takeUpWaitingFiles();
    // Both flags are reset only after every step succeeded.
    ready_ = true;
    thorough_ = false;
}

void LogStore::takeUpLetGo(LetGo& file)
{
    // Read by its own name only while that name still leads to the same file; otherwise through
    // the descriptor, or not at all when it has none.
    const bool named = !file.ownName.isEmpty() && FileIdentity::of(file.ownName) == file.identity;
    const QString label = QStringLiteral("the event database as it was ('%1')").arg(file.location);
    CommitQueue::TakenOver taken;
    QString carried;
    try {
        std::unique_ptr<db::Connection> from;
        if (named) {
            // Its own journal lies beside its own name; a write-ahead log, beside where it lies now.
            const QString location = HeldFiles::locationOf(file.file.get());
            // A write-ahead log counts only if the file is in WAL mode, still has a location that
            // was not removed, and a "-wal" lies beside that location.
            const bool logThere = walModeIn(file.file.get()) && !location.endsWith(HeldFiles::kRemoved)
                                  && QFileInfo::exists(location + QStringLiteral("-wal"));
            from = std::make_unique<db::Connection>(logThere ? location : file.ownName, db::Connection::Mode::Existing);
        } else if (file.file.isValid()) {
            from = db::Connection::throughDescriptor(file.file.get());
        }
        if (from) {
            from->setInterrupt([this] { return ending_.begun(); });
            // Takes what reads and counts the rest as lost; the callback throws endingError once
            // the end has begun.
            taken = queue_.takeOver(*from, label, CommitQueue::Reading::AsFarAsItReads, [this] { stopIfEnding(); });
        }
        // carry is set only with damaged, so the damaged path is there when the own name no longer
        // leads to the file.
        if (file.carry)
            carried = carriedText(named ? file.ownName : file.damaged->path);
    } catch (const CommitQueue::Unreadable& error) {
        // Returns before the release, so the own name keeps the file, and findLetGo finds it at
        // the next start even though takeUp pops the entry.
        if (!file.damaged) { // kept under its name for the next start
            qCCritical(lcStore).noquote() << QStringLiteral("%1: it is kept, and taken up at the next start")
                                                 .arg(error.message());
            return;
        }
        // A damaged file is still logged as set aside, with why nothing came over.
        carried = QStringLiteral("; nothing of its spool can be read: %1").arg(error.message());
    }
    if (file.damaged)
        qCCritical(lcStore).noquote() << setAsideText(database_.filePath(), *file.damaged, queue_.size()) + carried
                                             + lostText(taken);
    else
        qCWarning(lcStore).noquote() << spooledText(taken, label, database_.filePath());
    // The own name is released only after its spool has been taken over.
    if (named)
        HeldFiles::release(file.ownName);
}

void LogStore::findLetGo()
{
    // exchange marks the folder as looked through, so later calls return at once.
    if (std::exchange(letGoFound_, true))
        return;
    for (const HeldFiles::Named& held : database_.held().named()) {
        // Skips the file in use and those already queued to be taken up.
        const bool known = held.identity == database_.inUseIdentity()
                           || std::any_of(letGo_.begin(), letGo_.end(),
                                          [&](const LetGo& file) { return file.identity == held.identity; });
        if (known)
            continue;
        UniqueFd file(::open(QFile::encodeName(held.name).constData(), O_RDONLY | O_CLOEXEC));
        // A name that no longer opens is skipped without a log line.
        if (!file.isValid())
            continue;
        qCWarning(lcStore).noquote() << QStringLiteral("a log store ended before it took up what waited in '%1', a "
                                                       "file it let go: it is taken up now").arg(held.name);
        letGo_.push_back({std::move(file), held.name, held.identity, held.name, {}, false});
    }
}

void LogStore::takeUpWaitingFiles()
{
    // Unfinished parts are only logged; they are neither read nor removed here.
    for (const QString& part : database_.unfinishedWaitingFiles())
        qCCritical(lcStore).noquote() << waitingfile::leftUnfinished(part);
    for (const QString& file : database_.waitingFiles()) {
        CommitQueue::TakenOver taken;
        const QString label = QStringLiteral("'%1'").arg(file);
        try {
            std::unique_ptr<db::Connection> from;
            try {
                // Immutable mode. Reading::Whole either takes every event or throws Unreadable.
                from = std::make_unique<db::Connection>(file, db::Connection::Mode::Immutable);
            } catch (const Error& error) {
                // A failure to open is turned into Unreadable, so the file is kept in the same way
                // as one that cannot be read.
                throw CommitQueue::Unreadable(QStringLiteral("File"), QStringLiteral("%1 cannot be read: %2")
                                                                          .arg(label, error.message()));
            }
            taken = queue_.takeOver(*from, label, CommitQueue::Reading::Whole, [this] { stopIfEnding(); });
        } catch (const CommitQueue::Unreadable& error) {
            qCCritical(lcStore).noquote()
                << QStringLiteral("the waiting file %1: it is kept with its events, and taken up when the event "
                                  "database is next taken up (a start, or another file in its place)")
                       .arg(error.message());
            continue;
        }
        // Removed only once takeOver has returned.
        QFile::remove(file); // its events are in the spool of the file in use
        // When taken.before is set, the file is removed without the log line.
        if (taken.before)
            continue;
        qCWarning(lcStore).noquote() << spooledText(taken, label, database_.filePath());
    }
}

// What this process committed is copied over from the damaged file where it
// reads; what it still has to commit is taken over from its spool with the
// take-up of the fresh database.
void LogStore::damageReported()
{
    // The check waits its turn on the intake. The done callback clears damageCheckDue_, so later
    // reports can start a check again.
    intake_.run(
        [this] {
            // Nothing is in use (already let go, or never taken up): there is nothing to check.
            if (!database_.inUse())
                return;
            // If the open fails, the descriptor is -1 and judged() checks without waiting for the
            // file to be left alone.
            const UniqueFd file(::open(QFile::encodeName(database_.inUseName()).constData(), O_RDONLY | O_CLOEXEC));
            // Every page is checked, and with no giveUp function.
            const QString reason = judged(file.get(), database_.inUseName(), true, {});
            if (reason.isEmpty()) {
                qCWarning(lcStore).noquote() << QStringLiteral("the engine reported damage in the event database "
                                                               "'%1'; its check finds none").arg(database_.filePath());
                return;
            }
            // A file already replaced is not at the path to be moved; its in-use name is recorded
            // as where it lies.
            const SetAside aside = database_.replaced() ? SetAside{reason, database_.inUseName()}
                                                        : setAside(database_.filePath(), reason);
            EventDatabase::InUse was = database_.letGo();
            queue_.forget();
            ready_ = false;
            thorough_ = false; // a fresh file
            // carry true has takeUpLetGo copy what this process committed into the fresh file.
            letGo_.push_back({std::move(was.file), was.ownName, was.identity, aside.path, aside, true});
            // With the file gone from the path, follow makes a fresh one and drains this entry
            // into it.
            follow();
        },
        [this](const std::optional<Error>& error) {
            damageCheckDue_ = false;
            if (error)
                qCCritical(lcStore).noquote() << error->message();
            // Answers the queries waiting for the file, with the error or with nothing.
            followed(error);
        });
}

QString LogStore::carriedText(const QString& damagedPath) const
{
    try {
        // Failure becomes text instead of an exception, so takeUpLetGo still logs the set-aside
        // and pops the entry.
        const CarriedOver carried = carryOver(damagedPath, database_, committed_);
        return QStringLiteral("; %1 events committed since the log store started are carried over into it%2")
            .arg(carried.events)
            .arg(carried.complete ? QString() : QStringLiteral(" (some could not be read)"));
    } catch (const Error& error) {
        return QStringLiteral("; the events committed since the log store started cannot be carried over into it: "
                              "%1").arg(error.message());
    }
}

} // namespace tracelet::bwdb
