#pragma once

#include "platform/db/Recordset.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace tracelet::testing {

// A recordset's bus form written field by field, so a test can send one whose
// columns do not match its fields.
struct WireField {
    QString name;
    int type = int(db::FieldType::Text);
};
struct WireRecordset {
    QList<WireField> fields;
    QList<QDBusVariant> columns;
    QList<QList<int>> nulls;
    int count = 0;
};

inline QDBusArgument& operator<<(QDBusArgument& arg, const WireField& f)
{
    arg.beginStructure();
    arg << f.name << f.type;
    arg.endStructure();
    return arg;
}
inline const QDBusArgument& operator>>(const QDBusArgument& arg, WireField& f)
{
    arg.beginStructure();
    arg >> f.name >> f.type;
    arg.endStructure();
    return arg;
}
inline QDBusArgument& operator<<(QDBusArgument& arg, const WireRecordset& rs)
{
    arg.beginStructure();
    arg << rs.fields << rs.columns << rs.nulls << rs.count;
    arg.endStructure();
    return arg;
}
inline const QDBusArgument& operator>>(const QDBusArgument& arg, WireRecordset& rs)
{
    arg.beginStructure();
    arg >> rs.fields >> rs.columns >> rs.nulls >> rs.count;
    arg.endStructure();
    return arg;
}

inline void registerWireTypes()
{
    qDBusRegisterMetaType<WireField>();
    qDBusRegisterMetaType<QList<WireField>>();
    qDBusRegisterMetaType<WireRecordset>();
}

// Exported events (Application, Project, EventName, Description) of `count`
// records, whose columns are `columns` as sent.
inline WireRecordset exportedEventsWire(const QList<QVariant>& columns, int count = 1)
{
    WireRecordset rs;
    for (const char* name : {"Application", "Project", "EventName", "Description"})
        rs.fields.append({QString::fromLatin1(name)});
    for (const QVariant& column : columns)
        rs.columns.append(QDBusVariant(column));
    rs.count = count;
    return rs;
}

} // namespace tracelet::testing

Q_DECLARE_METATYPE(tracelet::testing::WireField)
Q_DECLARE_METATYPE(tracelet::testing::WireRecordset)
