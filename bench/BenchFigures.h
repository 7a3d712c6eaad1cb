#pragma once
// What every benchmark prints and how it times: one figure per line as
// "name: value unit (target: ...)".
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace tracelet::bench {

inline void line(const char* name, double value, const char* unit, const char* target)
{
    std::printf("%s: %.2f %s (target: %s)\n", name, value, unit, target);
    std::fflush(stdout);
}

// The time one run of `work` takes, in milliseconds.
inline double ms(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

// The median of `runs` timings of `work`, in milliseconds.
inline double medianMs(int runs, const std::function<void()>& work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i)
        times.append(ms(work));
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace tracelet::bench
