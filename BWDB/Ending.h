#pragma once

#include <atomic>
#include <chrono>
#include <limits>

namespace tracelet::bwdb {

// The end of a log store process. Once it has begun no new work starts, and
// the work under way (a commit pass, a hand-over, a wait for the database)
// stops when the end's time is up. Any thread may ask.
class Ending {
public:
    // The kind of the error of a call the end left undone (an import it
    // stopped, work it did not begin): nothing of it was done, and the next
    // log store serves it when called again.
    static constexpr const char* kErrorKind = "Ending";

    void begin(std::chrono::milliseconds within)
    {
        const auto by = (Clock::now() + within).time_since_epoch().count();
        deadline_ = std::min(deadline_.load(), by);
        begun_ = true;
    }
    bool begun() const { return begun_; }
    bool timeUp() const { return begun_ && Clock::now().time_since_epoch().count() >= deadline_; }

private:
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> begun_ = false;
    std::atomic<Clock::rep> deadline_ = std::numeric_limits<Clock::rep>::max();
};

} // namespace tracelet::bwdb
