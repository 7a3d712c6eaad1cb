#pragma once

#include "platform/grid/LongestTexts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QVariant>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace tracelet::grid {
class GridView;
}

// The main window's event grid: the layout of its array, the outline values
// of the expander column, the longest-text memory behind the column widths,
// and the routines that program the grid's look, column order, visibility
// and widths.
namespace tracelet::viewer {

// Columns of the grid array; grid column n shows array column n.
namespace col {
enum : int {
    VariableNumber = 0,
    Expand = 1,
    ID = 2,
    Icon = 3,
    Time = 4,
    Computer = 5,
    Flag = 6,
    Application = 7,
    Category = 8,
    Function = 9,
    Name = 10,
    Description = 11,
    Severity = 12,
    Project = 13,
    User = 14,
    Notified = 15,
    Variable = 16,
    Value = 17,
};
inline constexpr int kCount = 18;
// Where the event fields land: field n of a loaded row goes to column n + 2.
inline constexpr int kFirstField = ID;
} // namespace col

// The captions, in array order.
const QStringList& gridCaptions();

// The expander column's values; above Minus marks a variable row.
enum ExpandCol : int { Blank = 0, Plus = 1, Minus = 2, Vertical = 3, Horizontal = 4 };

// Per text column, the length of the longest text placed in it since the
// window opened (every entry starts at 9 and never goes down), and the
// longest texts themselves, measured in the grid font for the widths.
class ColMaxLen {
public:
    static constexpr int kStart = 9;
    ColMaxLen() { entries_.fill(kStart); }
    int operator[](int column) const { return entries_[std::size_t(column)]; }
    // Raises the entry of `column` to `length` when that is longer.
    void raise(int column, qsizetype length)
    {
        int& entry = entries_[std::size_t(column)];
        if (length > entry)
            entry = int(std::min<qsizetype>(length, std::numeric_limits<int>::max()));
    }
    // Raises the entry to the length of `text` and keeps the text when it
    // is among the column's longest.
    void raise(int column, const QString& text)
    {
        raise(column, text.size());
        texts_.offer(column, text);
    }
    QStringList longestTexts(int column) const { return texts_.of(column); }

private:
    std::array<int, col::kCount> entries_{};
    grid::LongestTexts texts_;
};

// The one-time look: styles, locked columns, the pictures of the expander,
// Flag and Severity cells and the Category column; ends with hideGridColumns.
void SetupGrid(grid::GridView& grid);
// The display order of the columns.
void MoveGridColumns(grid::GridView& grid);
// Shows each switchable column exactly when its "Column" setting is "show".
void hideGridColumns(grid::GridView& grid);
// Sizes the Variable and Value columns (`Which` "Variables") or the event
// columns (anything else) from `ColMaxLen`, unless "AutoSize" is off: the
// width rule gives the least width, and a column whose longest texts or
// header need more in the grid font gets what they need.
void Autosize(grid::GridView& grid, const ColMaxLen& lengths, const QString& Which);
// Pixels per character of the grid's font: its point size times 0.8765.
float characterWidth(const grid::GridView& grid);

// Whether the column of that caption has a value item for `text`.
bool InValueList(const grid::GridView& grid, const QString& Column, const QString& Text);
// Gives each category (named once, with its icon) its picture left of its
// text; a category keeps the picture it was first given.
void addCategoryItems(grid::GridView& grid, const QList<std::pair<QString, QVariant>>& categories);
// A dark grey divider at every column's right side.
void setColumnDividers(grid::GridView& grid);

} // namespace tracelet::viewer
