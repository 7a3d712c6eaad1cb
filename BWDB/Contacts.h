#pragma once

#include "platform/db/Recordset.h"

#include <QString>

namespace tracelet::bwdb {

class EventDatabase;

// The people the log store notifies: rows of Contact in the event database,
// found by name (compared without regard to case). Every member opens a
// connection of its own; refusals are the Boolean results.
class Contacts {
public:
    explicit Contacts(const EventDatabase& database);

    // ContactID, ContactName, ContactPager, ContactEmail by name, descending.
    db::Recordset list() const;
    // Adds the contact, or updates the one contact of that name; false (and
    // nothing written) when two or more rows already carry the name.
    bool addOrUpdate(const QString& name, const QString& email, const QString& pager, const QString& pagerAccess) const;
    // Deletes every row of the name; false (nothing deleted) while a rule names such a contact.
    bool remove(const QString& name) const;
    // Removes every rule of the named contact, and the contact only when its
    // older method column says "Email".
    void removeWithRules(const QString& name) const;
    // Renames and readdresses every row named `oldName`; false, changing
    // nothing, when no row has that name or another contact already has `newName`.
    bool modify(const QString& oldName, const QString& newName, const QString& newEmail, const QString& newPager,
                const QString& newPagerAccess) const;

private:
    const EventDatabase& database_;
};

} // namespace tracelet::bwdb
