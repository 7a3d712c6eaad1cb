/*
 * Treats the event array as a run of spans, each an event row followed by its variable rows, told
 * apart by the Expand value. Loading writes query records into the array column by column. It
 * caches each distinct text per column and grows the longest-text record used for column widths.
 * Sorting, trimming and the outline all depend on this span shape. Sorting lends variable rows
 * their event's time, trimming marks whole spans and removes them bottom up, and the outline
 * inserts or removes rows directly after an event row found by its number.
 */
#include "TLAddin/monitor/EventRows.h"

#include "platform/db/Recordset.h"
#include "platform/db/DateText.h"
#include "platform/grid/GridArray.h"

#include <algorithm>
#include <vector>

namespace tracelet::monitor::rows {

using grid::CellValue;
using grid::SortKey;

namespace {

// An event row and the number of variable rows beneath it.
struct EventSpan {
    int row = 0;
    int count = 1; // rows, the event's own included
};

// Walks the rows top down: a variable row lengthens the current span, and any other row starts a
// new one. A variable row above the first event row has no span to join, so it starts its own.
// Example: Expand values Plus, Vertical, Horizontal, Plus give spans {0,3} and {3,1}.
std::vector<EventSpan> eventSpans(const GridArray& array)
{
    std::vector<EventSpan> spans;
    for (int r = 0; r < array.rowCount(); ++r) {
        if (isVariableRow(array, r) && !spans.empty())
            ++spans.back().count;
        else
            spans.push_back({r, 1});
    }
    return spans;
}

// Removes the rows of the marked spans, bottom up, joining neighbours.
void removeSpans(GridArray& array, const std::vector<EventSpan>& spans, const std::vector<bool>& drop)
{
    // Spans are visited from last to first, so removing a run never shifts the rows of spans still
    // to come, and adjacent marked spans merge into one removeRows call. Example: with spans
    // {0,1},{1,3},{4,2} and the last two marked, {4,2} sets start 4 and end 6. {1,3} ends at 4, so
    // start becomes 1, and rows 1 to 5 go in removeRows(1, 5).
    int end = -1; // one past the last row of the run being gathered
    int start = -1;
    for (int i = int(spans.size()) - 1; i >= 0; --i) {
        if (!drop[std::size_t(i)])
            continue;
        const EventSpan& s = spans[std::size_t(i)];
        // A marked span that ends exactly where the gathered run starts joins it.
        if (start >= 0 && s.row + s.count == start) {
            start = s.row;
            continue;
        }
        // A gap closes the gathered run. That run lies below the new span, so removing it leaves
        // the new span's rows where they are.
        if (start >= 0)
            array.removeRows(start, end - start);
        start = s.row;
        end = s.row + s.count;
    }
    if (start >= 0)
        array.removeRows(start, end - start);
}

// A row without a date gets the least qint64, so keepMostRecent ranks it oldest and latestTime
// passes over it.
qint64 timeKey(const GridArray& array, int row)
{
    const CellValue time = array.value(row, Time);
    return time.kind() == CellValue::Kind::Date ? time.localMs() : std::numeric_limits<qint64>::min();
}

// Null and unfilled cells leave the record unchanged. A non-text value is measured by its text
// form, the length only grows through max, and the text is offered to the column's longest-text
// set.
void raise(ColMaxLen& maxLen, int column, const CellValue& value)
{
    if (value.isNull() || value.isUnfilled())
        return;
    const QString text = value.kind() == CellValue::Kind::Text ? value.text() : value.toText();
    qint32& longest = maxLen.lengths[std::size_t(column)];
    longest = std::max(longest, qint32(text.size()));
    maxLen.texts.offer(column, text);
}

// A cell of a value that is no text.
CellValue plainCell(const db::Column& column, qsizetype record)
{
    // A null field becomes a null cell before its type is looked at.
    if (column.isNull(record))
        return CellValue::null();
    switch (column.type()) {
    case db::FieldType::Integer: return CellValue(column.integer(record));
    case db::FieldType::Boolean: return CellValue(column.integer(record) != 0);
    case db::FieldType::Double: return CellValue(column.real(record));
    // A stored date is split into day and time of day. When the day is not valid, the case falls
    // through to the variant conversion below.
    case db::FieldType::DateTime: {
        const auto [day, ms] = db::storedDayAndTime(column.utf8(record));
        if (day.isValid())
            return grid::dateCell(day, ms);
        break;
    }
    case db::FieldType::Text: break;
    }
    // Text fields, and dates whose day did not parse, are converted from the field's variant
    // value.
    return CellValue::fromVariant(column.value(record));
}

// Writes one field of the records into `column` from row `first` on. Each
// distinct text is made and measured once; the time column is sized from the
// widest dates, so its dates are not measured.
void writeColumn(GridArray& array, const db::Column& values, const std::vector<qsizetype>& records, int first,
                 int column, ColMaxLen& maxLen, grid::Utf8Cells& texts)
{
    int row = first;
    // Non-text fields are converted cell by cell, and each value is measured unless it is in the
    // time column.
    if (values.type() != db::FieldType::Text) {
        for (const qsizetype record : records) {
            const CellValue value = plainCell(values, record);
            array.setValue(row++, column, value);
            // The time column's width comes from the widest dates in Autosize, so its values are
            // never measured here.
            if (column != Time)
                raise(maxLen, column, value);
        }
        return;
    }
    for (const qsizetype record : records) {
        if (values.isNull(record)) {
            array.setValue(row++, column, CellValue::null());
            continue;
        }
        bool isNew = false;
        // texts.of returns the cached cell for these bytes and sets isNew only the first time they
        // are met. A text repeated across rows or slices sharing the cache is therefore converted
        // and measured once.
        grid::Utf8Cells::Cell& cell = texts.of(values.utf8(record), &isNew);
        array.setText(row++, column, cell.value.text(), cell.textNumber);
        if (isNew)
            raise(maxLen, column, cell.value);
    }
}

} // namespace

bool isVariableRow(const GridArray& array, int row)
{
    // Blank, Plus and Minus (0 to 2) mark event rows; Vertical and Horizontal (3 and 4) mark
    // variable rows.
    return array.value(row, Expand).number() > Minus;
}

QSet<qint64> eventNumbers(const GridArray& array, int end)
{
    QSet<qint64> numbers;
    // An end beyond the array is clamped to its row count.
    for (int r = 0; r < std::min(end, array.rowCount()); ++r)
        if (!isVariableRow(array, r))
            numbers.insert(qint64(array.value(r, ID).number()));
    return numbers;
}

QDateTime latestTime(const GridArray& array)
{
    qint64 latest = std::numeric_limits<qint64>::min();
    for (int r = 0; r < array.rowCount(); ++r)
        latest = std::max(latest, timeKey(array, r));
    // When no row holds a date, the least qint64 survives and an invalid QDateTime is returned.
    return latest == std::numeric_limits<qint64>::min() ? QDateTime() : CellValue::fromLocalMs(latest).dateTime();
}

int writeEvents(GridArray& array, const db::Recordset& events, int first, const QSet<qint64>& known, ColMaxLen& maxLen)
{
    return writeEvents(array, events, 0, events.recordCount(), first, known, maxLen);
}

int writeEvents(GridArray& array, const db::Recordset& events, qsizetype from, qsizetype count, int first,
                const QSet<qint64>& known, ColMaxLen& maxLen)
{
    // A fresh text cache, so nothing is shared with other slices of the same load.
    EventTexts texts;
    return writeEvents(array, events, from, count, first, known, maxLen, texts);
}

int writeEvents(GridArray& array, const db::Recordset& events, qsizetype from, qsizetype count, int first,
                const QSet<qint64>& known, ColMaxLen& maxLen, EventTexts& texts)
{
    // The records are chosen before any cell is written. With an empty known set every record in
    // the range goes in; otherwise a record whose first field is in known is skipped. Example:
    // from 10, count 5, with record 12 known, writes records 10, 11, 13 and 14 into 4 rows.
    std::vector<qsizetype> records;
    records.reserve(std::size_t(count));
    for (qsizetype k = from; k < from + count; ++k)
        if (known.isEmpty() || !known.contains(events.value(k, 0).toLongLong()))
            records.push_back(k);
    const int written = int(records.size());
    // The array is resized to end right after the written rows.
    array.resize(first + written, kColumnCount);
    // At most the 14 fields from ID to Notified are written, field f into column f + ID; a query
    // with fewer fields writes fewer columns.
    const int fields = std::min(events.fieldCount(), Notified - ID + 1);
    for (int f = 0; f < fields; ++f)
        writeColumn(array, events.column(f), records, first, f + ID, maxLen, texts.columns[std::size_t(f)]);
    // Each written row starts closed: Expand Plus, variable number 0, and empty Variable and Value
    // cells.
    for (int row = first; row < first + written; ++row) {
        array.setValue(row, Expand, CellValue(int(Plus)));
        array.setValue(row, VariableNumber, CellValue(0));
        array.setValue(row, Variable, CellValue());
        array.setValue(row, Value, CellValue());
    }
    return written;
}

void sortByTime(GridArray& array)
{
    if (array.rowCount() < 2)
        return;
    // A variable row has no time of its own: it borrows its event's for the
    // sort, then gives it back.
    std::vector<int> borrowed;
    // Holds the time of the nearest event row above, for the variable rows beneath it.
    CellValue eventTime;
    for (int r = 0; r < array.rowCount(); ++r) {
        if (isVariableRow(array, r)) {
            array.setValue(r, Time, eventTime);
            borrowed.push_back(r);
        } else {
            eventTime = array.value(r, Time);
        }
    }
    // An event and its variable rows share time and ID, so these two keys keep them together.
    // Variable Number then puts the event row (0) first and its variables in order.
    array.sort(0, array.rowCount() - 1,
               {SortKey{Time, SortKey::Ascending, grid::Comparison::AsStored},
                SortKey{ID, SortKey::Ascending, grid::Comparison::Number},
                SortKey{VariableNumber, SortKey::Ascending, grid::Comparison::Number}});
    if (borrowed.empty())
        return;
    // After the sort, every variable row gets an empty time again.
    for (int r = 0; r < array.rowCount(); ++r)
        if (isVariableRow(array, r))
            array.setValue(r, Time, CellValue());
}

void keepMostRecent(GridArray& array, int mostRecent)
{
    // Zero or a negative count keeps every event.
    if (mostRecent <= 0)
        return;
    const std::vector<EventSpan> spans = eventSpans(array);
    // Nothing is dropped when there are no more events than wanted.
    if (int(spans.size()) <= mostRecent)
        return;
    struct Key {
        qint64 time;
        double id;
        std::size_t span;
    };
    std::vector<Key> keys;
    keys.reserve(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i)
        keys.push_back({timeKey(array, spans[i].row), array.value(spans[i].row, ID).number(), i});
    // Newer means a later time, or the greater event number when the times are equal.
    const auto newer = [](const Key& a, const Key& b) { return a.time != b.time ? a.time > b.time : a.id > b.id; };
    // nth_element puts the mostRecent newest keys, in no particular order, before that position
    // and every older key after it; only the spans after it are marked. Example: five events with
    // mostRecent 3 drop the two oldest, wherever their rows stand.
    std::nth_element(keys.begin(), keys.begin() + mostRecent, keys.end(), newer);
    std::vector<bool> drop(spans.size(), false);
    for (auto it = keys.begin() + mostRecent; it != keys.end(); ++it)
        drop[it->span] = true;
    removeSpans(array, spans, drop);
}

void dropOlderThan(GridArray& array, const QDateTime& since)
{
    if (!since.isValid() || array.rowCount() == 0)
        return;
    // The cut uses the same local-millisecond scale as timeKey.
    const qint64 cut = CellValue(since).localMs();
    const std::vector<EventSpan> spans = eventSpans(array);
    std::vector<bool> drop(spans.size(), false);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const CellValue time = array.value(spans[i].row, Time);
        // Only events dated before the cut go; an event without a date stays.
        drop[i] = time.kind() == CellValue::Kind::Date && time.localMs() < cut;
    }
    removeSpans(array, spans, drop);
}

