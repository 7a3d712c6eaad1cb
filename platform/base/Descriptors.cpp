/*
 * Reads the process's open-descriptor limit and raises its soft limit to the hard one.
 */
#include "platform/base/Descriptors.h"

#include <algorithm>
#include <limits>

#include <sys/resource.h>

namespace tracelet::descriptors {

long raiseLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit); // refused: the limit stays as it was
    }
    // The limit is read again, so the value returned is the one in force even if setrlimit
    // refused.
    return descriptors::limit();
}

long limit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    // rlim_t is unsigned and can exceed long, for example when the limit is infinite, so the value
    // is capped at the largest long.
    return long(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<long>::max()));
}

} // namespace tracelet::descriptors
