/*
 * Turns fetched event recordsets into rows of the grid array. savedFilterTerms turns each
 * switched-on filter setting into a term. ApplyFilter resolves every term's field index and day
 * start once, then copies the rows that pass all the terms. EventArrayFill writes each piece's
 * field n into column n + col::kFirstField and keeps one text cache per column across pieces, so
 * each distinct text is measured and noted as a category only once. finish sorts the whole array
 * by time and then ID, and addCategoryItems passes the categories to the grid. fillEventArray runs
 * those three calls in that order for one recordset.
 */
#include "TLViewer/EventLoad.h"

#include "TLViewer/ViewerGrid.h"
#include "TLViewer/ViewerSettings.h"
#include "platform/base/Error.h"
#include "platform/db/DateText.h"
#include "platform/grid/GridArray.h"
#include "platform/grid/GridView.h"
#include "platform/grid/Utf8Cells.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

#include <vector>

namespace tracelet::viewer {

namespace {

// Filter key -> recordset field, in the order terms join.
const std::pair<QString, QString> kTextTerms[] = {
    {filter::Severity, QStringLiteral("SeverityString")},
    {filter::Event, QStringLiteral("EventTypesString")},
    {filter::Category, QStringLiteral("EventGroupsString")},
    {filter::Application, QStringLiteral("ApplicationName")},
    {filter::Machine, QStringLiteral("ClientMachine")},
    {filter::User, QStringLiteral("UserName")},
};

// The columns whose longest text sizes them.
constexpr int kMeasured[] = {col::Computer, col::Application, col::Category, col::Function,
                             col::Name,     col::Description, col::Project,  col::User};

// Resolving every field up front makes a missing field throw before any row is tested.
int fieldOf(const db::Recordset& rs, const QString& name)
{
    const int index = rs.fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("Filter"), QStringLiteral("The events have no field %1 to filter on").arg(name));
    return index;
}

// A date cell: the stored day and time as the grid holds them.
grid::CellValue dateCell(const db::Column& column, qsizetype row)
{
    if (column.isNull(row))
        return grid::CellValue::null();
    // Only DateTime and Text columns are parsed as a stored day and time; a text the parser
    // rejects gives an invalid day and falls through to the plain variant below.
    if (column.type() == db::FieldType::DateTime || column.type() == db::FieldType::Text) {
        const auto [day, ms] = db::storedDayAndTime(column.utf8(row));
        if (day.isValid())
            return grid::dateCell(day, ms);
    }
    return grid::CellValue::fromVariant(column.value(row));
}

// Milliseconds in the grid's local count for a stored time, or nothing.
std::optional<qint64> localMs(const db::Column& column, qsizetype row)
{
    // Null cells and unparseable texts come back as non-Date cells, so they give nothing and a
    // LaterThanDay term drops their rows.
    const grid::CellValue cell = dateCell(column, row);
    if (cell.kind() != grid::CellValue::Kind::Date)
        return std::nullopt;
    return cell.localMs();
}

// A cell of a column that holds no text: numbers and truth values as they are.
grid::CellValue plainCell(const db::Column& column, qsizetype row)
{
    if (column.isNull(row))
        return grid::CellValue::null();
    switch (column.type()) {
    case db::FieldType::Integer: return grid::CellValue(column.integer(row));
    // Truth values are read through the integer accessor, and any nonzero value counts as true.
    case db::FieldType::Boolean: return grid::CellValue(column.integer(row) != 0);
    case db::FieldType::Double: return grid::CellValue(column.real(row));
    default: return grid::CellValue::fromVariant(column.value(row));
    }
}

// Tests one row against one term; a null field rejects the row for every kind of term.
bool keeps(const db::Recordset& rs, qsizetype row, const FilterTerm& term, int field, qint64 dayStart)
{
    const db::Column& column = rs.column(field);
    if (column.isNull(row))
        return false;
    switch (term.kind) {
    case FilterTerm::Equals:
        // The whole decoded text must match the value, ignoring case; a substring does not match.
        return QString::fromUtf8(column.utf8(row)).compare(term.value, Qt::CaseInsensitive) == 0;
    case FilterTerm::LaterThanDay: {
        const std::optional<qint64> ms = localMs(column, row);
        // The comparison is strict, so a time exactly at dayStart is dropped.
        return ms && *ms > dayStart;
    }
    case FilterTerm::Flagged:
        return column.value(row).toBool();
    }
    // Reached only for a kind the switch does not list.
    return false;
}

} // namespace

