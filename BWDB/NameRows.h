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
// are found by name alone. Ids found are remembered from pass to pass on one
// connection; revalidate() at the start of each pass forgets them when another
// connection added or removed name rows since.
class NameRows {
public:
    explicit NameRows(const db::Connection& connection);

    // Within the pass's transaction, before the first Ensure step.
    void revalidate();
    // Within the pass's transaction, after its last Ensure step.
    void passDone();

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

    // A name as the NOCASE collation compares it (ASCII letters fold, nothing
    // else does), with the application and project it belongs to (0 for none).
    struct Key {
        qint64 application = 0;
        qint64 project = 0;
        QString name;
        bool operator==(const Key& other) const;
    };

private:
    struct Table {
        db::Statement select;
        db::Statement insert;
        db::Statement shape; // highest id and row count: changes when rows come or go
        bool owned;          // its names belong to an application and a project
        QHash<Key, qint64> ids;
    };
    Table table(const QString& name, const QString& select, const QString& insert, bool owned) const;
    // The id of the key's row, remembered or found or inserted.
    qint64 ensure(Table& table, const Key& key);
    QList<qint64> tablesShape();

    const db::Connection& connection_;
    Table applications_, projects_, groups_, types_, severities_, functions_, users_;
    db::Statement describeType_, dataVersion_;
    QHash<qint64, QString> typeDescriptions_;
    qint64 seenDataVersion_ = -1;
    QList<qint64> seenShape_;
    bool inserted_ = false;
};

size_t qHash(const NameRows::Key& key, size_t seed = 0);

} // namespace tracelet::bwdb
