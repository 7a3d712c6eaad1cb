#include "BWDB/EventDatabase.h"

#include "BWDB/EventSchema.h"
#include "platform/base/Paths.h"
#include "platform/db/DataSources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <sys/stat.h>

namespace tracelet::bwdb {

namespace {

// Which file a path names now: a file put in its place has another identity.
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

struct EventDatabase::Reader {
    std::unique_ptr<db::Connection> connection;
    std::optional<FileIdentity> file;
};

QString EventDatabase::configuredPath()
{
    if (const auto path = db::datasources::lookup(QString::fromLatin1(kDataSource)))
        return *path;
    return paths::dataDir() + QStringLiteral("/BWTracelet2000.db");
}

EventDatabase::EventDatabase(QString filePath)
    : filePath_(QFileInfo(filePath).absoluteFilePath())
{
}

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

void EventDatabase::ensureCreated() const
{
    paths::ensurePrivateDir(QFileInfo(filePath_).absolutePath());
    paths::ensurePrivateDir(backupDir());
    const bool existed = QFileInfo::exists(filePath_);
    db::Connection connection(filePath_);
    if (!existed)
        QFile::setPermissions(filePath_, QFile::ReadOwner | QFile::WriteOwner);
    createEventSchema(connection);
}

std::unique_ptr<db::Connection> EventDatabase::open() const
{
    if (!QFileInfo::exists(filePath_))
        ensureCreated();
    return std::make_unique<db::Connection>(filePath_);
}

const db::Connection& EventDatabase::reader() const
{
    if (!reader_)
        reader_ = std::make_shared<Reader>();
    const std::optional<FileIdentity> now = identityOf(filePath_);
    if (!reader_->connection || !now || now != reader_->file) {
        reader_->connection.reset();
        reader_->connection = open();
        reader_->file = identityOf(filePath_);
    }
    return *reader_->connection;
}

} // namespace tracelet::bwdb
