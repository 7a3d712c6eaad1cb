#include "BWDB/Compaction.h"

#include "platform/base/Error.h"
#include "platform/db/Connection.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tracelet::bwdb {

namespace {

Error fileError(const QString& what, const QString& path)
{
    return Error(QStringLiteral("File"), QStringLiteral("%1 '%2': %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno))));
}

// An empty owner-only file beside `target`, left for the caller to fill.
QString reserveTemporaryBeside(const QString& target)
{
    const QFileInfo info(target);
    if (!info.absoluteDir().exists())
        throw Error(QStringLiteral("File"), QStringLiteral("the folder '%1' does not exist").arg(info.absolutePath()));
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    temporary.setAutoRemove(false);
    if (!temporary.open())
        throw Error(QStringLiteral("File"), QStringLiteral("cannot write in '%1': %2").arg(info.absolutePath(), temporary.errorString()));
    return temporary.fileName();
}

void syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void renameOver(const QString& temporary, const QString& target)
{
    syncFile(temporary);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        const Error error = fileError(QStringLiteral("cannot replace"), target);
        QFile::remove(temporary);
        throw error;
    }
}

} // namespace

void compactInto(const QString& source, const QString& target)
{
    const QString temporary = reserveTemporaryBeside(target);
    try {
        db::Connection connection(source, db::Connection::Mode::ReadOnly);
        connection.execute(QStringLiteral("VACUUM INTO ?"), {temporary});
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    renameOver(temporary, target);
}

void replaceWithCopy(const QString& source, const QString& target)
{
    const QString temporary = reserveTemporaryBeside(target);
    QFile from(source);
    QFile to(temporary);
    bool ok = from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate);
    while (ok && !from.atEnd()) {
        const QByteArray chunk = from.read(1 << 20);
        ok = !chunk.isEmpty() && to.write(chunk) == chunk.size();
    }
    ok = ok && to.flush();
    to.close();
    if (!ok) {
        QFile::remove(temporary);
        throw Error(QStringLiteral("File"), QStringLiteral("cannot copy '%1' to '%2'").arg(source, target));
    }
    renameOver(temporary, target);
}

} // namespace tracelet::bwdb
