#pragma once

#include "platform/db/Recordset.h"

#include <QString>

#include <memory>

namespace tracelet::db {
class Connection;
}

namespace tracelet::bwdb {

// Members that serve the older database layout through the data source
// "LogErrorDSN": one Contact row per contact and method (ContactMethod,
// ContactInfo), the rule table RestoreRequest and ContactsMade. No current
// client calls them. Every member opens the source anew and fails with
// "DataSourceNotFound" when it is not configured.
class OlderLayout {
public:
    static constexpr const char* kDataSource = "LogErrorDSN";

    // Adds the placeholder rows "EmailInvalid" and "PagerInValid" of a new
    // contact; false when the name exists.
    bool addContact(const QString& name) const;
    void addPagerContact(const QString& name, const QString& pagerNumber) const;
    void deletePagerContact(const QString& name) const;
    void modifyPagerContact(const QString& name, const QString& contactInfo) const;
    // Every event paired with every contact subscribed to its type.
    db::Recordset notifyOfEvent() const;
    // EventID rows of ContactsMade for that event.
    db::Recordset checkNotification(qint32 eventId) const;

private:
    static std::unique_ptr<db::Connection> open();
};

} // namespace tracelet::bwdb
