/*
 * Builds comma-separated text from a grid. text() walks the header in visual order to collect the
 * shown, exported columns, writes their captions as one line, then writes one line per requested
 * row, read from the bound array. write() checks the target and stores that text as UTF-8 through
 * QSaveFile.
 */
#include "platform/grid/GridCsvExport.h"

#include "platform/base/Error.h"
#include "platform/grid/GridArray.h"
#include "platform/grid/GridView.h"
#include "platform/grid/RowText.h"

#include <QHeaderView>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace tracelet::grid {

namespace {

QString field(const QString& value)
{
    // Only values holding a comma, quote, CR or LF are quoted; all others are written as they are.
    const bool quote = value.contains(u',') || value.contains(u'"') || value.contains(u'\r') || value.contains(u'\n');
    return quote ? quoted(value) : value;
}

// "yyyy-MM-dd HH:mm:ss", written digit by digit: an export formats a date per row.
QString isoDate(QDate date, QTime time)
{
    // Room for the 19 characters of the pattern plus the terminating NUL; snprintf never writes
    // past it.
    char text[20];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(), time.hour(),
                  time.minute(), time.second());
    return QString::fromLatin1(text, 19);
}

QString csvValue(const CellValue& value)
{
    switch (value.kind()) {
    case CellValue::Kind::Date: return isoDate(value.date(), value.time());
    // Fifteen significant digits in 'g' form, so 0.1 is written "0.1" rather than a longer binary
    // expansion.
    case CellValue::Kind::Real: return QString::number(value.real(), 'g', 15);
    default: return value.toText();
    }
}

} // namespace

QString GridCsvExport::text(const QList<int>& rows) const
{
    QList<int> columns;
    const QHeaderView& header = *grid_.horizontalHeader();
    for (int position = 0; position < header.count(); ++position) {
        const int column = header.logicalIndex(position);
        if (!header.isSectionHidden(column) && grid_.column(column).isExported())
            columns << column;
    }
    QString out;
    for (qsizetype i = 0; i < columns.size(); ++i)
        out += (i ? QStringLiteral(",") : QString()) + field(grid_.column(columns[i]).caption());
    out += QStringLiteral("\r\n");
    const GridArray* array = grid_.array();
    for (int row : rows) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i)
                out += u',';
            // A column past the array's columns, or no bound array, gives an empty field. The
            // comma is still written, so every line has as many fields as the caption line.
            if (array && columns[i] < array->columnCount())
                out += field(csvValue(array->value(row, columns[i])));
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

void GridCsvExport::write(const QString& path, const QList<int>& rows) const
{
    // Saving goes through a new file renamed over the old one, which would put a
    // regular file in place of a device or pipe: such a target is refused.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        throw Error(QStringLiteral("Export"), QStringLiteral("Cannot write %1: not a regular file").arg(path));
    QSaveFile file(path);
    // If open, write or commit fails, an error is thrown with QSaveFile's message. The target is
    // replaced only at commit, so an earlier failure leaves the old file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(text(rows).toUtf8()) < 0 || !file.commit())
        throw Error(QStringLiteral("Export"), QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace tracelet::grid
