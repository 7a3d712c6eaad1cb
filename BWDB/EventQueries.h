#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QString>

#include <optional>

namespace tracelet::bwdb {

class EventDatabase;

// The read-only questions the tool window, the editor and the viewer ask of
// the event database, through the connection the queries share, answering
// with a recordset whose fields carry the names and order the clients read.
class EventQueries {
public:
    explicit EventQueries(const EventDatabase& database);

    // The joined event rows, oldest first (ties by event number). Without a
    // project: the viewer's field order; with one: the tool window's, and only
    // that project's events. `filterDate` (ISO-8601) keeps the events strictly
    // later than it; `numberOfRecords` keeps the newest that many. Throws
    // InvalidArgument for a negative count or a date that is not ISO-8601.
    db::Recordset chooseEvents(const std::optional<QString>& projectName,
                               const std::optional<qint32>& numberOfRecords,
                               const std::optional<QString>& filterDate) const;
    // The query chooseEvents runs, for reading its answer in pages.
    db::Query chooseEventsQuery(const std::optional<QString>& projectName,
                                const std::optional<qint32>& numberOfRecords,
                                const std::optional<QString>& filterDate) const;

    // VariableName, VariableValue of one event, in the order they were stored.
    db::Recordset variablesForEvent(qint32 eventId) const;

    // TimeStamps, ClientMachine, ApplicationName, EventTypesString,
    // SeverityString, UserName of every event whose names belong to its application.
    db::Recordset graphs() const;
    db::Query graphsQuery() const;
    // The older joined form, which also asks for the project's application.
    db::Recordset eventsForGraphs() const;
    db::Query eventsForGraphsQuery() const;

    // Name lists.
    db::Recordset eventGroups() const;        // EventGroupsString, distinct
    db::Recordset clientMachines() const;     // ClientMachine, distinct
    db::Recordset applicationNames() const;   // ApplicationName, distinct
    db::Recordset eventNamesForApplication(const QString& applicationName) const; // EventTypesString, one per row
    db::Recordset users() const;              // UserName, UserNameId
    db::Recordset eventNames() const;         // EventTypesString, distinct
    // EventTypesID, one per project of the application that has the event name.
    db::Recordset eventTypeIds(const QString& eventTypesString, const QString& applicationName) const;

private:
    db::Recordset select(const QString& sql, const QVariantList& values = {}) const;

    const EventDatabase& database_;
};

} // namespace tracelet::bwdb
