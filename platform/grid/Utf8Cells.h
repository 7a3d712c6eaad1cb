#pragma once

#include "platform/grid/CellValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

namespace tracelet::grid {

// A text cell and its length for each distinct UTF-8 text of a column, found
// by its bytes: a log repeats a few thousand names a million times, so each
// becomes a QString (shared by every cell, and by the array's pool) and is
// measured once. Past its limit a column of mostly different texts stops
// growing the cache.
class Utf8Cells {
public:
    struct Cell {
        CellValue value;
        qsizetype length = 0;
        // Where a grid array last kept the text (GridArray::setText).
        quint32 textNumber = 0;
    };

    // `isNew` tells whether the text was met before (always true past the limit).
    // The cell stays valid until the next call.
    Cell& of(QByteArrayView utf8, bool* isNew = nullptr);

private:
    static constexpr qsizetype kLimit = 100000;
    QHash<QByteArray, Cell> cells_;
    Cell uncached_;
};

// A date cell from a day and the milliseconds since its midnight, local time.
inline CellValue dateCell(QDate day, int msOfDay)
{
    return day.isValid() ? CellValue::fromLocalMs(day.toJulianDay() * msPerDay + msOfDay) : CellValue::null();
}

} // namespace tracelet::grid
