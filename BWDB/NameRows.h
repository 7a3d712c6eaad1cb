#pragma once

#include <QHash>
#include <QString>

#include "platform/db/Statement.h"

namespace tracelet::bwdb {

// The name rows an event refers to, as the commit pass finds or creates them.
struct NameIds {
    qint64 application = 0;
    qint64 project = 0;
    qint64 eventGroup = 0;
    qint64 eventType = 0;
    qint64 severity = 0;
    qint64 function = 0;
    qint64 user = 0;
};

// The Ensure steps of the commit pass: each finds the row of a name (compared
// without regard to case) or inserts it. Categories, event types, severities
// and procedures belong to one application and one project; projects and users
// are found by name alone. Ids found are remembered for the life of the object,
// which must not outlive the transaction of one pass.
class NameRows {
public:
    explicit NameRows(const db::Connection& connection);

    qint64 ensureApplication(const QString& name);
    qint64 ensureProject(const QString& name);
    qint64 ensureEventGroup(const QString& category, qint64 applicationId, qint64 projectId);
    // The type's description becomes `comment`: always the latest event's comment.
    qint64 ensureEventType(const QString& eventName, const QString& comment, qint64 applicationId, qint64 projectId);
    qint64 ensureSeverity(const QString& severity, qint64 applicationId, qint64 projectId);
    qint64 ensureFunction(const QString& methodName, qint64 applicationId, qint64 projectId);
    qint64 ensureUser(const QString& userName);

    // Forgets every remembered id (after a rollback).
    void forget();

private:
    struct Table {
        db::Statement select;
        db::Statement insert;
        QHash<QString, qint64> ids;
    };
    Table table(const QString& select, const QString& insert) const;
    qint64 ensure(Table& table, const QString& key, const QVariantList& values);

    const db::Connection& connection_;
    Table applications_, projects_, groups_, types_, severities_, functions_, users_;
    db::Statement describeType_;
    QHash<qint64, QString> typeDescriptions_;
};

} // namespace tracelet::bwdb
