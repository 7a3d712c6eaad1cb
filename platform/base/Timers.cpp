/*
 * Scales timer intervals by a factor read once from the environment, rounded and at least 1 ms,
 * and starts or stops Qt timers without restarting a running one.
 */
#include "platform/base/Timers.h"

#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace tracelet::timers {

int scaled(int ms)
{
    static const double factor = [] {
        bool ok = false;
        const double f = qEnvironmentVariable("TRACELET_TIMER_SCALE").toDouble(&ok);
        return ok && f > 0 ? f : 1.0;
    }();
    return std::max(1, static_cast<int>(std::lround(ms * factor)));
}

void enable(QTimer& timer)
{
    if (!timer.isActive())
        timer.start();
}

void disable(QTimer& timer)
{
    timer.stop();
}

} // namespace tracelet::timers
