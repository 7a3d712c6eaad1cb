/*
 * Reads and writes the Contact table, and its links in Notifications, through a new connection
 * opened from the EventDatabase in each method. Contacts are matched by ContactName, and the pager
 * access value is stored in ContactPager2.
 */
#include "BWDB/Contacts.h"

#include "BWDB/EventDatabase.h"
#include "platform/db/Connection.h"

namespace tracelet::bwdb {

namespace {

// This returns rows of the named contact that some Notifications row points to; an empty result
// means no rule uses that contact.
const QString kRulesOfContact = QStringLiteral(
    "SELECT Contact.ContactID FROM Contact, Notifications "
    "WHERE Contact.ContactName = ? AND Contact.ContactID = Notifications.ContactID");

} // namespace

Contacts::Contacts(const EventDatabase& database)
    : database_(database)
{
}

db::Recordset Contacts::list() const
{
    return database_.open()->select(QStringLiteral(
        "SELECT ContactID, ContactName, ContactPager, ContactEmail FROM Contact ORDER BY ContactName DESC"));
}

bool Contacts::addOrUpdate(const QString& name, const QString& email, const QString& pager,
                           const QString& pagerAccess) const
{
    const auto c = database_.open();
    // The count picks the path: 0 inserts, 1 updates, and 2 or more refuses, because an update by
    // name would change all of them.
    const qint64 rows = c->scalar(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE ContactName = ?"), {name}).toLongLong();
    if (rows == 0)
        c->execute(QStringLiteral("INSERT INTO Contact (ContactName, ContactPager2, ContactPager, ContactEmail) "
                                  "VALUES (?, ?, ?, ?)"),
                   {name, pagerAccess, pager, email});
    else if (rows == 1)
        c->execute(QStringLiteral("UPDATE Contact SET ContactPager2 = ?, ContactPager = ?, ContactEmail = ? "
                                  "WHERE ContactName = ?"),
                   {pagerAccess, pager, email, name});
    else
        return false;
    return true;
}

bool Contacts::remove(const QString& name) const
{
    const auto c = database_.open();
    // The check and the delete run one after the other on the same connection without a
    // transaction around them.
    if (!c->select(kRulesOfContact, {name}).isEmpty())
        return false;
    c->execute(QStringLiteral("DELETE FROM Contact WHERE ContactName = ?"), {name});
    return true;
}

void Contacts::removeWithRules(const QString& name) const
{
    const auto c = database_.open();
    const db::Recordset rules = c->select(kRulesOfContact, {name});
    // One pass runs per linked rule: it deletes the contact's Email rows, then the Notifications
    // rows with that rule's ContactID. With no rules, nothing at all is deleted.
    for (const QVariantList& rule : rules.rows()) {
        c->execute(QStringLiteral("DELETE FROM Contact WHERE ContactName = ? AND ContactMethod = 'Email'"), {name});
        c->execute(QStringLiteral("DELETE FROM Notifications WHERE ContactID = ?"), {rule.at(0)});
    }
}

bool Contacts::modify(const QString& oldName, const QString& newName, const QString& newEmail, const QString& newPager,
                      const QString& newPagerAccess) const
{
    const auto c = database_.open();
    if (c->scalar(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE ContactName = ?"), {oldName}).toLongLong() == 0)
        return false;
    // Two contacts of one name could no longer be told apart.
    if (c->scalar(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE ContactName = ? AND ContactName <> ?"),
                  {newName, oldName}).toLongLong() > 0)
        return false;
    // This is also reached when newName equals oldName, because the check above leaves out rows
    // still named oldName; in that case only pager, access and email change.
    c->execute(QStringLiteral("UPDATE Contact SET ContactPager = ?, ContactPager2 = ?, ContactName = ?, "
                              "ContactEmail = ? WHERE ContactName = ?"),
               {newPager, newPagerAccess, newName, newEmail, oldName});
    return true;
}

} // namespace tracelet::bwdb
