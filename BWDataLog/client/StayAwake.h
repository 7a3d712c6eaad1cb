#pragma once

#include <chrono>
#include <sched.h>

// Both ends of a direct channel wait for the other: the client for its
// answer, the marshal for the next request. The other end mostly answers, or
// asks again, within microseconds, and on a virtual machine a sleep and a
// wake-up cost both ends more than that, so a reader looks awhile before it
// sleeps; but only while a processor is idle: on a busy machine the looking
// would take the processor from the threads doing the work, and a thread that
// sleeps is woken there sooner than one that gave its processor away.
namespace tracelet::bwdatalog::direct {

// How long a reader keeps looking before it sleeps.
constexpr std::chrono::microseconds kStayAwake{50};

// Whether some processor of the machine is idle: fewer threads are ready to
// run than there are processors (looked up once every few milliseconds for
// the whole process). Any thread.
bool aProcessorIsIdle();

// Calls `look` (which must not block; true once it found something) until it
// finds something or kStayAwake has passed, giving way to any other thread
// ready on the same processor meanwhile; false then, and the caller sleeps.
// While no processor is idle it does not look at all: the caller sleeps at once.
template <typename Look>
bool lookAwhile(Look look)
{
    if (!aProcessorIsIdle())
        return false;
    if (look())
        return true;
    const auto until = std::chrono::steady_clock::now() + kStayAwake;
    while (std::chrono::steady_clock::now() < until) {
        ::sched_yield();
        if (look())
            return true;
    }
    return false;
}

} // namespace tracelet::bwdatalog::direct
