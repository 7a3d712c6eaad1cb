#pragma once

#include "BWDB/NameRows.h"
#include "BWDB/CommitQueue.h"

#include "platform/db/Statement.h"

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

class DebugCaptions;
class RunEvents;

// The commit pass over the queue: for each event, in queue order, the Ensure
// steps, the next event number (replacing an old event of that number), the
// Events row and one EventVariables row per name/value element from 1 on.
// One object serves pass after pass on one connection, its statements
// prepared once and the name ids it found remembered.
class CommitPass {
public:
    // An event the database refuses in this many passes is set aside.
    static constexpr int kPassesBeforeRefusal = 3;
    // A pass ends at the first hand-over it comes to after this many events,
    // so that hand-overs and other work get their turns in between; the next
    // pass follows at once.
    static constexpr qsizetype kEventsPerPass = 25000;

    struct Result {
        int committed = 0;
        bool more = false; // it ended at kEventsPerPass with events still queued
    };

    // The numbers of the events each pass commits are added to `committed`.
    CommitPass(const db::Connection& connection, DebugCaptions& captions, const std::atomic<bool>& debug,
               RunEvents& committed);

    // What a pass checks of its file: `begun` once its transaction holds
    // the file, `beforeCommit` just before it commits; either may throw to
    // have nothing of the pass committed.
    struct FileCheck {
        std::function<void()> begun;
        std::function<void()> beforeCommit;
    };

    // Writes the queued events in one transaction, each inside a savepoint,
    // and removes from the front of `queue` exactly those the transaction
    // committed or set aside. An event the database refuses stops the pass; it
    // and the events behind it stay queued, until its kPassesBeforeRefusal-th
    // refusal moves it to the RefusedEvents table with the reason and the pass
    // goes on; a failure of the database or its surroundings (read-only,
    // full, I/O, held) is no refusal of the event: the pass fails. `stop`,
    // asked before each event, ends the pass early with what it wrote.
    // Throws when the transaction itself fails (nothing then leaves the
    // queue, and the object should not be used again).
    Result run(CommitQueue& queue, const std::function<bool()>& stop = {}, const FileCheck& check = {});

private:
    void write(const EventRecord& event, qint32 number, bool numberMayBeTaken);
    NameIds ensureNames(const EventRecord& event);
    void insertEvent(const EventRecord& event, qint32 number, const NameIds& ids, bool numberMayBeTaken);
    void insertVariables(const EventRecord& event, qint32 number);
    db::Statement& insertVariables(int rows);
    void setAside(const EventRecord& event, const QString& reason);
    // The highest event number stored in Events or EventVariables.
    qint64 highestStoredNumber() const;
    void showTimings(qsizetype stillQueued);
    void mark(int label);

    const db::Connection& connection_;
    DebugCaptions& captions_;
    const std::atomic<bool>& debug_;
    RunEvents& committed_;
    NameRows names_;
    db::Statement savepoint_, release_, rollbackTo_;
    db::Statement deleteEvent_, deleteVariables_, insertEvent_, refuse_;
    // The insert of n variable rows at index n - 1, prepared when first needed.
    std::vector<std::unique_ptr<db::Statement>> insertVariables_;
    QElapsedTimer eventClock_;
    int eventsRemoved_ = 0;
};

} // namespace tracelet::bwdb
