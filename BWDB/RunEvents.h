#pragma once

#include <QString>
#include <QtGlobal>

#include <map>

namespace tracelet::bwdb {

class EventDatabase;

// The event numbers the commit passes of this process wrote, as ranges of
// numbers that follow one another (a run's numbers mostly do). The events
// holding these numbers now were all committed since the process started:
// nothing else writes events, and a number is written anew only by a commit.
class RunEvents {
public:
    void add(qint32 number);
    bool empty() const { return ranges_.empty(); }
    // First and last number of each range, in number order.
    const std::map<qint32, qint32>& ranges() const { return ranges_; }
    // The number written last; 0 before any.
    qint32 last() const { return last_; }

private:
    std::map<qint32, qint32> ranges_;
    qint32 last_ = 0;
};

// What carryOver() brought into the fresh database.
struct CarriedOver {
    qsizetype events = 0;
    bool complete = true; // false when some of the damaged file could not be read
};

// Copies the events of `run` that can still be read in the damaged file at
// `damagedPath` (never written) into `fresh`, a database just created: each
// with its number, time stamp, notified state, variables and the name rows
// it refers to (under the same ids). An event whose rows cannot all be read
// is left behind. The next event number becomes the damaged file's, or the
// one after the run's last. Throws when `fresh` cannot be written; it then
// holds none of them.
CarriedOver carryOver(const QString& damagedPath, const EventDatabase& fresh, const RunEvents& run);

} // namespace tracelet::bwdb
