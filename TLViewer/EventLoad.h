#pragma once

#include "platform/db/Recordset.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tracelet::grid {
class GridArray;
class GridView;
} // namespace tracelet::grid

// Turning fetched events into grid rows: the saved filter and the filling
// of the grid array.
namespace tracelet::viewer {

class ColMaxLen;

// One term of the saved filter.
struct FilterTerm {
    enum Kind { Equals, LaterThanDay, Flagged };
    Kind kind = Equals;
    QString field; // the recordset field compared
    QString value; // Equals: the text; LaterThanDay: the stored date
};

// The terms switched on in the "Filter" section, in the order they join:
// Severity, Event, Category, Application, Machine, User, Time, Flagged.
QList<FilterTerm> savedFilterTerms();

// The day of a filter date as stored, "#M/D/YYYY#"; invalid for other text.
QDate filterDay(const QString& stored);

// The rows of `rs` every term keeps: a text equal to the value without
// regard to case (apostrophes and all), a time later than the start of the
// saved day, a set flag. No terms keep every row. Throws tracelet::Error
// when a term's field is missing or its date is no date.
db::Recordset ApplyFilter(const db::Recordset& rs, const QList<FilterTerm>& terms);

// Fills the empty array with one closed event row per fetched event (field
// n in column n + 2), raising the longest lengths and giving each new
// category its picture, then orders the rows by time, ties by event number.
void fillEventArray(grid::GridArray& array, const db::Recordset& rs, ColMaxLen& lengths, grid::GridView& grid);

} // namespace tracelet::viewer
