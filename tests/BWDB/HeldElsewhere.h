#pragma once

#include "platform/db/Connection.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tracelet::testing {

// Another program's hold on the database, on a thread of its own: it has the
// database once constructed and lets go when told (from any thread), or by
// itself after kBound, so that a store that waits for it without end fails
// its test in time instead of hanging the program. It holds the whole
// database, or (Reading) the read lock of a reader, which lets others read
// and write but holds back their commits.
class HeldElsewhere {
public:
    // Far longer than any test holds on purpose, well within QtTest's timeout.
    static constexpr std::chrono::seconds kBound{60};
    enum class Hold { Whole, Reading };

    explicit HeldElsewhere(const QString& file, Hold hold = Hold::Whole)
        : thread_([this, file, hold] {
              db::Connection program(file);
              if (hold == Hold::Whole) {
                  program.execute(QStringLiteral("BEGIN EXCLUSIVE"));
              } else {
                  program.execute(QStringLiteral("BEGIN"));
                  program.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
              }
              std::unique_lock lock(mutex_);
              held_ = true;
              changed_.notify_all();
              changed_.wait_for(lock, kBound, [this] { return letGo_; });
              program.execute(QStringLiteral("ROLLBACK"));
          })
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    ~HeldElsewhere()
    {
        letGo();
        thread_.join();
    }
    void letGo()
    {
        const std::lock_guard lock(mutex_);
        letGo_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool letGo_ = false;
    std::thread thread_;
};

} // namespace tracelet::testing
