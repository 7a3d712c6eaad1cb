/*
 * One Patience per thread; lookAwhile asks worthLooking before it looks and tells looked how each
 * look came out.
 */
#include "BWDataLog/client/StayAwake.h"

#include <bit>

namespace tracelet::bwdatalog::direct {

Patience& Patience::ofThisThread()
{
    thread_local Patience patience;
    return patience;
}

bool Patience::worthLooking(std::chrono::steady_clock::time_point now)
{
    if (std::popcount(recent_ & 0xFFu) >= 4)
        return true;
    if (now < nextTry_)
        return false;
    nextTry_ = now + kLookAgainAfter;
    return true;
}

void Patience::looked(bool inTime, std::chrono::steady_clock::time_point now)
{
    recent_ = (recent_ << 1) | (inTime ? 1u : 0u);
    // When this look drops the count below four, the wait before the next try starts now; a try
    // that worthLooking already scheduled stays as it is. Starting from 0xFF, five late looks
    // leave 0xE0, three bits set, and looking stops.
    if (std::popcount(recent_ & 0xFFu) < 4 && nextTry_ <= now)
        nextTry_ = now + kLookAgainAfter;
}

} // namespace tracelet::bwdatalog::direct
