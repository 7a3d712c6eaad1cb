/*
 * Builds the SQL for the event database's read-only questions and runs it on the database's reader
 * connection. The event queries are put together from a field list, one table list and a join
 * condition whose owner table is chosen per query. Each *Query method returns the statement with
 * its bound values in placeholder order, and the matching method without that suffix runs it.
 */
#include "BWDB/EventQueries.h"

#include "BWDB/EventDatabase.h"
#include "BWDB/EventTimes.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"

namespace tracelet::bwdb {

namespace {

// The viewer's order of the event fields.
const char* const kAllEventsFields =
    R"(Events.EventID AS EventID, Events.IconID AS IconID, Events.TimeStamps AS TimeStamps,
       Events.ClientMachine AS ClientMachine, Events.ViewFlag AS ViewFlag,
       Application.ApplicationName AS ApplicationName, EventGroups.EventGroupsString AS EventGroupsString,
       "Function".FunctionName AS FunctionName, EventTypes.EventTypesString AS EventTypesString,
       EventTypes.EventTypesDescription AS EventTypesDescription, Severity.SeverityString AS SeverityString,
       Project.ProjectName AS ProjectName, "User".UserName AS UserName, Events.Notified AS Notified)";

// The tool window's order of the same fields.
const char* const kProjectEventsFields =
    R"(Events.EventID AS EventID, Events.ViewFlag AS ViewFlag, Severity.SeverityString AS SeverityString,
       Events.TimeStamps AS TimeStamps, Application.ApplicationName AS ApplicationName, Events.IconID AS IconID,
       EventGroups.EventGroupsString AS EventGroupsString, EventTypes.EventTypesString AS EventTypesString,
       Project.ProjectName AS ProjectName, "Function".FunctionName AS FunctionName,
       EventTypes.EventTypesDescription AS EventTypesDescription, "User".UserName AS UserName,
       Events.ClientMachine AS ClientMachine, Events.Notified AS Notified)";

// A cross join of all eight tables; the WHERE clause from joinedNames is what cuts it down to one
// row per shown event.
const char* const kEventTables =
    R"( FROM Events, Application, EventGroups, "Function", EventTypes, Severity, Project, "User" )";

// An event shows only when all its name rows exist, and its category, type,
// procedure and severity belong to its `owner`: its project for the event
// lists, its application for the reports.
QString joinedNames(QLatin1String owner)
{
    // Each %1 becomes the owner. With "Project", for example, the lines read EventGroups.ProjectID
    // = Project.ProjectID and so on. These are inner-join conditions, so an event that lacks a
    // name row, or whose category, type, procedure or severity belongs to another owner, is
    // dropped rather than shown with blanks.
    return QStringLiteral(R"(WHERE Events.ProjectID = Project.ProjectID
         AND Events.ApplicationID = Application.ApplicationID AND "User".UserNameID = Events.UserNameID
         AND Events.EventGroupsID = EventGroups.EventGroupsID AND EventGroups.%1ID = %1.%1ID
         AND Events.EventTypesID = EventTypes.EventTypesID AND EventTypes.%1ID = %1.%1ID
         AND Events.FunctionID = "Function".FunctionID AND "Function".%1ID = %1.%1ID
         AND Events.SeverityID = Severity.SeverityID AND Severity.%1ID = %1.%1ID)")
        .arg(owner);
}

// Each name serves both as the owner table and as the prefix of its id column, so it must match
// the schema's table name exactly.
const QLatin1String kByProject("Project");
const QLatin1String kByApplication("Application");

QString sql(const char* fields, QLatin1String owner)
{
    // The statement ends inside the WHERE clause, so callers may append further " AND ..."
    // conditions before any ORDER BY.
    return QStringLiteral("SELECT ") + QLatin1String(fields) + QLatin1String(kEventTables) + joinedNames(owner);
}

} // namespace

EventQueries::EventQueries(const EventDatabase& database)
    : database_(database)
{
}

db::Recordset EventQueries::select(const QString& statement, const QVariantList& values) const
{
    // Every question goes through the database's reader connection and returns that call's
    // recordset unchanged.
    return database_.reader().select(statement, values);
}

db::Recordset EventQueries::chooseEvents(const std::optional<QString>& projectName,
                                         const std::optional<qint32>& numberOfRecords,
                                         const std::optional<QString>& filterDate) const
{
    const db::Query query = chooseEventsQuery(projectName, numberOfRecords, filterDate);
    return select(query.sql, query.values);
}

