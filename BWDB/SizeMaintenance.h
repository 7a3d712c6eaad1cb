#pragma once

#include "platform/db/Recordset.h"

#include <memory>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

class EventDatabase;

// Keeps the event database within its size limit and holds the maintenance
// settings (the one Maintenence row).
class SizeMaintenance {
public:
    explicit SizeMaintenance(const EventDatabase& database);

    // Runs after a commit pass that stored events, on the pass's connection
    // (idle, outside any transaction). When the size limit applies and the file is larger than
    // DBSize megabytes, compacts the database through the backup copy and
    // winds the next event number back to the oldest event, so new events
    // overwrite the oldest ones. Returns whether it compacted. With the limit
    // on, the keys of the hand-overs received and the tokens of the spool
    // rows committed (kept a day, see CommitQueue) are kept within an eighth
    // of it, the oldest dropped first.
    bool maintain(const db::Connection& connection) const;

    // DBSize, DeletionPeriod, Sizevalidity, DPeriodvalidity.
    db::Recordset settings() const;
    // Sets every Maintenence row.
    void setSettings(bool sizeValidity, qint32 dbSize, bool dPeriodValidity, qint32 deletionPeriod) const;

private:
    void windBackToOldest() const;

    const EventDatabase& database_;
};

} // namespace tracelet::bwdb