int findEvent(const GridArray& array, qint64 eventId)
{
    for (int r = 0; r < array.rowCount(); ++r)
        if (array.value(r, ID).number() == double(eventId))
            return r;
    return -1;
}

void insertVariables(GridArray& array, qint64 eventId, const db::Recordset& variables, ColMaxLen& maxLen)
{
    // With no records only the Expand value below changes, to Blank.
    const int n = int(variables.recordCount());
    const int eventRow = findEvent(array, eventId);
    if (eventRow < 0)
        return;
    const auto write = [&](int row, int k) {
        const CellValue name = CellValue::fromVariant(variables.value(k, 0));
        const CellValue value = CellValue::fromVariant(variables.value(k, 1));
        array.setValue(row, Variable, name);
        array.setValue(row, Value, value);
        array.setValue(row, ID, CellValue(eventId));
        raise(maxLen, Variable, name);
        raise(maxLen, Value, value);
    };
    // The first variable goes into the event row itself, so a single variable needs no new row.
    if (n >= 1) {
        write(eventRow, 0);
        array.setValue(eventRow, VariableNumber, CellValue(0));
    }
    if (n >= 2) {
        // The other n - 1 variables get rows inserted directly under the event, ahead of the next
        // event.
        array.insertRows(eventRow + 1, n - 1);
        for (int k = 1; k < n; ++k) {
            write(eventRow + k, k);
            array.setValue(eventRow + k, Expand, CellValue(int(Vertical)));
            array.setValue(eventRow + k, VariableNumber, CellValue(k));
        }
        // The last variable row's Vertical is replaced by Horizontal. Example: three variables
        // give the event row Minus, then Vertical, then Horizontal.
        array.setValue(eventRow + n - 1, Expand, CellValue(int(Horizontal)));
    }
    // Minus only with two or more variables, since only then are there rows to collapse; zero or
    // one gives Blank.
    array.setValue(eventRow, Expand, CellValue(int(n >= 2 ? Minus : Blank)));
}

