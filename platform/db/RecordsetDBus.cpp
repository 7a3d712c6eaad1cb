#include "platform/db/RecordsetDBus.h"

#include <QDBusMetaType>
#include <QDBusVariant>

#include <algorithm>
#include <variant>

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

// A text or date column as it is sent: each value's length in UTF-8 bytes as
// a base-128 number (seven bits a byte, low bits first, the top bit set on
// every byte but the last), then all the texts one after another. Two byte
// arrays cross the bus as two blocks, where an array of strings costs a
// conversion and a check per value at each end.
struct PackedText {
    QByteArray lengths;
    QByteArray text;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PackedText& p)
{
    arg.beginStructure();
    arg << p.lengths << p.text;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PackedText& p)
{
    arg.beginStructure();
    arg >> p.lengths >> p.text;
    arg.endStructure();
    return arg;
}

PackedText packed(const Column& c)
{
    PackedText p{QByteArray(c.size() * 5, Qt::Uninitialized), c.text()};
    char* out = p.lengths.data();
    for (qsizetype r = 0; r < c.size(); ++r) {
        quint64 length = quint64(c.utf8(r).size());
        do {
            const char low = char(length & 0x7f);
            length >>= 7;
            *out++ = char(low | (length ? 0x80 : 0));
        } while (length);
    }
    p.lengths.truncate(out - p.lengths.constData());
    return p;
}

// The lengths of a packed column that its text holds in full.
std::vector<quint32> unpackedLengths(const PackedText& p)
{
    std::vector<quint32> lengths;
    lengths.reserve(size_t(p.lengths.size()));
    const auto* in = reinterpret_cast<const uchar*>(p.lengths.constData());
    const auto* end = in + p.lengths.size();
    quint64 total = 0;
    while (in != end) {
        quint64 length = 0;
        int shift = 0;
        for (; in != end && shift < 35; shift += 7) {
            length |= quint64(*in & 0x7f) << shift;
            if (!(*in++ & 0x80))
                break;
        }
        total += length;
        if (shift >= 35 || total > quint64(p.text.size()) || (in == end && (in[-1] & 0x80)))
            break; // malformed: keep what came before
        lengths.push_back(quint32(length));
    }
    return lengths;
}

template <typename T, typename Get>
QDBusVariant column(const Column& c, Get get)
{
    QList<T> values;
    values.reserve(c.size());
    for (qsizetype r = 0; r < c.size(); ++r)
        values.append(get(r));
    return QDBusVariant(QVariant::fromValue(values));
}

QDBusVariant encodeColumn(const Column& c)
{
    switch (c.type()) {
    case FieldType::Integer:
        return column<qlonglong>(c, [&](qsizetype r) { return c.integer(r); });
    case FieldType::Double:
        return column<double>(c, [&](qsizetype r) { return c.real(r); });
    case FieldType::Boolean:
        return column<bool>(c, [&](qsizetype r) { return c.integer(r) != 0; });
    case FieldType::Text:
    case FieldType::DateTime:
        break;
    }
    return QDBusVariant(QVariant::fromValue(packed(c)));
}

// A received column; basic arrays other than `as` arrive still marshalled.
template <typename List>
List receivedList(const QVariant& received)
{
    if (received.canConvert<QDBusArgument>())
        return qdbus_cast<List>(received.value<QDBusArgument>());
    return received.value<List>();
}

// A received text column, packed or (from other senders) an array of strings.
struct ReceivedText {
    std::vector<quint32> lengths;
    QByteArray text;
    QStringList strings;
    qsizetype size() const { return lengths.empty() ? strings.size() : qsizetype(lengths.size()); }
};

ReceivedText receivedText(const QVariant& received)
{
    if (received.metaType() == QMetaType::fromType<QStringList>())
        return {{}, {}, received.value<QStringList>()};
    if (!received.canConvert<QDBusArgument>()
        || received.value<QDBusArgument>().currentSignature() != QLatin1String("(ayay)"))
        return {};
    const auto p = qdbus_cast<PackedText>(received.value<QDBusArgument>());
    return {unpackedLengths(p), p.text, {}};
}

// A received column as its field type holds it.
using ReceivedColumn = std::variant<QList<qlonglong>, QList<double>, QList<bool>, ReceivedText>;

