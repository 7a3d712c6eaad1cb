#pragma once

#include <chrono>
#include <sched.h>

// Both ends of a direct channel wait for the other: the client for its
// answer, the marshal for the next request. The other end mostly answers, or
// asks again, within microseconds, and on a virtual machine a sleep and a
// wake-up cost both ends more than that, so a reader looks awhile before it
// sleeps; but only while looking pays. When the looks of a thread keep coming
// back empty or late (a busy machine gave its processor to other threads
// meanwhile, or the other end is slow), the looking only takes a processor
// from the threads doing the work: the thread then sleeps at once, and looks
// again now and then to see whether it pays once more.
namespace tracelet::bwdatalog::direct {

// How long a reader keeps looking before it sleeps.
constexpr std::chrono::microseconds kStayAwake{50};
// A thread whose looking stopped paying looks once again after this long.
constexpr std::chrono::milliseconds kLookAgainAfter{100};

// What the last looks of the calling thread came to.
class Patience {
public:
    static Patience& ofThisThread();

    // Whether looking pays: at least half of the last eight looks found
    // something within kStayAwake; else one look every kLookAgainAfter.
    bool worthLooking(std::chrono::steady_clock::time_point now);
    void looked(bool inTime, std::chrono::steady_clock::time_point now);

private:
    unsigned recent_ = 0xFF; // one bit a look, the newest lowest: found in time
    std::chrono::steady_clock::time_point nextTry_{};
};

// Calls `look` (which must not block; true once it found something) until it
// finds something or kStayAwake has passed, giving way to any other thread
// ready on the same processor meanwhile; false then, and the caller sleeps.
// While looking does not pay it does not look at all: the caller sleeps at once.
template <typename Look>
bool lookAwhile(Look look)
{
    using Clock = std::chrono::steady_clock;
    Patience& patience = Patience::ofThisThread();
    if (!patience.worthLooking(Clock::now()))
        return false;
    const auto until = Clock::now() + kStayAwake;
    for (;;) {
        const bool found = look();
        const auto now = Clock::now();
        if (found || now >= until) {
            patience.looked(found && now <= until, now);
            return found;
        }
        ::sched_yield();
    }
}

} // namespace tracelet::bwdatalog::direct
