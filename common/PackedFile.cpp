/*
 * Carries a hand-over's bytes in an anonymous memory file. create() writes at explicit offsets
 * with pwrite, so the descriptor's own offset stays at 0. read() checks the file's kind and size
 * with fstat and then reads at explicit offsets too, whatever the descriptor's offset is.
 */
#include "common/PackedFile.h"

#include "platform/base/Error.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tracelet::packedfile {

int create(const QByteArray& bytes)
{
    // MFD_CLOEXEC keeps the descriptor from passing to programs this process executes.
    const int fd = ::memfd_create("tracelet-handover", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + written, size_t(bytes.size() - written), written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure, since retrying it could loop forever.
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += n;
    }
    return fd;
}

QByteArray read(int fd, qsizetype maxBytes)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        throw invalidArgument(QStringLiteral("the hand-over file is no regular file"));
    // The size is checked before anything is allocated.
    if (status.st_size > maxBytes)
        throw invalidArgument(QStringLiteral("the hand-over file holds %1 bytes, more than the %2 a hand-over may carry")
                                  .arg(status.st_size)
                                  .arg(maxBytes));
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    for (qsizetype got = 0; got < bytes.size();) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        // Reads exactly the size found by fstat: bytes added since then are left unread.
        if (n <= 0) // cut short meanwhile, or unreadable
            throw invalidArgument(QStringLiteral("the hand-over file cannot be read: %1")
                                      .arg(n < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("it ends early")));
        got += n;
    }
    return bytes;
}

} // namespace tracelet::packedfile
