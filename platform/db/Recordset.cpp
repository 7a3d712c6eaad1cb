/*
 * Holds a query result as typed columns plus a row count, behind a copy-on-write data pointer.
 * Rows enter one at a time through appendRow, which converts each value as its column appends it,
 * or as ranges through appendRows, which copies column by column. Reads go back through the
 * columns by row index. Every path that adds values also adjusts the stored count, and the checked
 * constructor makes sure columns supplied whole all share that length.
 */
#include "platform/db/Recordset.h"

#include "platform/base/Error.h"

#include <algorithm>

namespace tracelet::db {

namespace {

// One empty column per field, in field order and of the field's type; the names stay only in the
// field list.
std::vector<Column> columnsFor(const QList<Field>& fields)
{
    std::vector<Column> columns;
    columns.reserve(size_t(fields.size()));
    for (const Field& field : fields)
        columns.emplace_back(field.type);
    return columns;
}

} // namespace

Recordset::Recordset()
    : d_(new Data)
{
}

Recordset::Recordset(QList<Field> fields, QList<QVariantList> rows)
    : d_(new Data)
{
    // The columns must exist before any row is appended, since appendRow writes into them by
    // index.
    d_->columns = columnsFor(fields);
    d_->fields = std::move(fields);
    for (const QVariantList& row : rows)
        appendRow(row);
}

Recordset::Recordset(QList<Field> fields, std::vector<Column> columns)
    : d_(new Data)
{
    // The first column's length becomes the record count; with no columns it is 0, and fields
    // given without columns fail the size comparison below.
    const qsizetype count = columns.empty() ? 0 : columns.front().size();
    bool matching = qsizetype(columns.size()) == fields.size();
    for (size_t i = 0; matching && i < columns.size(); ++i)
        matching = columns[i].type() == fields[qsizetype(i)].type && columns[i].size() == count;
    if (!matching)
        throw Error(QStringLiteral("InvalidArgument"), QStringLiteral("columns that do not match the fields"));
    d_->fields = std::move(fields);
    d_->columns = std::move(columns);
    d_->count = count;
}

int Recordset::fieldIndex(QStringView name) const
{
    // The first case-insensitive match wins, so of two fields named "Id" and "ID" only the first
    // can be found.
    for (int i = 0; i < fieldCount(); ++i)
        if (d_->fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Recordset::value(qsizetype row, QStringView field) const
{
    const int column = fieldIndex(field);
    if (column < 0)
        throw Error(QStringLiteral("UnknownField"), QStringLiteral("the recordset has no field '%1'").arg(field));
    return value(row, column);
}

QVariantList Recordset::row(qsizetype index) const
{
    QVariantList values;
    values.reserve(fieldCount());
    for (const Column& column : d_->columns)
        values.append(column.value(index));
    return values;
}

QList<QVariantList> Recordset::rows() const
{
    QList<QVariantList> all;
    all.reserve(d_->count);
    for (qsizetype r = 0; r < d_->count; ++r)
        all.append(row(r));
    return all;
}

void Recordset::appendRow(const QVariantList& values)
{
    if (values.size() != fieldCount())
        throw Error(QStringLiteral("InvalidArgument"),
                    QStringLiteral("a row of %1 values for %2 fields").arg(values.size()).arg(fieldCount()));
    for (int i = 0; i < values.size(); ++i)
        d_->columns[size_t(i)].append(values[i]);
    ++d_->count;
}

void Recordset::appendRows(const Recordset& other, qsizetype first, qsizetype count)
{
    if (other.fields() != fields())
        throw Error(QStringLiteral("InvalidArgument"), QStringLiteral("the rows to append have other fields"));
    // Example: other holds 8 rows; first 5 with count -1 gives count 3, count 10 is cut to 3, and
    // first 12 is clamped to 8, which gives 0 and appends nothing.
    first = std::clamp<qsizetype>(first, 0, other.recordCount());
    count = count < 0 ? other.recordCount() - first : std::min(count, other.recordCount() - first);
    if (count <= 0)
        return;
    for (int i = 0; i < fieldCount(); ++i)
        d_->columns[size_t(i)].appendRows(other.column(i), first, count);
    d_->count += count;
}

Recordset Recordset::rowsOf(qsizetype first, qsizetype count) const
{
    Recordset part(fields());
    part.appendRows(*this, first, count);
    return part;
}

// The kept range is copied into a new recordset rather than erased in place; copies that shared
// the old data keep it unchanged.
void Recordset::keepRows(qsizetype first, qsizetype count)
{
    *this = rowsOf(first, count);
}

void Recordset::reserve(qsizetype rows, const Recordset& sample)
{
    // An empty sample counts as one row, so the division below never divides by zero. Example: a
    // column with 200 text bytes over 4 sample rows, and rows 10, reserves 500 text bytes.
    const qsizetype sampleRows = std::max<qsizetype>(sample.recordCount(), 1);
    for (int i = 0; i < fieldCount() && i < sample.fieldCount(); ++i) {
        const qsizetype sampleBytes = sample.column(i).textBytes(0, sample.recordCount());
        d_->columns[size_t(i)].reserve(rows, sampleBytes * rows / sampleRows);
    }
}

bool Recordset::operator==(const Recordset& other) const
{
    // Copies that still share one data block are equal without any value being compared.
    return d_ == other.d_
        || (d_->count == other.d_->count && d_->fields == other.d_->fields && d_->columns == other.d_->columns);
}

QVariant Recordset::convert(const QVariant& raw, FieldType type)
{
    // The conversion is whatever Column::append does with the value, read back from the column's
    // single row.
    Column column(type);
    column.append(raw);
    return column.value(0);
}

} // namespace tracelet::db
