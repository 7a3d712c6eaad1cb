#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

class EventDatabase;

// Removes logged events, and with them their variables, from the event
// database. Each member runs in one transaction: it either does all its work
// or, failing, leaves the database as it was. None touches the spool of
// events handed over and not yet committed (CommitQueue).
class EventDeletion {
public:
    explicit EventDeletion(const EventDatabase& database);

    // The events of these numbers; numbers without an event are skipped.
    void deleteEvents(const QList<qint32>& eventIds) const;
    // The events of the application; an unknown application deletes nothing.
    void deleteApplicationEvents(const QString& applicationName) const;
    // The same, and the application row with its categories, event types,
    // procedures, severities and RestoreRequest rows; projects, users and
    // notification rules stay.
    void deleteApplication(const QString& applicationName) const;
    // The events stamped before `cutDate` ("#m/d/yyyy#" or ISO-8601, see
    // eventtimes::fromCutDate); throws InvalidArgument, deleting nothing, for
    // any other text.
    void deleteEventsBefore(const QString& cutDate) const;
    // Every event; the next event number becomes 1.
    void deleteAllEvents() const;
    // Every event and every name, contact and RestoreRequest row; the next
    // event number becomes 1. Notification rules and maintenance settings stay.
    void freeDatabase() const;

private:
    // Runs `work` on a connection of its own inside one transaction.
    void inTransaction(const std::function<void(const db::Connection&)>& work) const;

    const EventDatabase& database_;
};

} // namespace tracelet::bwdb