void removeVariables(GridArray& array, const QList<qint64>& eventIds, bool keepEvent)
{
    for (const qint64 id : eventIds) {
        const int row = findEvent(array, id);
        if (row < 0)
            continue;
        // The event's variable rows are the consecutive variable rows right after it.
        int end = row + 1;
        while (end < array.rowCount() && isVariableRow(array, end))
            ++end;
        if (keepEvent) {
            // With keepEvent only the rows below go; the Variable and Value cells of the event row
            // itself are left as they are.
            if (end > row + 1)
                array.removeRows(row + 1, end - row - 1);
            array.setValue(row, Expand, CellValue(int(Plus)));
        } else {
            array.removeRows(row, end - row);
        }
    }
}

bool sortByHeader(GridArray& array, int column)
{
    if (array.rowCount() < 2)
        return false;
    // The direction is read from the clicked column's top and bottom values. A top greater than
    // the bottom sorts ascending, and anything else (including unordered values) sorts descending,
    // so repeated clicks flip the order.
    const auto order = grid::compare(array.value(0, column), array.value(array.rowCount() - 1, column));
    const SortKey::Order direction = order == std::partial_ordering::greater ? SortKey::Ascending : SortKey::Descending;
    // ID leads, so the clicked column orders only rows sharing an event number, and each event
    // keeps its variable rows beneath it through Variable Number.
    array.sort(0, array.rowCount() - 1,
               {SortKey{ID, direction, grid::Comparison::Number},
                SortKey{VariableNumber, SortKey::Ascending, grid::Comparison::Number},
                SortKey{column, direction, grid::Comparison::AsStored}});
    return true;
}

} // namespace tracelet::monitor::rows
