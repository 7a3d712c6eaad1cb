/*
 * Gathers machine facts straight from the kernel: uname, sysconf, getrlimit, /proc/meminfo,
 * /proc/self/statm and the password database. Numbers parsed from text, and the products made from
 * them, stop at the largest 64-bit value instead of wrapping. currentUserName keeps its last
 * successful lookup behind a mutex, so repeated calls under the same effective user skip the
 * database.
 */
#include "platform/sys/Machine.h"

#include <QByteArrayView>
#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <limits>
#include <vector>

namespace tracelet::sys {

namespace {

// Meminfo figures are in KiB, so any count above 2^54 would wrap when multiplied by 1024; the
// result is clamped to the maximum instead.
quint64 saturatingProduct(quint64 a, quint64 b)
{
    quint64 product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<quint64>::max() : product;
}

// The whole of a small /proc file, read without buffering (its text is made
// at the read).
std::optional<QByteArray> readProcFile(const char* path)
{
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray text;
    std::array<char, 4096> chunk{};
    // A /proc file reports no size in advance, so it is read until end of file. A read error
    // discards any partial text.
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(chunk.data(), n);
    }
    ::close(fd);
    return text;
}

// The leading decimal number of `text` from `pos` on, skipping blanks;
// `pos` ends after it.
quint64 leadingNumber(QByteArrayView text, qsizetype& pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    quint64 value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        const quint64 digit = quint64(text[pos] - '0');
        // Once another digit would pass the maximum, value becomes the maximum and stays there for
        // any further digits. Example: "  123kB" from pos 0 gives 123, with pos left on 'k'.
        value = value > (std::numeric_limits<quint64>::max() - digit) / 10 ? std::numeric_limits<quint64>::max()
                                                                          : value * 10 + digit;
        ++pos;
    }
    return value;
}

struct MemInfo {
    std::optional<quint64> memTotal, memAvailable, memFree, buffers, cached, swapTotal, swapFree;
};

MemInfo parseMemInfo(QByteArrayView text)
{
    MemInfo info;
    // Names are compared exactly, case included. "SwapCached" therefore never fills `cached`,
    // because the whole text before the colon must equal "Cached".
    const std::pair<QByteArrayView, std::optional<quint64> MemInfo::*> fields[] = {
        {"MemTotal", &MemInfo::memTotal},   {"MemAvailable", &MemInfo::memAvailable},
        {"MemFree", &MemInfo::memFree},     {"Buffers", &MemInfo::buffers},
        {"Cached", &MemInfo::cached},       {"SwapTotal", &MemInfo::swapTotal},
        {"SwapFree", &MemInfo::swapFree},
    };
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = text.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QByteArrayView line = text.sliced(lineStart, lineEnd - lineStart);
        const qsizetype colon = line.indexOf(':');
        // Lines with no name before a colon are skipped, and unknown names are ignored. A name
        // seen twice keeps its last value.
        if (colon > 0) {
            const QByteArrayView key = line.first(colon);
            for (const auto& [name, member] : fields) {
                if (key == name) {
                    qsizetype pos = colon + 1;
                    const quint64 kib = leadingNumber(line, pos);
                    // Example: "MemTotal:       16384 kB" gives 16384 KiB, which is 16777216
                    // bytes.
                    info.*member = saturatingProduct(kib, 1024);
                    break;
                }
            }
        }
        // For a last line without '\n', lineEnd is size(), so lineStart passes size() and the loop
        // ends.
        lineStart = lineEnd + 1;
    }
    return info;
}

// The size of the user part of the address space when no limit is set.
constexpr quint64 userAddressSpace()
{
#if defined(__x86_64__)
    return 0x7FFFFFFFF000ull; // 128 TiB less one page
#elif defined(__aarch64__)
    return quint64(1) << 48;
#else
    return sizeof(void*) == 8 ? quint64(1) << 47 : quint64(3) << 30;
#endif
}

quint64 addressSpaceLimit()
{
    rlimit limit{};
    // Only the soft limit counts. With no limit, or when the call fails, the architecture's user
    // address space is used.
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return quint64(limit.rlim_cur);
    return userAddressSpace();
}

} // namespace

std::optional<Kernel> kernel()
{
    utsname names{};
    if (::uname(&names) != 0)
        return std::nullopt;
    return Kernel{QString::fromLocal8Bit(names.sysname), QString::fromLocal8Bit(names.release),
                  QString::fromLocal8Bit(names.machine)};
}

KernelVersion parseRelease(const QString& release)
{
    const QByteArray text = release.toLatin1();
    KernelVersion version;
    quint64* parts[] = {&version.major, &version.minor, &version.patch};
    qsizetype pos = 0;
    for (quint64* part : parts) {
        // Stops at the first part that does not start with a digit; that part and the rest stay 0.
        // "5.15" gives 5, 15, 0 because the text ends after 15.
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
            break;
        *part = leadingNumber(text, pos);
        if (pos >= text.size() || text[pos] != '.')
            break;
        ++pos;
    }
    return version;
}

quint64 processorCount()
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell; at least one processor is reported.
    return count > 0 ? quint64(count) : 1;
}

std::optional<MemoryStatus> memoryStatus()
{
    const std::optional<QByteArray> meminfo = readProcFile("/proc/meminfo");
    if (!meminfo)
        return std::nullopt;
    const MemInfo info = parseMemInfo(*meminfo);
    // Without MemTotal there is nothing to report, so the whole status is empty.
    if (!info.memTotal)
        return std::nullopt;

    MemoryStatus status;
    status.totalPhysical = *info.memTotal;
    // Kernels before 3.14 do not estimate what is available.
    status.availablePhysical = info.memAvailable.value_or(info.memFree.value_or(0) + info.buffers.value_or(0)
                                                          + info.cached.value_or(0));
    status.totalPageFile = info.swapTotal.value_or(0);
    status.availablePageFile = info.swapFree.value_or(0);

    status.totalVirtual = addressSpaceLimit();
    quint64 mapped = 0;
    if (const std::optional<QByteArray> statm = readProcFile("/proc/self/statm")) {
        qsizetype pos = 0;
        // The first statm field is the program's total size in pages. Times the page size, it is
        // the bytes mapped. When statm cannot be read, mapped stays 0 and the whole total counts
        // as available.
        mapped = saturatingProduct(leadingNumber(*statm, pos), quint64(::sysconf(_SC_PAGESIZE)));
    }
    // Clamped at 0 when more is mapped than the limit allows.
    status.availableVirtual = status.totalVirtual > mapped ? status.totalVirtual - mapped : 0;
    return status;
}

std::optional<QString> currentUserName()
{
    // The password database is read once per user the process runs as: a
    // logging call asks for the name every time.
    static QMutex mutex;
    // Holds the uid and name of the last successful lookup. Failures are not kept, so the next
    // call tries again.
    static std::optional<std::pair<uid_t, QString>> known;
    const uid_t uid = ::geteuid();
    QMutexLocker lock(&mutex);
    // Checked under the mutex, so two threads never fill `known` at once.
    if (known && known->first == uid)
        return known->second;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // _SC_GETPW_R_SIZE_MAX may be -1 (no fixed size); 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small. It doubles (16384, 32768, and so on) until it reaches
    // 1 MiB, after which the last answer stands.
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // No entry, or an error, gives an empty result and leaves the stored name unchanged.
    if (!found || !found->pw_name)
        return std::nullopt;
    known.emplace(uid, QString::fromLocal8Bit(found->pw_name));
    return known->second;
}

} // namespace tracelet::sys
