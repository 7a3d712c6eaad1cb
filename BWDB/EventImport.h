#pragma once

#include "BWDB/Ending.h"
#include "platform/db/Recordset.h"

#include <stop_token>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

class EventDatabase;

// Enters exported event definitions into the event database: for each row of
// an exported-events recordset (fields Application, Project, EventName,
// Description, found by name) the application and the project are found or
// added, and the event type of that name in that application and project is
// added, or given the row's description when there is exactly one. All rows go
// in one transaction: a failure leaves the database as it was. Its work grows
// with its rows, not with the names the database already holds.
class EventImport {
public:
    // The kind of the error an import stopped before its end fails with:
    // nothing of it was entered, and the same import may be made again.
    static constexpr const char* kStopped = Ending::kErrorKind;

    explicit EventImport(const EventDatabase& database);

    // Throws InvalidArgument, changing nothing, when a field is missing, and
    // kStopped when `stop` is requested before the rows are committed.
    void importEvents(const db::Recordset& exported, std::stop_token stop = {}) const;
    // The same on `connection`, outside any transaction.
    static void importEvents(const db::Connection& connection, const db::Recordset& exported,
                             std::stop_token stop = {});

    // Why exported events with these fields cannot be imported (the first
    // field they lack), or nothing when they can.
    static QString missingField(const QList<db::Field>& fields);

private:
    const EventDatabase& database_;
};

} // namespace tracelet::bwdb
