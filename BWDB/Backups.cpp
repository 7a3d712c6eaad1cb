#include "BWDB/Backups.h"

#include "BWDB/Compaction.h"
#include "BWDB/EventDatabase.h"
#include "platform/base/Error.h"
#include "platform/base/Paths.h"
#include "platform/db/Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace tracelet::bwdb {

Backups::Backups(const EventDatabase& database)
    : database_(database)
{
}

void Backups::backUp() const
{
    if (!database_.inUse())
        database_.ensureCreated();
    paths::ensurePrivateDir(database_.backupDir());
    // The file in use, and no other: a copy another program puts in its
    // place meanwhile is neither compacted nor replaced.
    compactInto(*database_.openInUse(db::Connection::Mode::ReadOnly), database_.backupPath());
    UniqueFd copy = replaceWithCopy(database_.backupPath(), database_.filePath(), database_.inUseIdentity());
    if (database_.inUse()) // its own copy: kept, every connection moving to it
        database_.use(std::move(copy));
}

void Backups::backUpAs(const QString& fileName) const
{
    if (fileName.trimmed().isEmpty() || QDir::isRelativePath(fileName))
        throw invalidArgument(QStringLiteral("the backup file name must be an absolute path, not '%1'").arg(fileName));
    const QFileInfo target(fileName);
    if (target.isDir())
        throw invalidArgument(QStringLiteral("'%1' is a folder, not a file name").arg(fileName));
    if (!target.absoluteDir().exists())
        throw invalidArgument(QStringLiteral("the folder '%1' does not exist").arg(target.absolutePath()));
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(QFile::encodeName(fileName).constData(), error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw invalidArgument(QStringLiteral("'%1' exists and is not a regular file").arg(fileName));
    database_.ensureCreated();
    const QString resolvedTarget = paths::resolved(fileName);
    for (const QString& own : database_.ownFiles()) {
        if (resolvedTarget == paths::resolved(own))
            throw invalidArgument(QStringLiteral("'%1' is one of the event database's own files").arg(fileName));
    }
    compactInto(database_.filePath(), fileName);
}

} // namespace tracelet::bwdb
