#include "platform/db/Recordset.h"

#include "platform/base/Error.h"

#include <algorithm>

namespace tracelet::db {

Recordset::Recordset(QList<Field> fields, QList<QVariantList> rows)
    : fields_(std::move(fields))
{
    rows_.reserve(rows.size());
    for (QVariantList& row : rows)
        appendRow(std::move(row));
}

int Recordset::fieldIndex(QStringView name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const QVariant& Recordset::value(qsizetype row, QStringView field) const
{
    const int column = fieldIndex(field);
    if (column < 0)
        throw Error(QStringLiteral("UnknownField"), QStringLiteral("the recordset has no field '%1'").arg(field));
    return value(row, column);
}

void Recordset::appendRow(QVariantList values)
{
    if (values.size() != fields_.size())
        throw Error(QStringLiteral("InvalidArgument"),
                    QStringLiteral("a row of %1 values for %2 fields").arg(values.size()).arg(fields_.size()));
    for (int i = 0; i < values.size(); ++i)
        values[i] = convert(values[i], fields_[i].type);
    rows_.append(std::move(values));
}

void Recordset::keepRows(qsizetype first, qsizetype count)
{
    first = std::clamp<qsizetype>(first, 0, rows_.size());
    count = std::clamp<qsizetype>(count, 0, rows_.size() - first);
    rows_ = rows_.mid(first, count);
}

QVariant Recordset::convert(const QVariant& raw, FieldType type)
{
    if (!raw.isValid() || raw.isNull())
        return {};
    switch (type) {
    case FieldType::Integer:
        return raw.typeId() == QMetaType::LongLong ? raw : QVariant(raw.toLongLong());
    case FieldType::Double:
        return raw.typeId() == QMetaType::Double ? raw : QVariant(raw.toDouble());
    case FieldType::Text:
        return raw.typeId() == QMetaType::QString ? raw : QVariant(raw.toString());
    case FieldType::Boolean:
        if (raw.typeId() == QMetaType::QString) {
            const QString text = raw.toString();
            return QVariant(text.compare(u"true", Qt::CaseInsensitive) == 0 || text.toLongLong() != 0);
        }
        return QVariant(raw.toBool());
    case FieldType::DateTime:
        if (raw.typeId() == QMetaType::QDateTime)
            return raw;
        return QVariant(fromIsoText(raw.toString()));
    }
    return raw;
}

QString toIsoText(const QDateTime& when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime fromIsoText(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

} // namespace tracelet::db
