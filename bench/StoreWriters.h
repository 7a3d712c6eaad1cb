#pragma once
// Clients of the log store that call one member round after round, each on
// a thread and a connection of its own, as many programs at once would:
// what each acknowledged, what it was refused, how long its calls took.
#include "BWDB/client/LogsProxy.h"
#include "bench/BenchFigures.h"
#include "platform/com/BusCall.h"
#include "tests/fixtures/TestBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMap>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

namespace tracelet::bench {

inline const QString kBusyAnswer = QStringLiteral("com.brackwell.BWDB.Error.Busy");

// The longest of `times` and the one 95 in 100 stay within; -1 for none.
struct Spread {
    double max = -1;
    double p95 = -1;
};

inline Spread spreadOf(QList<double> times)
{
    if (times.isEmpty())
        return {};
    std::sort(times.begin(), times.end());
    return {times.last(), times.at(std::min<qsizetype>(times.size() - 1, qsizetype(times.size() * 0.95)))};
}

// Calls round after round until stopped, `pause` after each: a round
// answered Busy is called again as it was (a hand-over with its key), the
// others are kept as acknowledged or refused (by their answer).
class Caller {
public:
    using Round = std::function<void(bwdb::LogsProxy& logs, int round)>;

    Caller(const testing::TestBus& bus, const QString& name, Round round, std::chrono::milliseconds pause = {})
        : name_(name),
          thread_([this, address = bus.address(), round = std::move(round), pause](std::stop_token stop) {
              run(address, round, pause, stop);
          })
    {
    }
    ~Caller() { stop(); }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    void requestStop() { thread_.request_stop(); }
    void stop()
    {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }
    const QString& name() const { return name_; }
    std::set<int> acknowledged() const
    {
        const std::lock_guard lock(mutex_);
        return acknowledged_;
    }
    // Each answer but Busy that refused a round, with how often it came.
    QMap<QString, int> refusals() const
    {
        const std::lock_guard lock(mutex_);
        return refusals_;
    }
    int refused() const
    {
        int all = 0;
        for (const int times : refusals())
            all += times;
        return all;
    }
    int busyAnswers() const
    {
        const std::lock_guard lock(mutex_);
        return busy_;
    }
    // How long each call took to be answered, Busy answers included, in ms.
    QList<double> callMs() const
    {
        const std::lock_guard lock(mutex_);
        return callMs_;
    }

private:
    void run(const QString& address, const Round& round, std::chrono::milliseconds pause, const std::stop_token& stop)
    {
        {
            QDBusConnection connection = QDBusConnection::connectToBus(address, name_);
            try {
                bwdb::LogsProxy logs(connection);
                for (int i = 0; !stop.stop_requested(); ++i) {
                    callRound(logs, round, i, stop);
                    std::this_thread::sleep_for(pause);
                }
            } catch (const Error& error) { // the object could not be made
                const std::lock_guard lock(mutex_);
                refusals_[QStringLiteral("CreateObject: ") + error.message().left(200)] += 1;
            }
        }
        QDBusConnection::disconnectFromBus(name_);
    }
    void callRound(bwdb::LogsProxy& logs, const Round& round, int i, const std::stop_token& stop)
    {
        for (;;) {
            QElapsedTimer clock;
            clock.start();
            QString refusal;
            try {
                round(logs, i);
            } catch (const com::BusError& error) {
                refusal = error.name().isEmpty() ? error.message() : error.name() + QStringLiteral(": ") + error.message();
            } catch (const Error& error) {
                refusal = error.message();
            }
            const std::lock_guard lock(mutex_);
            callMs_.append(clock.nsecsElapsed() / 1e6);
            if (refusal.startsWith(kBusyAnswer)) {
                ++busy_;
                if (stop.stop_requested())
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            if (refusal.isEmpty())
                acknowledged_.insert(i);
            else
                refusals_[refusal.left(240)] += 1;
            return;
        }
    }

    QString name_;
    mutable std::mutex mutex_;
    std::set<int> acknowledged_;
    QMap<QString, int> refusals_;
    int busy_ = 0;
    QList<double> callMs_;
    std::jthread thread_; // last: it starts once the rest is made
};

// Stops them all at once, then waits for each.
inline void stopAll(std::initializer_list<Caller*> callers)
{
    for (Caller* caller : callers)
        if (caller)
            caller->requestStop();
    for (Caller* caller : callers)
        if (caller)
            caller->stop();
}

// The figures of one kind of caller: what it had acknowledged and refused,
// how often it was told Busy, and how long its calls took; its refusals
// beside them.
inline void callerFigures(const QString& prefix, const Caller& caller, const char* acknowledgedUnit)
{
    const QMap<QString, int> refusals = caller.refusals();
    for (auto it = refusals.cbegin(); it != refusals.cend(); ++it)
        std::fprintf(stderr, "# %s%s refused %d times: %s\n", qPrintable(prefix), qPrintable(caller.name()), it.value(),
                     qPrintable(it.key()));
    const QString kind = prefix + caller.name() + u'_';
    const Spread calls = spreadOf(caller.callMs());
    line(qPrintable(kind + QStringLiteral("acknowledged")), double(caller.acknowledged().size()), acknowledgedUnit,
         "as many as it takes");
    line(qPrintable(kind + QStringLiteral("refused")), caller.refused(), "calls", "0");
    line(qPrintable(kind + QStringLiteral("busy_answers")), caller.busyAnswers(), "calls", "any; each called again");
    line(qPrintable(kind + QStringLiteral("call_max_ms")), calls.max, "ms", "20000 at most");
    line(qPrintable(kind + QStringLiteral("call_p95_ms")), calls.p95, "ms", "for the timing");
}

// One call made on a thread of its own, timed from when it is made until
// it is answered; `call` makes it and waits for the answer.
class Probe {
public:
    Probe(QString what, std::function<QDBusMessage()> call)
        : what_(std::move(what)), thread_([this, call = std::move(call)] {
              QElapsedTimer clock;
              clock.start();
              const QDBusMessage reply = call();
              ms_ = clock.nsecsElapsed() / 1e6;
              answer_ = reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QStringLiteral("answered");
          })
    {
    }
    ~Probe() { wait(); }
    void wait()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // Once waited for: how long it took, and "answered" or the error's name.
    const QString& what() const { return what_; }
    double ms() const { return ms_; }
    const QString& answer() const { return answer_; }

private:
    QString what_;
    double ms_ = -1;
    QString answer_;
    std::thread thread_;
};

// The figures of probes waited for: each one's time, its answer beside it.
inline void probeFigures(const QString& prefix, std::vector<std::unique_ptr<Probe>>& probes, const char* target)
{
    for (const auto& probe : probes) {
        probe->wait();
        std::fprintf(stderr, "# %s%s answered: %s\n", qPrintable(prefix), qPrintable(probe->what()),
                     qPrintable(probe->answer()));
        line(qPrintable(prefix + probe->what() + QStringLiteral("_answered_ms")), probe->ms(), "ms", target);
        line(qPrintable(prefix + probe->what() + QStringLiteral("_answered_busy")),
             probe->answer() == kBusyAnswer ? 1 : 0, "", "0 or 1: answered either way");
    }
}

} // namespace tracelet::bench
