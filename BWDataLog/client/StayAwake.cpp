#include "BWDataLog/client/StayAwake.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tracelet::bwdatalog::direct {

namespace {

constexpr std::chrono::milliseconds kLookAgainAfter{5};

// Threads ready to run on the machine now: the fourth field of /proc/loadavg
// ("0.31 0.42 0.40 3/412 12345"), this one included; -1 when unreadable.
int readyThreads()
{
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    const char* field = text;
    for (int spaces = 0; spaces < 3 && field; ++spaces)
        if ((field = std::strchr(field, ' ')))
            ++field;
    return field ? std::atoi(field) : -1;
}

} // namespace

bool aProcessorIsIdle()
{
    static const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    static std::atomic<std::chrono::steady_clock::rep> nextLook{0};
    static std::atomic<bool> idle{true};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    auto next = nextLook.load(std::memory_order_relaxed);
    if (now >= next && nextLook.compare_exchange_strong(next, now + std::chrono::steady_clock::duration(kLookAgainAfter).count())) {
        const int ready = readyThreads();
        idle.store(ready < 0 || ready < processors, std::memory_order_relaxed);
    }
    return idle.load(std::memory_order_relaxed);
}

} // namespace tracelet::bwdatalog::direct
