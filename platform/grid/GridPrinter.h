#pragma once

#include <QList>
#include <QString>

#include <vector>

class QPainter;
class QPrinter;

namespace tracelet::grid {

class GridView;

// Lays rows of a grid out on pages and paints them: the shown columns in
// display order at their screen widths, scaled down to the page width when
// wider; whole rows per page; the column headers on every page when the
// print settings repeat them, else on the first; cells as the grid draws
// them, in the grid font; the page header above and the page footer below,
// each in three parts (left, centre, right) split by "\t", "\p" the page
// number and "\P" the number of pages.
class GridPrinter {
public:
    GridPrinter(const GridView& grid, QList<int> rows);

    // Paints every page on `printer` (a print job's PagePainter).
    void paint(QPrinter& printer) const;

    // The header or footer `text` for page `page` of `pages`: its three parts.
    static QStringList pageLine(const QString& text, int page, int pages);

private:
    struct Page {
        qsizetype first = 0; // index into rows_
        qsizetype end = 0;
        bool headers = true;
    };
    std::vector<Page> paginate(double pageHeight) const;
    void paintLine(QPainter& painter, const QString& text, int top, int width, int page, int pages) const;

    const GridView& grid_;
    QList<int> rows_;
    QList<int> columns_; // shown columns in display order
    std::vector<int> heights_;
    int width_ = 0;      // of the shown columns, in grid pixels
    int lineHeight_ = 0;
};

} // namespace tracelet::grid
