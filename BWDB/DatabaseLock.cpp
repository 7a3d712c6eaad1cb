#include "BWDB/DatabaseLock.h"

#include "BWDB/EventDatabase.h"
#include "platform/base/Error.h"
#include "platform/base/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tracelet::bwdb {

namespace {

QString lastSystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The process id the holder wrote into the lock file, or empty.
QString holderOf(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? QString::fromLatin1(text, int(n)).trimmed() : QString();
}

} // namespace

DatabaseLock::DatabaseLock(const EventDatabase& database)
    : path_(database.filePath() + QStringLiteral(".lock"))
{
    paths::ensurePrivateDir(QFileInfo(database.filePath()).absolutePath());
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        throw Error(QStringLiteral("Database"), QStringLiteral("cannot open the lock file '%1': %2").arg(path_, lastSystemError()));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        const QString holder = holderOf(fd_);
        ::close(fd_);
        fd_ = -1;
        if (reason == EWOULDBLOCK)
            throw Error(QString::fromLatin1(kHeldElsewhere),
                        QStringLiteral("the event database '%1' is served by another log store process%2 (lock file '%3')")
                            .arg(database.filePath(), holder.isEmpty() ? QString() : QStringLiteral(" (process %1)").arg(holder), path_));
        errno = reason;
        throw Error(QStringLiteral("Database"), QStringLiteral("cannot lock '%1': %2").arg(path_, lastSystemError()));
    }
    previousRunEndedCleanly_ = holderOf(fd_).isEmpty();
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.constData(), size_t(pid.size()), 0) < 0)
        std::fprintf(stderr, "BWDB: cannot write the process id into '%s'\n", qPrintable(path_)); // the lock holds all the same
}

DatabaseLock::~DatabaseLock()
{
    if (fd_ < 0)
        return;
    if (::ftruncate(fd_, 0) != 0)
        std::fprintf(stderr, "BWDB: cannot mark the orderly end in '%s'\n", qPrintable(path_));
    ::close(fd_); // the lock goes with the descriptor; the file stays for the next process
}

} // namespace tracelet::bwdb
