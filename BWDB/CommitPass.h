#pragma once

#include "BWDB/NameRows.h"
#include "BWDB/CommitQueue.h"

#include "platform/db/Statement.h"

#include <QElapsedTimer>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

class DebugCaptions;

// One commit pass over the queue: for each event, in queue order, the Ensure
// steps, the next event number (replacing an old event of that number), the
// Events row and one EventVariables row per name/value element from 1 on.
class CommitPass {
public:
    CommitPass(const db::Connection& connection, DebugCaptions& captions, bool debug);

    // Writes the queued events in one transaction, each inside a savepoint,
    // and removes from the front of `queue` exactly those the transaction
    // committed. An event the database refuses stops the pass; it and the
    // events behind it stay queued. Returns how many were committed; throws
    // when the transaction itself fails (nothing then leaves the queue).
    int run(CommitQueue& queue);

private:
    void write(const EventRecord& event, qint32 number);
    NameIds ensureNames(const EventRecord& event);
    void insertEvent(const EventRecord& event, qint32 number, const NameIds& ids);
    void insertVariables(const EventRecord& event, qint32 number);
    void showTimings(qsizetype stillQueued);
    void mark(int label);

    const db::Connection& connection_;
    DebugCaptions& captions_;
    bool debug_;
    NameRows names_;
    db::Statement savepoint_, release_, rollbackTo_;
    db::Statement deleteEvent_, deleteVariables_, insertEvent_, insertVariable_;
    QElapsedTimer eventClock_;
    int eventsRemoved_ = 0;
};

} // namespace tracelet::bwdb
