#include "BWDB/EventDatabase.h"

#include "BWDB/EventSchema.h"
#include "BWDB/KeptConnection.h"
#include "platform/base/Paths.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSources.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>
#include <optional>

#include <sys/stat.h>

namespace tracelet::bwdb {

namespace {

constexpr QLatin1StringView kWaitingSuffix(".waiting-");
constexpr QLatin1StringView kUnfinished(".part"); // see WaitingFile

// Which file a path names: a file put in its place has another identity.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

} // namespace

struct EventDatabase::Shared {
    mutable std::mutex mutex;
    std::optional<FileIdentity> inUse; // none: nothing taken up, or no file was there
    bool taken = false;
    std::atomic<quint64> generation = 0;
    std::function<void()> takeUpRequest;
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
        if (file.contains(kUnfinished))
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
    if (!QFileInfo::exists(filePath_))
        ensureCreated();
    return std::make_unique<db::Connection>(filePath_);
}

void EventDatabase::setTakeUpRequest(std::function<void()> request) const
{
    const std::lock_guard lock(shared_->mutex);
    shared_->takeUpRequest = std::move(request);
}

const db::Connection& EventDatabase::reader() const
{
    std::function<void()> request;
    {
        const std::lock_guard lock(shared_->mutex);
        request = shared_->takeUpRequest;
    }
    if (request && replaced())
        request();
    if (!reader_)
        reader_ = std::make_shared<KeptConnection>(*this);
    return reader_->current();
}

void EventDatabase::useFileAtPath() const
{
    const std::lock_guard lock(shared_->mutex);
    shared_->inUse = identityOf(filePath_);
    shared_->taken = true;
    ++shared_->generation;
}

void EventDatabase::letGo() const
{
    const std::lock_guard lock(shared_->mutex);
    shared_->inUse.reset();
    shared_->taken = false;
}

bool EventDatabase::inUse() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->taken;
}

bool EventDatabase::replaced() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->taken && (!shared_->inUse || identityOf(filePath_) != shared_->inUse);
}

quint64 EventDatabase::generation() const
{
    return shared_->generation;
}

} // namespace tracelet::bwdb