// The terms come in kTextTerms order, then Time, then Flagged; every term must pass, so the order
// only decides which test fails first.
QList<FilterTerm> savedFilterTerms()
{
    QList<FilterTerm> terms;
    for (const auto& [key, field] : kTextTerms) {
        if (filterIsOn(key))
            terms.append({FilterTerm::Equals, field, filterValue(key)});
    }
    if (filterIsOn(filter::Time))
        terms.append({FilterTerm::LaterThanDay, QStringLiteral("TimeStamps"), filterValue(filter::Time)});
    if (filterIsOn(filter::Flagged))
        terms.append({FilterTerm::Flagged, QStringLiteral("ViewFlag"), QString()});
    return terms;
}

QDate filterDay(const QString& stored)
{
    // The captures are month, day and a four-digit year, and the whole trimmed text must be
    // wrapped in '#'.
    static const QRegularExpression form(QStringLiteral(R"(^#(\d{1,2})/(\d{1,2})/(\d{4})#$)"));
    const QRegularExpressionMatch match = form.match(stored.trimmed());
    if (!match.hasMatch())
        return {};
    // A month or day out of range, such as 13 for the month, gives an invalid QDate, which
    // ApplyFilter turns into an Error.
    return QDate(match.captured(3).toInt(), match.captured(1).toInt(), match.captured(2).toInt());
}

db::Recordset ApplyFilter(const db::Recordset& rs, const QList<FilterTerm>& terms)
{
    // With no terms, every row is kept and the recordset is returned as it is.
    if (terms.isEmpty())
        return rs;
    std::vector<int> fields;
    std::vector<qint64> dayStarts;
    for (const FilterTerm& term : terms) {
        fields.push_back(fieldOf(rs, term.field));
        qint64 dayStart = 0;
        if (term.kind == FilterTerm::LaterThanDay) {
            const QDate day = filterDay(term.value);
            if (!day.isValid())
                throw Error(QStringLiteral("Filter"),
                            QStringLiteral("The filter's date \"%1\" is not a date").arg(term.value));
            // The day's Julian number times msPerDay gives the start of that day, in the count
            // that keeps compares localMs results against.
            dayStart = day.toJulianDay() * grid::msPerDay;
        }
        dayStarts.push_back(dayStart);
    }
    db::Recordset kept(rs.fields());
    for (qsizetype row = 0; row < rs.recordCount(); ++row) {
        bool keep = true;
        // Stops at the first term that rejects the row.
        for (qsizetype t = 0; keep && t < terms.size(); ++t)
            keep = keeps(rs, row, terms[t], fields[std::size_t(t)], dayStarts[std::size_t(t)]);
        if (keep)
            kept.appendRows(rs, row, 1);
    }
    return kept;
}

EventArrayFill::EventArrayFill(grid::GridArray& array, ColMaxLen& lengths)
    : array_(array), lengths_(lengths)
{
}

