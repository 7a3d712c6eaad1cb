#pragma once

#include "platform/db/Recordset.h"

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
// in one transaction: a failure leaves the database as it was.
class EventImport {
public:
    explicit EventImport(const EventDatabase& database);

    // Throws InvalidArgument, changing nothing, when a field is missing.
    void importEvents(const db::Recordset& exported) const;

    // Why exported events with these fields cannot be imported (the first
    // field they lack), or nothing when they can.
    static QString missingField(const QList<db::Field>& fields);

private:
    const EventDatabase& database_;
};

} // namespace tracelet::bwdb
