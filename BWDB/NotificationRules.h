#pragma once

#include "platform/db/Recordset.h"

#include <QString>

#include <optional>

namespace tracelet::bwdb {

class EventDatabase;

// Notification rules: rows of Notifications saying "tell this contact by this
// method when this event type of this application is logged". Callers name
// applications, event types (within their application) and contacts; the
// rules store their numbers. At most one rule per application, event type and
// contact, whatever its method. Every member opens a connection of its own.
class NotificationRules {
public:
    explicit NotificationRules(const EventDatabase& database);

    // Adds the rule and returns false, or returns true (a repeat) and writes
    // nothing when the contact already has a rule for that event type. Throws
    // tracelet::Error "InvalidArgument", storing nothing, for an unknown
    // application, event type or contact or a method other than "Pager" or "Email".
    bool add(const QString& application, const QString& eventType, const QString& contact,
             const QString& method) const;
    // RestoreRequestID, ApplicationName, EventTypesString, EventTypesDescription,
    // ContactName, ContactMethod: one row per rule whose names all exist.
    db::Recordset list() const;
    // Both optional names absent: every rule of the contact; both present: the
    // one rule of that event type of that application; one alone is a type mismatch.
    void remove(const QString& contact, const std::optional<QString>& eventType,
                const std::optional<QString>& application) const;
    // Gives the rule of the original contact the new contact, keeping its
    // method; returns true (a repeat) and changes nothing when the new contact
    // already has a rule for that event type. Throws "InvalidArgument" for an
    // unknown new contact.
    bool move(const QString& application, const QString& eventType, const QString& originalContact,
              const QString& newContact) const;

    // The older rule table, with the contacts' names.
    db::Recordset restoreRequests() const;
    // RestoreRequestID, ContactName, ContactMethod, ContactInfo of one rule;
    // throws "InvalidArgument" when the number is not a number.
    db::Recordset restoreRequestsName(const QString& restoreRequestId) const;

private:
    const EventDatabase& database_;
};

} // namespace tracelet::bwdb
