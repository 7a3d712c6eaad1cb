#pragma once

#include "TLAddin/monitor/EventColumns.h"
#include "platform/grid/Utf8Cells.h"

#include <QDateTime>
#include <QList>
#include <QSet>

#include <array>

namespace tracelet::db {
class Recordset;
}
namespace tracelet::grid {
class GridArray;
class CellValue;
} // namespace tracelet::grid

// The row work of the tool window's event array (EventColumns.h), apart from
// any window: loading, ordering, trimming and the variable outline. Every
// function keeps an event's variable rows directly beneath it. GUI thread.
namespace tracelet::monitor::rows {

using grid::GridArray;

// A row whose Expand value is above Minus: a variable row.
bool isVariableRow(const GridArray& array, int row);
// The event numbers of the array's event rows in [0, end).
QSet<qint64> eventNumbers(const GridArray& array, int end);
// The latest "Time" of the array (rows without a time ignored); invalid when none.
QDateTime latestTime(const GridArray& array);

// Writes the events of a project's query (its 14 fields in order into
// columns ID to Notified) from row `first` on, each with Expand Plus and
// Variable Number 0; an event whose number is in `known` is left out. The
// array ends after the last row written. Raises `maxLen` of the columns
// written. Returns the number of rows written.
int writeEvents(GridArray& array, const db::Recordset& events, int first, const QSet<qint64>& known, ColMaxLen& maxLen);
// The same for the records [from, from + count) of the query only: a load
// written a slice at a time.
int writeEvents(GridArray& array, const db::Recordset& events, qsizetype from, qsizetype count, int first,
                const QSet<qint64>& known, ColMaxLen& maxLen);
// The texts of a load's columns met so far: each is made and measured once
// however many slices name it.
struct EventTexts {
    std::array<grid::Utf8Cells, Notified - ID + 1> columns;
};
int writeEvents(GridArray& array, const db::Recordset& events, qsizetype from, qsizetype count, int first,
                const QSet<qint64>& known, ColMaxLen& maxLen, EventTexts& texts);

// Orders the rows by the events' "Time", then "ID", ascending; variable rows
// stay beneath their event in "Variable Number" order.
void sortByTime(GridArray& array);

// Keeps the `mostRecent` newest events (by time, then number), wherever they
// stand, with their variable rows; 0 keeps all.
void keepMostRecent(GridArray& array, int mostRecent);
// Drops the events older than `since`, wherever they stand, with their
// variable rows; an invalid `since` drops nothing.
void dropOlderThan(GridArray& array, const QDateTime& since);

// The first row, from the top, whose "ID" is `eventId`, or -1.
int findEvent(const GridArray& array, qint64 eventId);

// Writes an event's variables (name, value records): the first into the
// event row, the others into rows inserted beneath it (Expand Vertical, the
// last Horizontal). The event row gets Minus with two or more variables,
// else Blank. Raises `maxLen` of "Variable" and "Value". Nothing when no row
// carries the number.
void insertVariables(GridArray& array, qint64 eventId, const db::Recordset& variables, ColMaxLen& maxLen);

// For each number: with `keepEvent` collapses the event (its variable rows
// go, Expand becomes Plus); without, removes the event row and its variable
// rows. A number no row carries is skipped.
void removeVariables(GridArray& array, const QList<qint64>& eventIds, bool keepEvent);

// The header-click order: by "ID", then "Variable Number" ascending, then
// the clicked column; the direction of the first and last keys is ascending
// when the clicked column's first value is greater than its last, else
// descending. Returns false (nothing done) for fewer than two rows.
bool sortByHeader(GridArray& array, int column);

} // namespace tracelet::monitor::rows
