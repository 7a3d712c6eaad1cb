#include "BWDB/EventDatabase.h"

#include "BWDB/EventSchema.h"
#include "BWDB/KeptConnection.h"
#include "platform/base/FileIdentity.h"
#include "platform/base/Paths.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSources.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace tracelet::bwdb {

namespace {

constexpr QLatin1StringView kWaitingSuffix(".waiting-");
constexpr QLatin1StringView kUnfinished(".part"); // see WaitingFile
// Where the header keeps the count of the file's committed transactions.
constexpr off_t kChangeCounterAt = 24;

bool onApplicationThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

struct EventDatabase::Shared {
    mutable std::mutex mutex;
    UniqueFd file; // the file in use; none before a take-up, or once let go
    FileIdentity identity;
    std::atomic<quint64> generation = 0;
    std::function<void()> follow;
};

QString EventDatabase::configuredPath()
{
    if (const auto path = db::datasources::lookup(QString::fromLatin1(kDataSource)))
        return *path;
    return paths::dataDir() + QStringLiteral("/BWTracelet2000.db");
}

EventDatabase::EventDatabase(QString filePath)
    : filePath_(QFileInfo(filePath).absoluteFilePath()), shared_(std::make_shared<Shared>())
{
}

EventDatabase::~EventDatabase() = default;
EventDatabase::EventDatabase(const EventDatabase&) = default;

QString EventDatabase::backupDir() const
{
    return QFileInfo(filePath_).absolutePath() + QStringLiteral("/backups");
}

QString EventDatabase::backupPath() const
{
    return backupDir() + QStringLiteral("/BWTL2Kbak.db");
}

QStringList EventDatabase::ownFiles() const
{
    return {filePath_, filePath_ + QStringLiteral("-journal"), filePath_ + QStringLiteral("-wal"),
            filePath_ + QStringLiteral("-shm"), filePath_ + QStringLiteral(".lock")};
}

QString EventDatabase::newWaitingFilePath() const
{
    QString path;
    for (int n = 0; path.isEmpty() || QFileInfo::exists(path); ++n)
        path = filePath_ + kWaitingSuffix
               + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))
               + (n == 0 ? QString() : QStringLiteral("-%1").arg(n, 3, 10, QLatin1Char('0')));
    return path;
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
    paths::ensurePrivateDir(QFileInfo(filePath_).absolutePath());
    paths::ensurePrivateDir(backupDir());
    paths::createPrivateFile(filePath_); // its journal takes the same mode
    db::Connection connection(filePath_);
    connection.setGiveUpWaiting(std::move(giveUpWaiting));
    createEventSchema(connection);
}

std::unique_ptr<db::Connection> EventDatabase::open() const
{
    followFirst();
    if (!QFileInfo::exists(filePath_))
        ensureCreated();
    return std::make_unique<db::Connection>(filePath_);
}

void EventDatabase::setFollow(std::function<void()> follow) const
{
    const std::lock_guard lock(shared_->mutex);
    shared_->follow = std::move(follow);
}

void EventDatabase::followFirst() const
{
    std::function<void()> follow;
    {
        const std::lock_guard lock(shared_->mutex);
        follow = shared_->follow;
    }
    if (follow && onApplicationThread() && (!inUse() || replaced()))
        follow();
}

const db::Connection& EventDatabase::reader() const
{
    followFirst();
    if (!reader_)
        reader_ = std::make_shared<KeptConnection>(*this);
    return reader_->current();
}

void EventDatabase::use(UniqueFd file) const
{
    const std::optional<FileIdentity> identity = FileIdentity::of(file.get());
    if (!identity)
        throw Error(QStringLiteral("Database"), QStringLiteral("the event database '%1' cannot be used: %2")
                                                    .arg(filePath_, qt_error_string(errno)));
    const std::lock_guard lock(shared_->mutex);
    shared_->file = std::move(file);
    shared_->identity = *identity;
    ++shared_->generation;
}

void EventDatabase::letGo() const
{
    const std::lock_guard lock(shared_->mutex);
    shared_->file.reset();
    ++shared_->generation;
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

bool EventDatabase::replaced() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->file.isValid() && FileIdentity::of(filePath_) != shared_->identity;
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
    if (!inUse()) {
        if (mode == db::Connection::Mode::ReadWrite && !QFileInfo::exists(filePath_))
            ensureCreated();
        return std::make_unique<db::Connection>(filePath_, mode);
    }
    if (replaced())
        throw replacedError();
    auto connection = std::make_unique<db::Connection>(filePath_, mode);
    if (replaced()) // it may have opened the other file
        throw replacedError();
    return connection;
}

std::unique_ptr<db::Connection> EventDatabase::readInUse() const
{
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->file.isValid())
        return nullptr;
    return db::Connection::throughDescriptor(shared_->file.get()); // it holds a descriptor of its own
}

QString EventDatabase::inUseLocation() const
{
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->file.isValid())
        return {};
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(shared_->file.get())).symLinkTarget();
}

std::optional<quint32> EventDatabase::changeCounter() const
{
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->file.isValid())
        return std::nullopt;
    unsigned char bytes[4];
    if (::pread(shared_->file.get(), bytes, sizeof bytes, kChangeCounterAt) != ssize_t(sizeof bytes))
        return std::nullopt;
    return qFromBigEndian<quint32>(bytes);
}

EventDatabase::WriteWatch::WriteWatch(const EventDatabase& database)
    : database_(database), changes_(database.changeCounter())
{
    if (database_.replaced())
        throw database_.replacedError();
}

void EventDatabase::WriteWatch::check() const
{
    if (database_.replaced())
        throw database_.replacedError();
    // The transaction's own pages spilled into the file meanwhile leave the
    // counter alone: the first page, which holds it, is written at the commit.
    const std::optional<quint32> now = database_.changeCounter();
    if (changes_ && now && *now != *changes_)
        throw Error(QStringLiteral("Database"),
                    QStringLiteral("the event database '%1' was written over by another program")
                        .arg(database_.filePath()));
}

} // namespace tracelet::bwdb
