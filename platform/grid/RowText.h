#pragma once

#include <QList>
#include <QString>

namespace tracelet::grid {

class GridArray;

// The text of rows for the clipboard and drag-out: per row every column of
// the array in array order (hidden ones too), each value in its default text
// form (CellValue::toText) joined by TAB, rows joined by CR LF, no line end
// after the last. A value holding a TAB, CR or LF goes in double quotes with
// its quotes doubled, so a paste keeps rows and columns; any other value is
// as it stands. Empty for no rows.
QString rowText(const GridArray& array, const QList<int>& rows);

// One value of row text or CSV in double quotes, its quotes doubled.
QString quoted(const QString& value);

} // namespace tracelet::grid
