#pragma once

#include <QList>
#include <QString>

namespace tracelet::grid {

class GridView;

// Comma-separated export of a grid, in UTF-8 with CR LF line ends: a header
// line of the shown columns' captions in display order, then one line per
// row (in the order given), the shown columns in display order; columns
// that are not exported (GridColumn::isExported) are left out. Fields as
// RFC 4180: one holding a comma, a double quote, CR or LF goes in double
// quotes with its quotes doubled. Values: dates "yyyy-MM-dd HH:mm:ss",
// truth values "True"/"False", numbers plain, texts as stored (a leading
// "=", "+", "-" or "@" too), null and unfilled cells empty.
class GridCsvExport {
public:
    explicit GridCsvExport(const GridView& grid) : grid_(grid) {}

    // The whole file's text.
    QString text(const QList<int>& rows) const;
    // Writes the file (replacing it); throws tracelet::Error when it cannot.
    void write(const QString& path, const QList<int>& rows) const;

private:
    const GridView& grid_;
};

} // namespace tracelet::grid
