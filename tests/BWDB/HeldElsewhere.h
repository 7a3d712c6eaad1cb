#pragma once

#include "platform/db/Connection.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tracelet::testing {

// Another program's hold on the database, on a thread of its own: it has the
// database once constructed and lets go when told (from any thread).
class HeldElsewhere {
public:
    explicit HeldElsewhere(const QString& file)
        : thread_([this, file] {
              db::Connection program(file);
              program.execute(QStringLiteral("BEGIN EXCLUSIVE"));
              std::unique_lock lock(mutex_);
              held_ = true;
              changed_.notify_all();
              changed_.wait(lock, [this] { return letGo_; });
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
