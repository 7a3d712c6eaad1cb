/*
 * Turns the names callers give into row ids with single-value lookups, then reads, inserts,
 * deletes or updates Notifications rows. Each member opens its own connection and runs its
 * statements one after another on it. A repeated name resolves to its lowest id. known() throws
 * InvalidArgument for an id of 0, but remove and most lookups in move keep 0 as is.
 */
#include "BWDB/NotificationRules.h"

#include "BWDB/EventDatabase.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"

namespace tracelet::bwdb {

namespace {

// A name that is not found gives 0.
qint64 lookup(const db::Connection& c, const QString& sql, const QVariantList& values)
{
    return c.scalar(sql, values).toLongLong();
}

qint64 applicationId(const db::Connection& c, const QString& name)
{
    // With two applications of one name, the lower ApplicationID is used.
    return lookup(c, QStringLiteral("SELECT ApplicationID FROM Application WHERE ApplicationName = ? "
                                    "ORDER BY ApplicationID LIMIT 1"), {name});
}

qint64 eventTypeId(const db::Connection& c, const QString& name, qint64 applicationId)
{
    // Scoped to the application: the same type name under another application is another row, and
    // an applicationId of 0 matches only types stored under 0.
    return lookup(c, QStringLiteral("SELECT EventTypesID FROM EventTypes WHERE EventTypesString = ? "
                                    "AND ApplicationID = ? ORDER BY EventTypesID LIMIT 1"), {name, applicationId});
}

qint64 contactId(const db::Connection& c, const QString& name)
{
    return lookup(c, QStringLiteral("SELECT ContactID FROM Contact WHERE ContactName = ? ORDER BY ContactID LIMIT 1"),
                  {name});
}

bool ruleExists(const db::Connection& c, qint64 application, qint64 eventType, qint64 contact)
{
    // ContactMethod is not compared, so a rule for the same contact with the other method counts
    // as present.
    return lookup(c, QStringLiteral("SELECT COUNT(*) FROM Notifications WHERE ApplicationID = ? "
                                    "AND EventTypesID = ? AND ContactID = ?"), {application, eventType, contact}) > 0;
}

// For example known(0, "contact", "ops") throws "unknown contact: 'ops'", while any nonzero id
// passes through.
qint64 known(qint64 id, const QString& what, const QString& name)
{
    if (id == 0)
        throw invalidArgument(QStringLiteral("unknown %1: '%2'").arg(what, name));
    return id;
}

} // namespace

NotificationRules::NotificationRules(const EventDatabase& database)
    : database_(database)
{
}

bool NotificationRules::add(const QString& application, const QString& eventType, const QString& contact,
                            const QString& method) const
{
    // The send pass knows these two methods only, with this spelling.
    if (method != u"Pager" && method != u"Email")
        throw invalidArgument(QStringLiteral("the notification method must be \"Pager\" or \"Email\", not '%1'").arg(method));
    // The method is checked before a connection opens. Names are then checked as application,
    // event type, contact, so the first unknown one is reported; the type lookup needs the
    // application's id.
    const auto c = database_.open();
    const qint64 app = known(applicationId(*c, application), QStringLiteral("application"), application);
    const qint64 type = known(eventTypeId(*c, eventType, app), QStringLiteral("event type"), eventType);
    const qint64 person = known(contactId(*c, contact), QStringLiteral("contact"), contact);
    // A repeat keeps the stored method even when `method` differs.
    if (ruleExists(*c, app, type, person))
        return true;
    c->execute(QStringLiteral("INSERT INTO Notifications (ApplicationID, EventTypesID, ContactID, ContactMethod) "
                              "VALUES (?, ?, ?, ?)"),
               {app, type, person, method});
    return false;
}

db::Recordset NotificationRules::list() const
{
    // The joins sit in WHERE, so a rule whose application, event type or contact row is gone is
    // left out.
    return database_.open()->select(QStringLiteral(
        "SELECT Notifications.RestoreRequestID, Application.ApplicationName, EventTypes.EventTypesString, "
        "EventTypes.EventTypesDescription, Contact.ContactName, Notifications.ContactMethod "
        "FROM Notifications, Application, EventTypes, Contact "
        "WHERE Application.ApplicationID = Notifications.ApplicationID "
        "AND EventTypes.EventTypesID = Notifications.EventTypesID AND Contact.ContactID = Notifications.ContactID"));
}

void NotificationRules::remove(const QString& contact, const std::optional<QString>& eventType,
                               const std::optional<QString>& application) const
{
    // Checked before connecting, so a mismatch touches nothing.
    if (eventType.has_value() != application.has_value())
        throw Error(QStringLiteral("TypeMismatch"), QStringLiteral("Type mismatch"));
    const auto c = database_.open();
    qint64 type = 0, app = 0;
    if (eventType) {
        const db::Recordset ids = c->select(
            QStringLiteral("SELECT EventTypesID, Application.ApplicationID FROM EventTypes, Application "
                           "WHERE EventTypesString = ? AND Application.ApplicationName = ? "
                           "AND EventTypes.ApplicationID = Application.ApplicationID LIMIT 1"),
            {*eventType, *application});
        // When no type of that name belongs to that application, type and app stay 0 and the
        // delete matches only rows with those ids.
        if (!ids.isEmpty()) {
            type = ids.value(0, 0).toLongLong();
            app = ids.value(0, 1).toLongLong();
        }
    }
    // An unknown contact gives 0 here without an error, unlike add.
    const qint64 person = contactId(*c, contact);
    // Without a type, every rule of the contact goes, across all applications and methods.
    if (!eventType)
        c->execute(QStringLiteral("DELETE FROM Notifications WHERE ContactID = ?"), {person});
    else
        c->execute(QStringLiteral("DELETE FROM Notifications WHERE EventTypesID = ? AND ContactID = ? "
                                  "AND ApplicationID = ?"), {type, person, app});
}

bool NotificationRules::move(const QString& application, const QString& eventType, const QString& originalContact,
                             const QString& newContact) const
{
    const auto c = database_.open();
    // Only the new contact goes through known(). An unknown application, type or original contact
    // gives 0, so the UPDATE changes no row, yet false is returned.
    const qint64 app = applicationId(*c, application);
    const qint64 type = eventTypeId(*c, eventType, app);
    const qint64 from = contactId(*c, originalContact);
    // A rule given to contact 0 would vanish from every list.
    const qint64 to = known(contactId(*c, newContact), QStringLiteral("contact"), newContact);
    // When the new contact already has a rule, the original contact's rule stays in place.
    if (ruleExists(*c, app, type, to))
        return true;
    c->execute(QStringLiteral("UPDATE Notifications SET ContactID = ? WHERE ApplicationID = ? AND EventTypesID = ? "
                              "AND ContactID = ?"), {to, app, type, from});
    return false;
}

db::Recordset NotificationRules::restoreRequests() const
{
    // ContactMethod comes from the Contact row here, not from a rule.
    return database_.open()->select(QStringLiteral(
        "SELECT RestoreRequestID, ApplicationName, EventTypesString, EventTypesDescription, ContactName, "
        "Contact.ContactMethod AS ContactMethod FROM RestoreRequest, Application, EventTypes, Contact "
        "WHERE RestoreRequest.ApplicationID = Application.ApplicationID "
        "AND RestoreRequest.EventTypesID = EventTypes.EventTypesID AND RestoreRequest.ContactID = Contact.ContactID"));
}

db::Recordset NotificationRules::restoreRequestsName(const QString& restoreRequestId) const
{
    bool ok = false;
    // Surrounding spaces are trimmed first, so " 12 " reads as 12, while "12a" fails.
    const qint64 id = restoreRequestId.trimmed().toLongLong(&ok);
    if (!ok)
        throw invalidArgument(QStringLiteral("RestoreRequestID must be a number, not '%1'").arg(restoreRequestId));
    // The method here comes from the rule, beside its contact's ContactInfo.
    return database_.open()->select(QStringLiteral(
        "SELECT RestoreRequestID, ContactName, Notifications.ContactMethod AS ContactMethod, ContactInfo "
        "FROM Notifications, Contact WHERE Notifications.RestoreRequestID = ? "
        "AND Notifications.ContactID = Contact.ContactID"), {id});
}

} // namespace tracelet::bwdb
