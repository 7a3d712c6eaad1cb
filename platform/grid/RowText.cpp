/*
 * Builds clipboard text for rows: one line per row, cells joined by tabs, and only values holding
 * a tab, CR or LF go in quotes.
 */
#include "platform/grid/RowText.h"

#include "platform/grid/GridArray.h"

namespace tracelet::grid {

QString quoted(const QString& value)
{
    QString text = value;
    // Doubles each quote before wrapping, so a"b becomes "a""b".
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QString rowText(const GridArray& array, const QList<int>& rows)
{
    QString text;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        if (i > 0)
            text += QStringLiteral("\r\n");
        for (int column = 0; column < array.columnCount(); ++column) {
            if (column > 0)
                text += u'\t';
            const QString value = array.value(row, column).toText();
            // A value with quotes but no tab or line break stays as it is.
            const bool splits = value.contains(u'\t') || value.contains(u'\r') || value.contains(u'\n');
            text += splits ? quoted(value) : value;
        }
    }
    return text;
}

} // namespace tracelet::grid
