#include "platform/base/Memory.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>

namespace tracelet::memory {

void giveBackFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void giveBackFreedSoon(int afterMs)
{
    // A timer rather than a posted call: a server releasing a leaving
    // client's objects serves posted calls between them, but no timers.
    static std::atomic_bool pending = false;
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application) {
        giveBackFreed();
        return;
    }
    if (pending.exchange(true))
        return;
    QTimer::singleShot(afterMs, application, [] {
        pending = false;
        giveBackFreed();
    });
}

void keepFreedForReuse(std::size_t bytes)
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, int(bytes));
    mallopt(M_MMAP_THRESHOLD, int(bytes / 2));
    mallopt(M_ARENA_MAX, 1);
#endif
}

void preferHugePages(const void* data, std::size_t bytes)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (end > start) // a smaller buffer holds no whole huge page
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace tracelet::memory
