#include "platform/db/RecordsetDBus.h"

#include <QDBusMetaType>
#include <QDBusVariant>

#include <algorithm>

namespace tracelet::db {

namespace {

struct FieldWire {
    QString name;
    int type = 0;
};

QDBusArgument& operator<<(QDBusArgument& arg, const FieldWire& f)
{
    arg.beginStructure();
    arg << f.name << f.type;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, FieldWire& f)
{
    arg.beginStructure();
    arg >> f.name >> f.type;
    arg.endStructure();
    return arg;
}

template <typename T, typename Get>
QDBusVariant column(const Recordset& rs, int c, Get get)
{
    QList<T> values;
    values.reserve(rs.recordCount());
    for (const QVariantList& row : rs.rows())
        values.append(row.at(c).isValid() ? get(row.at(c)) : T{});
    return QDBusVariant(QVariant::fromValue(values));
}

QDBusVariant encodeColumn(const Recordset& rs, int c)
{
    switch (rs.fields().at(c).type) {
    case FieldType::Integer:
        return column<qlonglong>(rs, c, [](const QVariant& v) { return v.toLongLong(); });
    case FieldType::Double:
        return column<double>(rs, c, [](const QVariant& v) { return v.toDouble(); });
    case FieldType::Boolean:
        return column<bool>(rs, c, [](const QVariant& v) { return v.toBool(); });
    case FieldType::DateTime:
        return column<QString>(rs, c, [](const QVariant& v) { return toIsoText(v.toDateTime()); });
    case FieldType::Text:
        break;
    }
    return column<QString>(rs, c, [](const QVariant& v) { return v.toString(); });
}

// A received column; basic arrays other than `as` arrive still marshalled.
template <typename List>
List receivedList(const QVariant& received)
{
    if (received.canConvert<QDBusArgument>())
        return qdbus_cast<List>(received.value<QDBusArgument>());
    return received.value<List>();
}

QString columnSignature(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
        return QStringLiteral("ax");
    case FieldType::Double:
        return QStringLiteral("ad");
    case FieldType::Boolean:
        return QStringLiteral("ab");
    case FieldType::Text:
    case FieldType::DateTime:
        break;
    }
    return QStringLiteral("as");
}

QString receivedSignature(const QVariant& received)
{
    if (received.metaType() == QMetaType::fromType<QDBusArgument>())
        return received.value<QDBusArgument>().currentSignature();
    if (received.metaType() == QMetaType::fromType<QStringList>())
        return QStringLiteral("as");
    return QString::fromLatin1(QDBusMetaType::typeToSignature(received.metaType()));
}

bool knownType(int type)
{
    return type >= int(FieldType::Integer) && type <= int(FieldType::DateTime);
}

template <typename List>
QVariantList columnValues(const QVariant& received)
{
    const List list = receivedList<List>(received);
    QVariantList values;
    values.reserve(list.size());
    for (const auto& value : list)
        values.append(QVariant::fromValue(value));
    return values;
}

QVariantList decodeColumn(FieldType type, const QVariant& received)
{
    switch (type) {
    case FieldType::Integer:
        return columnValues<QList<qlonglong>>(received);
    case FieldType::Double:
        return columnValues<QList<double>>(received);
    case FieldType::Boolean:
        return columnValues<QList<bool>>(received);
    case FieldType::Text:
    case FieldType::DateTime:
        break;
    }
    return columnValues<QStringList>(received);
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& arg, const Recordset& rs)
{
    QList<FieldWire> fields;
    QList<QDBusVariant> columns;
    QList<QList<int>> nulls;
    for (int c = 0; c < rs.fieldCount(); ++c) {
        fields.append({rs.fields().at(c).name, int(rs.fields().at(c).type)});
        columns.append(encodeColumn(rs, c));
        QList<int> nullRows;
        for (qsizetype r = 0; r < rs.recordCount(); ++r)
            if (!rs.value(r, c).isValid())
                nullRows.append(int(r));
        nulls.append(nullRows);
    }
    arg.beginStructure();
    arg << fields << columns << nulls << int(rs.recordCount());
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Recordset& rs)
{
    readRecordset(arg, rs);
    return arg;
}

QString readRecordset(const QDBusArgument& arg, Recordset& rs, const FieldCheck& checkFields)
{
    QList<FieldWire> wireFields;
    arg.beginStructure();
    arg >> wireFields;
    QList<Field> fields;
    QString fault;
    for (const FieldWire& f : wireFields) {
        fields.append({f.name, knownType(f.type) ? FieldType(f.type) : FieldType::Text});
        if (!knownType(f.type) && fault.isEmpty())
            fault = QStringLiteral("the field '%1' has the unknown type %2").arg(f.name).arg(f.type);
    }
    if (checkFields) {
        if (const QString refused = checkFields(fields); !refused.isEmpty()) {
            arg.endStructure();
            rs = Recordset(std::move(fields));
            return refused;
        }
    }

    QList<QDBusVariant> columns;
    QList<QList<int>> nulls;
    int count = 0;
    arg >> columns >> nulls >> count;
    arg.endStructure();
    if (fault.isEmpty() && columns.size() != fields.size())
        fault = QStringLiteral("%1 fields but %2 columns").arg(fields.size()).arg(columns.size());

    QList<QVariantList> decoded;
    for (int c = 0; c < fields.size(); ++c) {
        if (c >= columns.size()) {
            decoded.append(QVariantList());
            continue;
        }
        const QString expected = columnSignature(fields[c].type);
        const QString received = receivedSignature(columns[c].variant());
        if (received != expected) {
            if (fault.isEmpty())
                fault = QStringLiteral("the column of the field '%1' holds '%2' where '%3' belongs")
                            .arg(fields[c].name, received, expected);
            decoded.append(QVariantList());
            continue;
        }
        decoded.append(decodeColumn(fields[c].type, columns[c].variant()));
        if (fault.isEmpty() && decoded[c].size() != count)
            fault = QStringLiteral("the column of the field '%1' holds %2 values for %3 records")
                        .arg(fields[c].name).arg(decoded[c].size()).arg(count);
    }
    // The rows are what the columns hold: the count a sender states sizes
    // nothing, so a malformed value cannot make the receiver allocate at will.
    qsizetype rowCount = fields.isEmpty() ? 0 : std::min<qsizetype>(qMax(count, 0), decoded[0].size());
    for (const QVariantList& column : decoded)
        rowCount = std::min(rowCount, column.size());
    QList<QVariantList> rows(rowCount, QVariantList(fields.size()));
    for (int c = 0; c < fields.size(); ++c)
        for (qsizetype r = 0; r < rowCount; ++r)
            rows[r][c] = decoded[c].at(r);
    for (int c = 0; c < fields.size() && c < nulls.size(); ++c)
        for (int r : nulls[c])
            if (r >= 0 && r < rowCount)
                rows[r][c] = QVariant();
    rs = Recordset(std::move(fields), std::move(rows));
    return fault;
}

void registerRecordsetType()
{
    qDBusRegisterMetaType<FieldWire>();
    qDBusRegisterMetaType<QList<FieldWire>>();
    qDBusRegisterMetaType<QList<QList<int>>>();
    qDBusRegisterMetaType<Recordset>();
}

} // namespace tracelet::db

