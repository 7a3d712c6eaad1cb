/*
 * Reads the older event database through the data source "LogErrorDSN". Each member resolves the
 * source, opens its own read-only connection and runs one SELECT, so nothing here writes to that
 * database. The queries join through WHERE conditions, so a row appears only when every lookup it
 * names is found.
 */
#include "BWDB/OlderSource.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSources.h"

namespace tracelet::bwdb {

std::unique_ptr<db::Connection> OlderSource::open() const
{
    const QString file = db::datasources::require(QString::fromLatin1(kDataSource));
    return std::make_unique<db::Connection>(file, db::Connection::Mode::ReadOnly);
}

db::Recordset OlderSource::events() const
{
    // Each name table must match the event's id and also belong to the event's own application, so
    // an event whose severity row belongs to another application is left out. A time stamp that
    // strftime cannot read gives NULL year, month and day.
    return open()->select(QStringLiteral(R"(
        SELECT Events.EventID AS EventID, Events.IconID AS IconID, Events.TimeStamps AS TimeStamps,
               CAST(strftime('%Y', Events.TimeStamps) AS INTEGER) AS "Year",
               CAST(strftime('%m', Events.TimeStamps) AS INTEGER) AS "Month",
               CAST(strftime('%d', Events.TimeStamps) AS INTEGER) AS "Day",
               Events.ClientMachine AS ClientMachine, Events.ViewFlag AS ViewFlag,
               Application.ApplicationName AS ApplicationName, EventGroups.EventGroupsString AS EventGroupsString,
               "Function".FunctionName AS FunctionName, EventTypes.EventTypesString AS EventTypesString,
               EventTypes.EventTypesDescription AS EventTypesDescription, Severity.SeverityString AS SeverityString
        FROM Events, Application, EventGroups, "Function", EventTypes, Severity
        WHERE Events.ApplicationID = Application.ApplicationID
          AND Events.EventGroupsID = EventGroups.EventGroupsID AND EventGroups.ApplicationID = Application.ApplicationID
          AND Events.EventTypesID = EventTypes.EventTypesID AND EventTypes.ApplicationID = Application.ApplicationID
          AND Events.FunctionID = "Function".FunctionID AND Application.ApplicationID = "Function".ApplicationID
          AND Events.SeverityID = Severity.SeverityID AND Application.ApplicationID = Severity.ApplicationID)"));
}

db::Recordset OlderSource::eventVariables() const
{
    return open()->select(QStringLiteral("SELECT EventID, VariableName, VariableValue FROM EventVariables"));
}

db::Recordset OlderSource::eventTypes() const
{
    // An event type whose application row is missing is left out, as is any type that at least one
    // RestoreRequest row names.
    return open()->select(QStringLiteral(R"(
        SELECT EventTypes.EventTypesID AS EventTypesID, Application.ApplicationName AS ApplicationName,
               EventTypes.EventTypesString AS EventTypesString,
               EventTypes.EventTypesDescription AS EventTypesDescription
        FROM Application, EventTypes
        WHERE EventTypes.EventTypesID NOT IN (SELECT DISTINCT RestoreRequest.EventTypesID FROM RestoreRequest)
          AND Application.ApplicationID = EventTypes.ApplicationID
        ORDER BY EventTypes.EventTypesID)"));
}

} // namespace tracelet::bwdb
