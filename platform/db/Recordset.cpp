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

namespace {

char16_t unit(QStringView text, qsizetype i) { return text[i].unicode(); }
char16_t unit(QByteArrayView text, qsizetype i) { return uchar(text[i]); }

// Digits of a fixed-width number at `at`, or -1 when any is not a digit.
template <typename Text>
int digits(Text text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = unit(text, i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The stored form "yyyy-MM-ddTHH:mm:ss.zzz", or an invalid date.
template <typename Text>
QDateTime fromStoredForm(Text t)
{
    auto at = [&](qsizetype i) { return unit(t, i); };
    if (t.size() != 23 || at(4) != u'-' || at(7) != u'-' || at(10) != u'T' || at(13) != u':' || at(16) != u':'
        || at(19) != u'.')
        return {};
    const QDate date(digits(t, 0, 4), digits(t, 5, 2), digits(t, 8, 2));
    const QTime time(digits(t, 11, 2), digits(t, 14, 2), digits(t, 17, 2), digits(t, 20, 3));
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

void putDigits(char16_t* out, int value, int count)
{
    for (int i = count - 1; i >= 0; --i, value /= 10)
        out[i] = char16_t(u'0' + value % 10);
}

} // namespace

// Both directions have a fast path for the one form the database stores,
// since large results carry a date in every row.
QString toIsoText(const QDateTime& when)
{
    const QDateTime local = when.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (!date.isValid() || !time.isValid() || date.year() < 0 || date.year() > 9999)
        return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    QString text(23, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    putDigits(out, date.year(), 4);
    out[4] = u'-';
    putDigits(out + 5, date.month(), 2);
    out[7] = u'-';
    putDigits(out + 8, date.day(), 2);
    out[10] = u'T';
    putDigits(out + 11, time.hour(), 2);
    out[13] = u':';
    putDigits(out + 14, time.minute(), 2);
    out[16] = u':';
    putDigits(out + 17, time.second(), 2);
    out[19] = u'.';
    putDigits(out + 20, time.msec(), 3);
    return text;
}

QDateTime fromIsoText(const QString& text)
{
    const QDateTime stored = fromStoredForm(QStringView(text));
    return stored.isValid() ? stored : QDateTime::fromString(text, Qt::ISODateWithMs);
}

QDateTime fromIsoText(QByteArrayView text)
{
    const QDateTime stored = fromStoredForm(text);
    return stored.isValid() ? stored : QDateTime::fromString(QString::fromUtf8(text), Qt::ISODateWithMs);
}

} // namespace tracelet::db
