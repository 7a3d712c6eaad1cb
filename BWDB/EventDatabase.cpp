#include "BWDB/EventDatabase.h"

#include "BWDB/EventSchema.h"
#include "platform/base/Paths.h"
#include "platform/db/DataSources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tracelet::bwdb {

KeptConnection::KeptConnection(QString filePath, std::function<bool()> giveUpWaiting)
    : filePath_(std::move(filePath)), giveUpWaiting_(std::move(giveUpWaiting))
{
}

std::optional<KeptConnection::FileIdentity> KeptConnection::identityOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

const db::Connection& KeptConnection::current()
{
    reopened_ = !connection_ || moved();
    if (reopened_) {
        close();
        connection_ = EventDatabase(filePath_).open();
        connection_->setGiveUpWaiting(giveUpWaiting_);
        identity_ = identityOf(filePath_);
    }
    return *connection_;
}

bool KeptConnection::moved() const
{
    return connection_ && (!identity_ || identityOf(filePath_) != identity_);
}

std::unique_ptr<db::Connection> KeptConnection::release()
{
    identity_.reset();
    return std::move(connection_);
}

void KeptConnection::close()
{
    connection_.reset();
    identity_.reset();
}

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

const db::Connection& EventDatabase::reader() const
{
    if (!reader_)
        reader_ = std::make_shared<KeptConnection>(filePath_);
    return reader_->current();
}

} // namespace tracelet::bwdb
