#pragma once
// What every benchmark prints and how it times: one figure per line as
// "name: value unit (target: ...)".
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QThread>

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

// A figure of /proc/<pid>/status ("VmRSS", "VmHWM") in MiB; -1 when unreadable.
inline double statusMiB(const QString& pid, const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& entry : status.readAll().split('\n'))
        if (entry.startsWith(key + ':'))
            return entry.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

inline double ownMiB(const QByteArray& key) { return statusMiB(QStringLiteral("self"), key); }

// Waits until process `pid` is under `limitMiB` resident, for up to 10 s;
// the seconds it took, and its size then in `resident`.
inline double secondsUntilUnder(const QString& pid, double limitMiB, double& resident)
{
    QElapsedTimer clock;
    clock.start();
    for (resident = statusMiB(pid, "VmRSS"); resident >= limitMiB && clock.elapsed() < 10000;
         resident = statusMiB(pid, "VmRSS"))
        QThread::msleep(50);
    return clock.elapsed() / 1e3;
}

// Starts counting this process's peak size afresh from its size now.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace tracelet::bench
