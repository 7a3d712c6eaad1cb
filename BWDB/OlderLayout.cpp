/*
 * Runs the older layout's contact and rule statements against the database named by the data
 * source "LogErrorDSN". Each member calls open() for a connection of its own, so every call
 * resolves the source and checks its file again, and no two calls share a transaction. addContact
 * creates a contact's placeholder rows, and addPagerContact later turns the pager one into a pager
 * row.
 */
#include "BWDB/OlderLayout.h"

#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSources.h"

#include <QFileInfo>

namespace tracelet::bwdb {

// The older database is not ours to create: a configured source whose file is
// missing is an error, not a new empty file. Its text compares without regard
// to case, as the original engine did, whatever the file's own collation.
std::unique_ptr<db::Connection> OlderLayout::open()
{
    const QString source = QString::fromLatin1(kDataSource);
    const QString file = db::datasources::require(source);
    // A path that names a directory fails here too, since only a regular file passes this check.
    if (!QFileInfo(file).isFile())
        throw Error(QStringLiteral("DataSourceNotFound"),
                    QStringLiteral("data source '%1' names a missing database file: '%2'").arg(source, file));
    return std::make_unique<db::Connection>(file);
}

bool OlderLayout::addContact(const QString& name) const
{
    const auto c = open();
    // The count spans every method and ignores case, so adding "ann" when "Ann" has any row
    // returns false without writing.
    if (c->scalar(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE ContactName = ? COLLATE NOCASE"), {name}).toLongLong() > 0)
        return false;
    const QString insert = QStringLiteral("INSERT INTO Contact (ContactName, ContactMethod, ContactInfo) VALUES (?, ?, '')");
    c->execute(insert, {name, QStringLiteral("EmailInvalid")});
    c->execute(insert, {name, QStringLiteral("PagerInValid")});
    return true;
}

void OlderLayout::addPagerContact(const QString& name, const QString& pagerNumber) const
{
    // Only the placeholder row matches: it was stored as "PagerInValid", which equals
    // 'PagerInvalid' under NOCASE. A name without that row, or whose row is already 'Pager',
    // changes nothing.
    open()->execute(QStringLiteral("UPDATE Contact SET ContactMethod = 'Pager', ContactInfo = ? "
                                   "WHERE ContactMethod = 'PagerInvalid' COLLATE NOCASE AND ContactName = ? COLLATE NOCASE"),
                    {pagerNumber, name});
}

void OlderLayout::deletePagerContact(const QString& name) const
{
    open()->execute(QStringLiteral("DELETE FROM Contact WHERE ContactName = ? COLLATE NOCASE "
                                   "AND ContactMethod = 'Pager' COLLATE NOCASE"),
                    {name});
}

void OlderLayout::modifyPagerContact(const QString& name, const QString& contactInfo) const
{
    open()->execute(QStringLiteral("UPDATE Contact SET ContactInfo = ? WHERE ContactName = ? COLLATE NOCASE "
                                   "AND ContactMethod = 'Pager' COLLATE NOCASE"),
                    {contactInfo, name});
}

db::Recordset OlderLayout::notifyOfEvent() const
{
    // The three tables are joined by WHERE conditions, so an event yields one row for each
    // RestoreRequest row of its type, and an event whose type no RestoreRequest row names yields
    // none.
    return open()->select(QStringLiteral(
        "SELECT Events.EventID, Contact.ContactID, Contact.ContactInfo, Contact.ContactMethod, ContactName "
        "FROM Contact, RestoreRequest, Events "
        "WHERE RestoreRequest.EventTypesID = Events.EventTypesID AND RestoreRequest.ContactID = Contact.ContactID"));
}

db::Recordset OlderLayout::checkNotification(qint32 eventId) const
{
    return open()->select(QStringLiteral("SELECT EventID FROM ContactsMade WHERE EventID = ?"), {eventId});
}

} // namespace tracelet::bwdb