db::Query EventQueries::chooseEventsQuery(const std::optional<QString>& projectName,
                                          const std::optional<qint32>& numberOfRecords,
                                          const std::optional<QString>& filterDate) const
{
    // The count is checked before any database work, so a bad count never starts a query.
    if (numberOfRecords && *numberOfRecords < 0)
        throw invalidArgument(QStringLiteral("NumberOfRecords must not be negative (got %1)").arg(*numberOfRecords));

    const db::Connection& connection = database_.reader();
    // Only the field order depends on the project. The owner is always Project, so both lists
    // demand that the names belong to the event's project.
    QString statement = sql(projectName ? kProjectEventsFields : kAllEventsFields, kByProject);
    QVariantList values;
    if (projectName) {
        // With the one project of that name given by number, the database walks
        // its events in time order and stops at the count; by name it would
        // sort them all first.
        const db::Recordset projects = connection.select(
            QStringLiteral("SELECT ProjectID FROM Project WHERE ProjectName = ? LIMIT 2"), {*projectName});
        // LIMIT 2 is enough to tell one project from several. With none of that name, the name
        // filter matches nothing. With several, it keeps the events of all of them. ProjectName is
        // NOCASE, so case is ignored here.
        if (projects.recordCount() == 1) {
            statement += QStringLiteral(" AND Events.ProjectID = ?");
            values.append(projects.value(0, 0));
        } else {
            statement += QStringLiteral(" AND Project.ProjectName = ?");
            values.append(*projectName);
        }
    }
    if (filterDate) {
        // The date is converted by eventtimes::fromIso into the form stored in TimeStamps before
        // it is compared. Text that does not convert throws before any query runs.
        const std::optional<QString> after = eventtimes::fromIso(*filterDate);
        if (!after)
            throw invalidArgument(QStringLiteral("FilterDate '%1' is not an ISO-8601 date and time").arg(*filterDate));
        // The comparison is strict: an event stamped exactly at the filter date is left out.
        statement += QStringLiteral(" AND Events.TimeStamps > ?");
        values.append(*after);
    }
    // With no count, the whole set comes back ascending. EventID breaks ties between equal
    // timestamps, so the order is always the same.
    if (!numberOfRecords)
        return {statement + QStringLiteral(" ORDER BY Events.TimeStamps, Events.EventID"), values};

    // The newest rows, picked by the database, then shown oldest first with
    // the same tie-break.
    statement = QStringLiteral("SELECT * FROM (%1 ORDER BY Events.TimeStamps DESC, Events.EventID DESC LIMIT ?) "
                               "ORDER BY TimeStamps, EventID")
                    .arg(statement);
    // The limit is bound last, matching the placeholder order: project, date, count. For example,
    // with five events t1 to t5 and a count of 3, the inner query picks t5, t4, t3, and the outer
    // one returns t3, t4, t5. The outer ORDER BY uses the AS aliases because it sees only the
    // inner query's columns. A count of 0 gives no rows.
    values.append(*numberOfRecords);
    return {statement, values};
}

db::Recordset EventQueries::variablesForEvent(qint32 eventId) const
{
    return select(QStringLiteral("SELECT VariableName, VariableValue FROM EventVariables WHERE EventID = ? "
                                 "ORDER BY rowid"),
                  {eventId});
}

db::Recordset EventQueries::graphs() const
{
    const db::Query query = graphsQuery();
    return select(query.sql, query.values);
}

db::Query EventQueries::graphsQuery() const
{
    // The owner is Application: names must belong to the event's application, and the project only
    // has to exist.
    return {sql(R"(Events.TimeStamps AS TimeStamps, Events.ClientMachine AS ClientMachine,
                         Application.ApplicationName AS ApplicationName, EventTypes.EventTypesString AS EventTypesString,
                         Severity.SeverityString AS SeverityString, "User".UserName AS UserName)",
                kByApplication), {}};
}

db::Recordset EventQueries::eventsForGraphs() const
{
    const db::Query query = eventsForGraphsQuery();
    return select(query.sql, query.values);
}

db::Query EventQueries::eventsForGraphsQuery() const
{
    // Adds one condition on top of the graphs join: the event's project must itself belong to that
    // application.
    return {sql(R"(Events.ViewFlag AS ViewFlag, Severity.SeverityString AS SeverityString,
                   Events.IconID AS IconID, Events.EventID AS EventID, Events.TimeStamps AS TimeStamps,
                   Application.ApplicationName AS ApplicationName, Project.ProjectName AS ProjectName,
                   EventTypes.EventTypesString AS EventTypesString, EventGroups.EventGroupsString AS EventGroupsString,
                   "Function".FunctionName AS FunctionName, EventTypes.EventTypesDescription AS EventTypesDescription,
                   "User".UserName AS UserName, Events.ClientMachine AS ClientMachine)",
                kByApplication)
                + QStringLiteral(" AND Project.ApplicationID = Application.ApplicationID"),
            {}};
}

db::Recordset EventQueries::eventGroups() const
{
    // Only the first of each case-insensitive run of equal names is kept, because the column is
    // NOCASE.
    return select(QStringLiteral("SELECT DISTINCT EventGroupsString FROM EventGroups"));
}

db::Recordset EventQueries::clientMachines() const
{
    return select(QStringLiteral("SELECT DISTINCT ClientMachine FROM Events"));
}

db::Recordset EventQueries::applicationNames() const
{
    return select(QStringLiteral("SELECT DISTINCT ApplicationName FROM Application"));
}

db::Recordset EventQueries::eventNamesForApplication(const QString& applicationName) const
{
    // Not distinct: the application's event types give one row each, so a name defined under
    // several projects repeats.
    return select(QStringLiteral("SELECT EventTypes.EventTypesString AS EventTypesString FROM Application, EventTypes "
                                 "WHERE Application.ApplicationName = ? "
                                 "AND EventTypes.ApplicationID = Application.ApplicationID"),
                  {applicationName});
}

db::Recordset EventQueries::users() const
{
    // Every user row, including several rows with the same name.
    return select(QStringLiteral(R"(SELECT UserName, UserNameID AS UserNameId FROM "User")"));
}

db::Recordset EventQueries::eventNames() const
{
    return select(QStringLiteral("SELECT DISTINCT EventTypesString FROM EventTypes"));
}

db::Recordset EventQueries::eventTypeIds(const QString& eventTypesString, const QString& applicationName) const
{
    // The application name is matched without regard to case. Each event type of that name in that
    // application gives one row.
    return select(QStringLiteral("SELECT EventTypes.EventTypesID AS EventTypesID FROM EventTypes, Application "
                                 "WHERE EventTypes.EventTypesString = ? "
                                 "AND EventTypes.ApplicationID = Application.ApplicationID "
                                 "AND Application.ApplicationName = ?"),
                  {eventTypesString, applicationName});
}

} // namespace tracelet::bwdb
