/*
 * Locates the event database, creates it with its folders and tables, and tracks which open file
 * the log store has taken up. The taken-up file's descriptor, own name and identity sit in a
 * mutex-guarded Shared block that every copy of an EventDatabase points to. use() and letGo() swap
 * that block and bump a generation count, so kept connections reopen. openInUse() and WriteWatch
 * compare the identity now at the path with the held one, and the header's change counter with its
 * starting value. They refuse work on a file that was removed, replaced or written over.
 */
#include "BWDB/EventDatabase.h"

#include "BWDB/EventSchema.h"
#include "BWDB/KeptConnection.h"
#include "BWDB/WaitingFile.h"
#include "BWDB/WalFiles.h"
#include "platform/base/FileIdentity.h"
#include "platform/base/Paths.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSources.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <atomic>
#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace tracelet::bwdb {

namespace {

// Waiting files are named "<database>.waiting-<time>". Unfinished ones end with the waitingfile
// marker.
constexpr QLatin1StringView kWaitingSuffix(".waiting-");
constexpr QLatin1StringView kUnfinished(waitingfile::kUnfinished);
// Where the header keeps the count of the file's committed transactions.
constexpr off_t kChangeCounterAt = 24;

} // namespace

// One block is shared by an EventDatabase and all its copies. Its fields are touched under the
// mutex, except generation, which is atomic so generation() can read it without the lock.
struct EventDatabase::Shared {
    mutable std::mutex mutex;
    UniqueFd file; // the file in use; none before a take-up, or once let go
    QString ownName;
    FileIdentity identity;
    std::atomic<quint64> generation = 0;
};

// A configured data source wins; otherwise the fixed file name in the data directory is used.
QString EventDatabase::configuredPath()
{
    if (const auto path = db::datasources::lookup(QString::fromLatin1(kDataSource)))
        return *path;
    return paths::dataDir() + QStringLiteral("/BWTracelet2000.db");
}

// The path is made absolute once, so the folders and suffix matches derived from it do not depend
// on the later working directory.
EventDatabase::EventDatabase(QString filePath)
    : filePath_(QFileInfo(filePath).absoluteFilePath()), held_(std::make_shared<HeldFiles>(filePath_)),
      shared_(std::make_shared<Shared>())
{
}

EventDatabase::~EventDatabase() = default;
// A copy shares the held, shared and reader pointers, so use() or letGo() through one copy is seen
// by all.
EventDatabase::EventDatabase(const EventDatabase&) = default;

QString EventDatabase::backupDir() const
{
    return QFileInfo(filePath_).absolutePath() + QStringLiteral("/backups");
}

QString EventDatabase::backupPath() const
{
    return backupDir() + QStringLiteral("/BWTL2Kbak.db");
}

bool EventDatabase::ownsFile(const QString& path) const
{
    // The store's own held names match first. Otherwise both sides go through paths::resolved
    // before being compared with the database path and its "-journal", "-wal", "-shm" and ".lock"
    // companions.
    if (held_->contains(path))
        return true;
    const QString resolved = paths::resolved(path);
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                  QStringLiteral(".lock")})
        if (resolved == paths::resolved(filePath_ + suffix))
            return true;
    return false;
}

QStringList EventDatabase::waitingFiles() const
{
    QStringList found;
    for (const QString& file : filesBeside(kWaitingSuffix)) {
        if (!file.endsWith(QLatin1String("-journal")) && !file.endsWith(kUnfinished)) // its own files
            found.append(file);
    }
    return found;
}

QStringList EventDatabase::unfinishedWaitingFiles() const
{
    QStringList found;
    for (const QString& file : filesBeside(kWaitingSuffix)) {
        if (file.endsWith(kUnfinished))
            found.append(file);
    }
    return found;
}

QStringList EventDatabase::filesBeside(QLatin1StringView infix) const
{
    const QFileInfo database(filePath_);
    QStringList found;
    for (const QString& name :
         QDir(database.absolutePath()).entryList({database.fileName() + infix + QLatin1Char('*')}, QDir::Files, QDir::Name))
        found.append(database.absolutePath() + QLatin1Char('/') + name);
    return found;
}

void EventDatabase::ensureCreated(std::function<bool()> giveUpWaiting) const
{
    // Folders come before the file so createPrivateFile has somewhere to go. The schema then goes
    // in through a connection that stops waiting when giveUpWaiting says so.
    paths::ensurePrivateDir(QFileInfo(filePath_).absolutePath());
    paths::ensurePrivateDir(backupDir());
    paths::createPrivateFile(filePath_); // its journal takes the same mode
    db::Connection connection(filePath_);
    connection.setGiveUpWaiting(std::move(giveUpWaiting));
    createEventSchema(connection);
}

std::unique_ptr<db::Connection> EventDatabase::open() const
{
    // While a file is in use, nothing is created at the path even if it vanished; openInUse then
    // throws replacedError().
    if (!inUse() && !QFileInfo::exists(filePath_))
        ensureCreated();
    return openInUse();
}

