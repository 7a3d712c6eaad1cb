/*
 * Converts recordsets to and from their D-Bus form column by column. Writing encodes each column
 * by type, numbers as plain arrays and texts and dates as packed text, next to its list of NULL
 * row numbers. Reading takes the fields first and passes them to an optional check, then reads the
 * columns and matches each against the signatures its field type allows. It keeps only the first
 * fault it finds but still builds a recordset from what is usable, cut to the shortest received
 * column. registerRecordsetType has to run before QtDBus can marshal these types.
 */
#include "platform/db/RecordsetDBus.h"

#include "platform/db/PackedText.h"

#include <QDBusMetaType>
#include <QDBusVariant>

#include <algorithm>
#include <variant>

namespace tracelet::db {

// A packed text column crosses as (ayay).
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

namespace {

// A field as it travels: the type is the FieldType's integer value.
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

// Gathers one value per row through `get`, NULL rows included with whatever `get` gives for them;
// which rows are NULL travels separately.
template <typename T, typename Get>
QDBusVariant column(const Column& c, Get get)
{
    QList<T> values;
    values.reserve(c.size());
    for (qsizetype r = 0; r < c.size(); ++r)
        values.append(get(r));
    return QDBusVariant(QVariant::fromValue(values));
}

// Integer, Double and Boolean become ax, ad and ab arrays; Text and DateTime fall through to the
// packed form.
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
    return QDBusVariant(QVariant::fromValue(packedText(c)));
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
    bool packed = false;
    bool sound = true;
    qsizetype size() const { return packed ? qsizetype(lengths.size()) : strings.size(); }
};

const QLatin1String kPackedSignature("(ayay)");

// readRecordset checks the signature before calling this, so a value that is not a string list is
// a marshalled (ayay). The `sound` flag comes back from unpackedLengths and is reported as a fault
// when false.
ReceivedText receivedText(const QVariant& received)
{
    // Unpacked form: only `strings` is filled, and `packed` stays false.
    if (received.metaType() == QMetaType::fromType<QStringList>())
        return {{}, {}, received.value<QStringList>()};
    const auto p = qdbus_cast<PackedText>(received.value<QDBusArgument>());
    ReceivedText text{{}, p.text, {}, true};
    text.lengths = unpackedLengths(p.lengths, p.text.size(), text.sound);
    return text;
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

// The forms a column of each type may take on the bus.
QStringList acceptedSignatures(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
        return {QStringLiteral("ax")};
    case FieldType::Double:
        return {QStringLiteral("ad")};
    case FieldType::Boolean:
        return {QStringLiteral("ab")};
    case FieldType::Text:
    case FieldType::DateTime:
        break;
    }
    return {kPackedSignature, QStringLiteral("as")};
}

// A value still marshalled reports its own signature, a string list is always as, and anything
// already demarshalled is named after its metatype.
QString receivedSignature(const QVariant& received)
{
    if (received.metaType() == QMetaType::fromType<QDBusArgument>())
        return received.value<QDBusArgument>().currentSignature();
    if (received.metaType() == QMetaType::fromType<QStringList>())
        return QStringLiteral("as");
    return QString::fromLatin1(QDBusMetaType::typeToSignature(received.metaType()));
}

// Accepts the FieldType values from Integer through DateTime by their numbers.
bool knownType(int type)
{
    return type >= int(FieldType::Integer) && type <= int(FieldType::DateTime);
}

qsizetype sizeOf(const ReceivedColumn& column)
{
    // For text this is ReceivedText::size, which counts lengths or strings depending on the form.
    return std::visit([](const auto& values) { return qsizetype(values.size()); }, column);
}

void appendValues(Column& column, const QList<qlonglong>& values, qsizetype row) { column.appendInteger(values[row]); }
// A Boolean is stored as the integer 0 or 1.
void appendValues(Column& column, const QList<bool>& values, qsizetype row) { column.appendInteger(values[row]); }
void appendValues(Column& column, const QList<double>& values, qsizetype row) { column.appendReal(values[row]); }

// The first `rows` values of a received column, NULL where `isNull` says.
Column decodedColumn(FieldType type, const ReceivedColumn& received, qsizetype rows, const std::vector<bool>& isNull)
{
    // Requires `rows` to be no more than the received column holds and `isNull` to have `rows`
    // entries; readRecordset ensures both.
    Column column(type);
    if (const auto* text = std::get_if<ReceivedText>(&received)) {
        // Room is reserved for the whole received text even when fewer rows are kept.
        column.reserve(rows, text->text.size());
        if (text->packed) {
            appendPacked(column, text->lengths, text->text, rows, isNull);
            return column;
        }
        for (qsizetype r = 0; r < rows; ++r)
            isNull[size_t(r)] ? column.appendNull() : column.appendText(text->strings[r]);
        return column;
    }
    column.reserve(rows);
    std::visit(
        [&](const auto& values) {
            // The text alternative was handled above; this guard only keeps the generic lambda
            // from instantiating appendValues for it.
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
    // Each field contributes its name with its column's type, the encoded column, and the row
    // numbers that are NULL in it.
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
    // The record count travels as an int.
    arg << fields << columns << nulls << int(rs.recordCount());
    arg.endStructure();
    return arg;
}

// The fault text readRecordset answers is dropped; the recordset is whatever could be read.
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
        // An unknown type is read as Text so that reading can go on; the first such field becomes
        // the fault.
        fields.append({f.name, knownType(f.type) ? FieldType(f.type) : FieldType::Text});
        if (!knownType(f.type) && fault.isEmpty())
            fault = QStringLiteral("the field '%1' has the unknown type %2").arg(f.name).arg(f.type);
    }
    if (checkFields) {
        if (const QString refused = checkFields(fields); !refused.isEmpty()) {
            // The structure is closed without the columns, nulls or count being read, and the
            // result holds the fields with no rows.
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
    // Only the first fault is kept; every later check leaves it as it is.
    if (fault.isEmpty() && columns.size() != fields.size())
        fault = QStringLiteral("%1 fields but %2 columns").arg(fields.size()).arg(columns.size());

    std::vector<ReceivedColumn> received;
    for (int c = 0; c < fields.size(); ++c) {
        // A field without a column gets an empty received text. It has no values, so it brings the
        // row count below to 0.
        if (c >= columns.size()) {
            received.push_back(ReceivedText{});
            continue;
        }
        const QStringList expected = acceptedSignatures(fields[c].type);
        const QString signature = receivedSignature(columns[c].variant());
        // A column of the wrong form is not decoded. It is recorded as empty, which empties every
        // column of the result.
        if (!expected.contains(signature)) {
            if (fault.isEmpty())
                fault = QStringLiteral("the column of the field '%1' holds '%2' where '%3' belongs")
                            .arg(fields[c].name, signature, expected.join(QLatin1String("' or '")));
            received.push_back(ReceivedText{});
            continue;
        }
        received.push_back(receivedColumn(fields[c].type, columns[c].variant()));
        const auto* text = std::get_if<ReceivedText>(&received.back());
        if (fault.isEmpty() && text && !text->sound)
            fault = QStringLiteral("the packed texts of the field '%1' do not match their lengths").arg(fields[c].name);
        if (fault.isEmpty() && sizeOf(received.back()) != count)
            fault = QStringLiteral("the column of the field '%1' holds %2 values for %3 records")
                        .arg(fields[c].name).arg(sizeOf(received.back())).arg(count);
    }
    // The rows are what the columns hold: the count a sender states sizes
    // nothing, so a malformed value cannot make the receiver allocate at will.
    qsizetype rowCount = fields.isEmpty() ? 0 : qMax(count, 0);
    // Example: a count of 1000 with columns of 3 and 5 values gives 3 rows, and a count of -2
    // gives 0.
    for (const ReceivedColumn& column : received)
        rowCount = std::min(rowCount, sizeOf(column));

    std::vector<Column> decoded;
    for (int c = 0; c < fields.size(); ++c) {
        std::vector<bool> isNull(size_t(rowCount), false);
        // NULL row numbers outside the rows are ignored; nulls.value(c) yields an empty list for a
        // field that has no entry.
        for (const int r : nulls.value(c))
            if (r >= 0 && r < rowCount)
                isNull[size_t(r)] = true;
        decoded.push_back(decodedColumn(fields[c].type, received[size_t(c)], rowCount, isNull));
    }
    // Every decoded column has rowCount values of its field's type, so the checking constructor
    // accepts them.
    rs = Recordset(std::move(fields), std::move(decoded));
    return fault;
}

// Registers each type nested in the recordset's signature, so QtDBus can marshal them inside
// variants and replies.
void registerRecordsetType()
{
    qDBusRegisterMetaType<FieldWire>();
    qDBusRegisterMetaType<QList<FieldWire>>();
    qDBusRegisterMetaType<PackedText>();
    qDBusRegisterMetaType<QList<QList<int>>>();
    qDBusRegisterMetaType<Recordset>();
}

} // namespace tracelet::db
