#pragma once

class QTimer;

namespace tracelet::timers {

// The interval to give a timer whose nominal period is `ms`. Tests shorten
// every timer of a process at once by setting TRACELET_TIMER_SCALE (a factor,
// 0.01 makes 1500 ms into 15 ms); nothing else changes an interval.
int scaled(int ms);

// Enabling a running timer leaves it running (its period is not restarted).
void enable(QTimer& timer);
void disable(QTimer& timer);

} // namespace tracelet::timers