const db::Connection& EventDatabase::reader() const
{
    // Created on first use. Only copies made after this share it; earlier copies create their own.
    if (!reader_)
        reader_ = std::make_shared<KeptConnection>(*this);
    return reader_->current();
}

void EventDatabase::closeReader() const
{
    if (reader_)
        reader_->close();
}

void EventDatabase::use(UniqueFd file, QString ownName) const
{
    // The identity is read from the descriptor before the lock is taken, so a failure throws with
    // errno's text and leaves what was in use untouched.
    const std::optional<FileIdentity> identity = FileIdentity::of(file.get());
    if (!identity)
        throw Error(QStringLiteral("Database"), QStringLiteral("the event database '%1' cannot be used: %2")
                                                    .arg(filePath_, qt_error_string(errno)));
    const std::lock_guard lock(shared_->mutex);
    shared_->file = std::move(file);
    shared_->ownName = std::move(ownName);
    shared_->identity = *identity;
    // The bump makes every kept connection reopen on the new file at its next use.
    ++shared_->generation;
}

EventDatabase::InUse EventDatabase::letGo() const
{
    const std::lock_guard lock(shared_->mutex);
    // The descriptor is moved out, so inUse() turns false. The identity stays behind, but the
    // checks ignore it while no file is valid.
    InUse was{std::move(shared_->file), std::exchange(shared_->ownName, QString()), shared_->identity};
    ++shared_->generation;
    return was;
}

bool EventDatabase::inUse() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->file.isValid();
}

std::optional<FileIdentity> EventDatabase::inUseIdentity() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->file.isValid() ? std::optional(shared_->identity) : std::nullopt;
}

QString EventDatabase::inUseName() const
{
    const std::lock_guard lock(shared_->mutex);
    // An empty own name means the file is opened by the path itself.
    return shared_->file.isValid() && !shared_->ownName.isEmpty() ? shared_->ownName : filePath_;
}

bool EventDatabase::replaced() const
{
    const std::lock_guard lock(shared_->mutex);
    // If another program deletes the file, FileIdentity::of(filePath_) gives no identity, which
    // differs from the held one, so this returns true.
    return shared_->file.isValid() && FileIdentity::of(filePath_) != shared_->identity;
}

bool EventDatabase::ownNameHolds() const
{
    const std::lock_guard lock(shared_->mutex);
    return !shared_->file.isValid() || shared_->ownName.isEmpty()
           || FileIdentity::of(shared_->ownName) == shared_->identity;
}

bool EventDatabase::inWalMode() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->file.isValid() && walModeIn(shared_->file.get());
}

quint64 EventDatabase::generation() const
{
    return shared_->generation;
}

Error EventDatabase::replacedError() const
{
    return Error(QStringLiteral("Database"),
                 QStringLiteral("the event database '%1' was removed or replaced").arg(filePath_));
}

std::unique_ptr<db::Connection> EventDatabase::openInUse(db::Connection::Mode mode) const
{
    // With nothing in use, only ReadWrite creates a missing file; other modes open the path as it
    // is.
    if (!inUse()) {
        if (mode == db::Connection::Mode::ReadWrite && !QFileInfo::exists(filePath_))
            ensureCreated();
        return std::make_unique<db::Connection>(filePath_, mode);
    }
    // Checked before opening, so a connection is never made to a path that already names another
    // file.
    if (replaced())
        throw replacedError();
    const QString name = inUseName();
    // The file's own name is never made anew: a missing one is an error.
    if (name != filePath_ && mode == db::Connection::Mode::ReadWrite)
        mode = db::Connection::Mode::Existing;
    auto connection = std::make_unique<db::Connection>(name, mode);
    if (replaced()) // the path changed as it opened
        throw replacedError();
    return connection;
}

std::optional<quint32> EventDatabase::changeCounter() const
{
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->file.isValid())
        return std::nullopt;
    unsigned char bytes[4];
    // pread reads at a fixed offset without moving the shared descriptor's position. A short read
    // gives no counter.
    if (::pread(shared_->file.get(), bytes, sizeof bytes, kChangeCounterAt) != ssize_t(sizeof bytes))
        return std::nullopt;
    // The counter is stored big-endian in the header.
    return qFromBigEndian<quint32>(bytes);
}

EventDatabase::WriteWatch::WriteWatch(const EventDatabase& database)
    : database_(database), changes_(database.changeCounter())
{
    // changes_ is read first. If it could not be read, check() later skips the counter comparison
    // and only tests for replacement.
    if (database_.replaced())
        throw database_.replacedError();
}

void EventDatabase::WriteWatch::check() const
{
    if (database_.replaced())
        throw database_.replacedError();
    // The transaction's own pages wait in its cache until the commit (the
    // store's connections never spill them), so the counter, on the first
    // page, moves only when another program wrote the file meanwhile.
    const std::optional<quint32> now = database_.changeCounter();
    // Compared only when both readings exist: 41 at the start and 42 now throws.
    if (changes_ && now && *now != *changes_)
        throw Error(QStringLiteral("Database"),
                    QStringLiteral("the event database '%1' was written over by another program")
                        .arg(database_.filePath()));
}

} // namespace tracelet::bwdb