ReceivedColumn receivedColumn(FieldType type, const QVariant& received)
{
    switch (type) {
    case FieldType::Integer:
        return receivedList<QList<qlonglong>>(received);
    case FieldType::Double:
        return receivedList<QList<double>>(received);
    case FieldType::Boolean:
        return receivedList<QList<bool>>(received);
    case FieldType::Text:
    case FieldType::DateTime:
        break;
    }
    return receivedText(received);
}

void appendValues(Column& column, const QList<qlonglong>& values, qsizetype row) { column.appendInteger(values[row]); }
void appendValues(Column& column, const QList<bool>& values, qsizetype row) { column.appendInteger(values[row]); }
void appendValues(Column& column, const QList<double>& values, qsizetype row) { column.appendReal(values[row]); }

// The first `rows` values of a received column, NULL where `isNull` says.
Column decodedColumn(FieldType type, const ReceivedColumn& received, qsizetype rows, const std::vector<bool>& isNull)
{
    Column column(type);
    if (const auto* text = std::get_if<ReceivedText>(&received)) {
        column.reserve(rows, text->text.size());
        qsizetype at = 0;
        for (qsizetype r = 0; r < rows; ++r) {
            const qsizetype length = text->lengths.empty() ? 0 : text->lengths[size_t(r)];
            if (isNull[size_t(r)])
                column.appendNull();
            else if (text->lengths.empty())
                column.appendText(text->strings[r]);
            else
                column.appendUtf8(QByteArrayView(text->text.constData() + at, length));
            at += length;
        }
        return column;
    }
    column.reserve(rows);
    std::visit(
        [&](const auto& values) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(values)>, ReceivedText>)
                for (qsizetype r = 0; r < rows; ++r)
                    isNull[size_t(r)] ? column.appendNull() : appendValues(column, values, r);
        },
        received);
    return column;
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& arg, const Recordset& rs)
{
    QList<FieldWire> fields;
    QList<QDBusVariant> columns;
    QList<QList<int>> nulls;
    for (int c = 0; c < rs.fieldCount(); ++c) {
        const Column& column = rs.column(c);
        fields.append({rs.fields().at(c).name, int(column.type())});
        columns.append(encodeColumn(column));
        QList<int> nullRows;
        for (qsizetype r = 0; r < column.size(); ++r)
            if (column.isNull(r))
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
    QList<FieldWire> wireFields;
    QList<QDBusVariant> columns;
    QList<QList<int>> nulls;
    int count = 0;
    arg.beginStructure();
    arg >> wireFields >> columns >> nulls >> count;
    arg.endStructure();

    QList<Field> fields;
    std::vector<ReceivedColumn> received;
    for (int c = 0; c < wireFields.size(); ++c) {
        fields.append({wireFields[c].name, FieldType(wireFields[c].type)});
        received.push_back(receivedColumn(fields[c].type, c < columns.size() ? columns[c].variant() : QVariant()));
    }
    // The rows are what the columns hold: the count a sender states sizes
    // nothing, so a malformed value cannot make the receiver allocate at will.
    qsizetype rowCount = fields.isEmpty() ? 0 : qMax(count, 0);
    for (const ReceivedColumn& column : received)
        rowCount = std::min(rowCount, std::visit([](const auto& values) { return qsizetype(values.size()); }, column));

    std::vector<Column> decoded;
    for (int c = 0; c < fields.size(); ++c) {
        std::vector<bool> isNull(size_t(rowCount), false);
        for (const int r : nulls.value(c))
            if (r >= 0 && r < rowCount)
                isNull[size_t(r)] = true;
        decoded.push_back(decodedColumn(fields[c].type, received[size_t(c)], rowCount, isNull));
    }
    rs = Recordset(std::move(fields), std::move(decoded));
    return arg;
}

void registerRecordsetType()
{
    qDBusRegisterMetaType<FieldWire>();
    qDBusRegisterMetaType<QList<FieldWire>>();
    qDBusRegisterMetaType<PackedText>();
    qDBusRegisterMetaType<QList<QList<int>>>();
    qDBusRegisterMetaType<Recordset>();
}

} // namespace tracelet::db
