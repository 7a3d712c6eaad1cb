/*
 * Deletes events and the rows around them from the event database. Each request runs in one
 * transaction on a fresh connection from EventDatabase::open(). Events and their EventVariables go
 * together, chosen by EventID or by a condition on Events. Removing an application also clears its
 * rows in the per-application tables. The two full wipes reset maximumval in MaxValue to 1.
 */
#include "BWDB/EventDeletion.h"

#include "BWDB/EventDatabase.h"
#include "BWDB/EventTimes.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

#include <optional>

namespace tracelet::bwdb {

namespace {

// The number of the first application of that name, if any.
std::optional<qint64> applicationId(const db::Connection& connection, const QString& name)
{
    // ORDER BY with LIMIT 1 picks the lowest ID when names repeat. An invalid QVariant means no
    // row matched.
    const QVariant id = connection.scalar(
        QStringLiteral("SELECT ApplicationID FROM Application WHERE ApplicationName = ? ORDER BY ApplicationID LIMIT 1"),
        {name});
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

// The events meeting `condition` (on Events, one placeholder) and their variables.
void deleteEventsWhere(const db::Connection& connection, const QString& condition, const QVariant& value)
{
    // Variables go first because their subquery selects through Events; deleting the events first
    // would leave their variables unmatched. The condition is pasted into the SQL text, while the
    // value is bound.
    connection.execute(
        QStringLiteral("DELETE FROM EventVariables WHERE EventID IN (SELECT EventID FROM Events WHERE %1)").arg(condition),
        {value});
    connection.execute(QStringLiteral("DELETE FROM Events WHERE %1").arg(condition), {value});
}

void deleteAllRows(const db::Connection& connection, std::initializer_list<const char*> tables)
{
    for (const char* table : tables)
        connection.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
}

} // namespace

EventDeletion::EventDeletion(const EventDatabase& database)
    : database_(database)
{
}

void EventDeletion::inTransaction(const std::function<void(const db::Connection&)>& work) const
{
    // commit() runs only when work returns without throwing.
    const auto connection = database_.open();
    db::Transaction transaction(*connection);
    work(*connection);
    transaction.commit();
}

void EventDeletion::deleteEvents(const QList<qint32>& eventIds) const
{
    inTransaction([&](const db::Connection& c) {
        // Both statements are prepared once and run per ID. IDs with no rows delete nothing, and
        // an empty list commits an empty transaction.
        db::Statement events(c, QStringLiteral("DELETE FROM Events WHERE EventID = ?"));
        db::Statement variables(c, QStringLiteral("DELETE FROM EventVariables WHERE EventID = ?"));
        for (const qint32 id : eventIds) {
            events.run({id});
            variables.run({id});
        }
    });
}

void EventDeletion::deleteApplicationEvents(const QString& applicationName) const
{
    inTransaction([&](const db::Connection& c) {
        // An unknown application name deletes nothing, and the transaction still commits.
        if (const std::optional<qint64> id = applicationId(c, applicationName))
            deleteEventsWhere(c, QStringLiteral("ApplicationID = ?"), *id);
    });
}

void EventDeletion::deleteApplication(const QString& applicationName) const
{
    inTransaction([&](const db::Connection& c) {
        const std::optional<qint64> id = applicationId(c, applicationName);
        if (!id)
            return;
        // The ID was read beforehand, so removing the Application row first does not affect the
        // deletes by ID that follow.
        c.execute(QStringLiteral("DELETE FROM Application WHERE ApplicationID = ?"), {*id});
        deleteEventsWhere(c, QStringLiteral("ApplicationID = ?"), *id);
        for (const char* table : {"Severity", "EventGroups", "\"Function\"", "EventTypes", "RestoreRequest"})
            c.execute(QStringLiteral("DELETE FROM %1 WHERE ApplicationID = ?").arg(QLatin1String(table)), {*id});
    });
}

void EventDeletion::deleteEventsBefore(const QString& cutDate) const
{
    // A cut date that converts to neither form throws before any connection opens.
    const std::optional<QString> before = eventtimes::fromCutDate(cutDate);
    if (!before)
        throw invalidArgument(QStringLiteral("cutdate '%1' is neither a date like #3/5/2024# nor an ISO-8601 date")
                                  .arg(cutDate));
    inTransaction([&](const db::Connection& c) { deleteEventsWhere(c, QStringLiteral("TimeStamps < ?"), *before); });
}

void EventDeletion::deleteAllEvents() const
{
    inTransaction([](const db::Connection& c) {
        deleteAllRows(c, {"EventVariables", "Events"});
        // Resets the counter in every MaxValue row after all events and variables are gone.
        c.execute(QStringLiteral("UPDATE MaxValue SET maximumval = 1"));
    });
}

void EventDeletion::freeDatabase() const
{
    inTransaction([](const db::Connection& c) {
        // Unlike deleteAllEvents, this also empties the contact, user, project and application
        // tables.
        deleteAllRows(c, {"Events"});
        c.execute(QStringLiteral("UPDATE MaxValue SET maximumval = 1"));
        deleteAllRows(c, {"EventVariables", "Severity", "EventGroups", "Contact", "Application", "EventTypes",
                          "\"Function\"", "RestoreRequest", "\"User\"", "Project"});
    });
}

} // namespace tracelet::bwdb
