#include "BWDB/Backups.h"

#include "BWDB/Compaction.h"
#include "BWDB/EventDatabase.h"
#include "BWDB/HeldFiles.h"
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
    if (!database_.inUse()) {
        replaceWithCopy(database_.backupPath(), database_.filePath());
        return;
    }
    // The copy has a name of the store's own before it goes in place, so that
    // it has one at every moment after.
    const QString before = database_.inUseName();
    const auto name = [this](const QString& temporary, int file) {
        QString why;
        return database_.held().nameFor(file, temporary, why);
    };
    PlacedCopy copy = replaceWithCopy(database_.backupPath(), database_.filePath(), database_.inUseIdentity(), name);
    database_.use(std::move(copy.file), copy.name); // its own copy: kept, every connection moving to it
    if (before != database_.filePath())
        HeldFiles::release(before);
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
    if (database_.ownsFile(fileName))
        throw invalidArgument(QStringLiteral("'%1' is one of the event database's own files").arg(fileName));
    if (!database_.inUse())
        database_.ensureCreated();
    compactInto(*database_.openInUse(db::Connection::Mode::ReadOnly), fileName);
}

} // namespace tracelet::bwdb
