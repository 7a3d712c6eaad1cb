/*
 * Lets one process at a time serve an event database by holding an exclusive flock on a ".lock"
 * file beside it. The constructor takes the lock, waiting only for a holder that has marked itself
 * as ending, and then writes its own process id into the file. markEnding adds the ending mark,
 * and the destructor empties the file before closing it. So an empty lock file at start means the
 * last holder ended in order, which is what previousRunEndedCleanly_ records.
 */
#include "BWDB/DatabaseLock.h"

#include "BWDB/EventDatabase.h"
#include "platform/base/Error.h"
#include "platform/base/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tracelet::bwdb {

namespace {

QString lastSystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// What the holder wrote into the lock file: its process id, then "ending"
// once it serves no more; empty after an orderly end.
QStringList holderOf(int fd)
{
    // At most 63 bytes are read, leaving room for a closing zero; for example, "1234 ending\n"
    // becomes ["1234", "ending"].
    char text[64] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? QString::fromLatin1(text, int(n)).simplified().split(u' ', Qt::SkipEmptyParts) : QStringList();
}

constexpr const char* kEnding = "ending";

void interrupted(int) {}

// Waits up to `seconds` for the lock; an alarm cuts the wait short.
bool waitForLock(int fd, int seconds)
{
    struct sigaction interrupt {}, previous {};
    interrupt.sa_handler = &interrupted; // without SA_RESTART: the wait ends with EINTR
    sigemptyset(&interrupt.sa_mask);
    ::sigaction(SIGALRM, &interrupt, &previous);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool locked = false;
    // Each pass re-arms the alarm for the time still left, so a wait broken by some other signal
    // carries on. For example, with 5 s and a stray signal after 2 s, the next alarm is 3 s. The
    // alarm at the deadline leaves 0 s, which ends the loop.
    for (auto left = seconds; left > 0 && !locked;
         left = int(std::chrono::ceil<std::chrono::seconds>(deadline - std::chrono::steady_clock::now()).count())) {
        ::alarm(unsigned(left));
        locked = ::flock(fd, LOCK_EX) == 0;
        ::alarm(0);
        // Any failure other than an interruption ends the wait at once.
        if (!locked && errno != EINTR)
            break;
    }
    ::sigaction(SIGALRM, &previous, nullptr);
    return locked;
}

} // namespace

DatabaseLock::DatabaseLock(const EventDatabase& database, int waitForEndingHolder)
    : path_(database.filePath() + QStringLiteral(".lock"))
{
    paths::ensurePrivateDir(QFileInfo(database.filePath()).absolutePath());
    // O_NOFOLLOW refuses a symbolic link at the lock path, and 0600 makes a newly created file
    // owner-only.
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        throw Error(QStringLiteral("Database"), QStringLiteral("cannot open the lock file '%1': %2").arg(path_, lastSystemError()));
    const bool locked = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    // errno is saved at once because holderOf and fprintf below may overwrite it.
    int reason = errno;
    // The constructor waits only for a holder that wrote the ending mark; a holder still serving
    // makes it fail at once.
    if (!locked && reason == EWOULDBLOCK && waitForEndingHolder > 0 && holderOf(fd_).contains(QLatin1String(kEnding))) {
        std::fprintf(stderr, "BWDB: the event database '%s' is still held by process %s, which is ending; waiting up to %d s\n",
                     qPrintable(database.filePath()), qPrintable(holderOf(fd_).value(0)), waitForEndingHolder);
        // A lock won by waiting clears the saved error, so the failure branch below is skipped.
        if (waitForLock(fd_, waitForEndingHolder))
            reason = 0;
    }
    if (!locked && reason != 0) {
        // The holder is read before the close, because reading it needs the descriptor.
        const QString holder = holderOf(fd_).value(0);
        ::close(fd_);
        fd_ = -1;
        if (reason == EWOULDBLOCK)
            throw Error(QString::fromLatin1(kHeldElsewhere),
                        QStringLiteral("the event database '%1' is served by another log store process%2 (lock file '%3')")
                            .arg(database.filePath(), holder.isEmpty() ? QString() : QStringLiteral(" (process %1)").arg(holder), path_));
        // The saved code is restored so the message names the flock failure rather than a later
        // call's.
        errno = reason;
        throw Error(QStringLiteral("Database"), QStringLiteral("cannot lock '%1': %2").arg(path_, lastSystemError()));
    }
    // This is read before the process id is written; an empty file means the last holder's
    // destructor truncated it.
    previousRunEndedCleanly_ = holderOf(fd_).isEmpty();
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Truncating first ensures a shorter id leaves no trailing text from the previous holder.
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.constData(), size_t(pid.size()), 0) < 0)
        std::fprintf(stderr, "BWDB: cannot write the process id into '%s'\n", qPrintable(path_)); // the lock holds all the same
}

void DatabaseLock::markEnding()
{
    // This text is written over the id at offset 0; it is longer than the id, so it covers the old
    // text completely.
    const QByteArray text = QByteArray::number(qint64(::getpid())) + ' ' + kEnding + '\n';
    if (fd_ < 0 || ::pwrite(fd_, text.constData(), size_t(text.size()), 0) < 0)
        std::fprintf(stderr, "BWDB: cannot mark the end in '%s'\n", qPrintable(path_)); // a new process then ends at once
}

DatabaseLock::~DatabaseLock()
{
    if (fd_ < 0)
        return;
    // The empty file is what tells the next process that this run ended in order.
    if (::ftruncate(fd_, 0) != 0)
        std::fprintf(stderr, "BWDB: cannot mark the orderly end in '%s'\n", qPrintable(path_));
    ::close(fd_); // the lock goes with the descriptor; the file stays for the next process
}

} // namespace tracelet::bwdb