void EventArrayFill::add(const db::Recordset& rs)
{
    // New rows go after the existing ones, so each call to add appends one piece.
    const int first = array_.rowCount();
    const int rows = int(rs.recordCount());
    // Fields past the last grid column are ignored; for example, field 0 lands in column
    // col::kFirstField.
    const int fields = std::min(rs.fieldCount(), col::kCount - col::kFirstField);
    array_.resize(first + rows, col::kCount);
    const int icon = rs.fieldIndex(u"IconID");
    // Rows get an empty QVariant as their picture when the recordset has no IconID field.
    const auto iconOf = [&](int row) { return icon >= 0 ? rs.value(row, icon) : QVariant(); };
    for (int f = 0; f < fields; ++f) {
        const int column = f + col::kFirstField;
        const db::Column& values = rs.column(f);
        const bool measured = std::find(std::begin(kMeasured), std::end(kMeasured), column) != std::end(kMeasured);
        // The Time column is always converted as a date, whatever its field type.
        if (column == col::Time) {
            for (int row = 0; row < rows; ++row)
                array_.setValue(first + row, column, dateCell(values, row));
        } else if (values.type() == db::FieldType::Text) {
            // The cache outlives this call, so a text first met in an earlier piece is not new
            // here.
            grid::Utf8Cells& texts = texts_[std::size_t(column)];
            const bool categories = column == col::Category;
            for (int row = 0; row < rows; ++row) {
                // A null category is noted on every row, but noteCategory ignores the repeats.
                if (values.isNull(row)) {
                    array_.setValue(first + row, column, grid::CellValue::null());
                    // No name counts as the empty one.
                    if (categories)
                        noteCategory(grid::CellValue::null().toText(), iconOf(row));
                    continue;
                }
                // Each text is made and measured once.
                bool isNew = false;
                // isNew is set only the first time this text appears in this column's cache.
                grid::Utf8Cells::Cell& cell = texts.of(values.utf8(row), &isNew);
                array_.setText(first + row, column, cell.value.text(), cell.textNumber);
                if (measured && isNew)
                    lengths_.raise(column, cell.value.text());
                // A text the cache knows was noted already.
                if (categories && isNew)
                    noteCategory(cell.value.toText(), iconOf(row));
            }
        } else {
            // Non-text columns have no cache, so each row is measured and noted.
            for (int row = 0; row < rows; ++row) {
                const grid::CellValue cell = plainCell(values, row);
                array_.setValue(first + row, column, cell);
                if (column == col::Category)
                    noteCategory(cell.toText(), iconOf(row));
                if (measured)
                    lengths_.raise(column, cell.toText());
            }
        }
    }
    // Each new row starts closed (Plus) and with variable number 0, which marks it as an event row
    // in the outline.
    for (int row = first; row < first + rows; ++row) {
        array_.setValue(row, col::Expand, grid::CellValue(Plus));
        array_.setValue(row, col::VariableNumber, grid::CellValue(0));
    }
}

void EventArrayFill::noteCategory(const QString& category, const QVariant& icon)
{
    // A category is keyed by its text, so a later row naming it again keeps the first row's
    // picture.
    if (categoriesSeen_.contains(category))
        return;
    categoriesSeen_.insert(category);
    // categories_ keeps the order in which categories were first met.
    categories_.append({category, icon});
}

void EventArrayFill::finish()
{
    // The sort covers all rows of every piece added so far; time is compared as a date, and equal
    // times fall back to the numeric event ID.
    if (array_.rowCount() > 1)
        array_.sort(0, array_.rowCount() - 1,
                    {{col::Time, grid::SortKey::Ascending, grid::Comparison::Date},
                     {col::ID, grid::SortKey::Ascending, grid::Comparison::Number}});
}

void EventArrayFill::addCategoryItems(grid::GridView& grid) const
{
    viewer::addCategoryItems(grid, categories_);
}

// Handles a single recordset; callers that read in pieces call add on each piece before finish.
void fillEventArray(grid::GridArray& array, const db::Recordset& rs, ColMaxLen& lengths, grid::GridView& grid)
{
    EventArrayFill fill(array, lengths);
    fill.add(rs);
    fill.finish();
    fill.addCategoryItems(grid);
}

} // namespace tracelet::viewer
