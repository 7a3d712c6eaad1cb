#pragma once

#include "TLViewer/ViewerGrid.h"
#include "platform/db/Recordset.h"
#include "platform/grid/Utf8Cells.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <utility>

namespace tracelet::grid {
class GridArray;
class GridView;
} // namespace tracelet::grid

// Turning fetched events into grid rows: the saved filter and the filling
// of the grid array.
namespace tracelet::viewer {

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

// Fills an empty array piece by piece with one closed event row per fetched
// event (field n in column n + 2), raising the longest lengths and noting
// each new category with the picture of the first row that names it.
class EventArrayFill {
public:
    EventArrayFill(grid::GridArray& array, ColMaxLen& lengths);

    void add(const db::Recordset& rs);
    // Orders the rows by time, ties by event number.
    void finish();
    // Gives the grid each category noted, in the order first met.
    void addCategoryItems(grid::GridView& grid) const;

private:
    // Each category keeps the picture of the first row that names it.
    void noteCategory(const QString& category, const QVariant& icon);

    grid::GridArray& array_;
    ColMaxLen& lengths_;
    std::array<grid::Utf8Cells, col::kCount> texts_; // each text column's, across pieces
    QSet<QString> categoriesSeen_;
    QList<std::pair<QString, QVariant>> categories_;
};

// All of it at once: fills, orders, and gives the grid the categories.
void fillEventArray(grid::GridArray& array, const db::Recordset& rs, ColMaxLen& lengths, grid::GridView& grid);

} // namespace tracelet::viewer
