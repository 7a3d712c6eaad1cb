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
// wider but never so far that text is smaller than 7 points. Columns that
// still do not fit go on further pages, as a spreadsheet prints: all rows
// with the first columns, then all rows with the next, each page with the
// page header above, the page footer below and the column headers (on every
// page when the print settings repeat them, else on the first page of each
// band of columns). Rows are whole on a page; cells are drawn as the grid
// draws them, in the grid font. Header and footer have three parts (left,
// centre, right) split by "\t"; "\p" is the page number and "\P" the number
// of pages.
class GridPrinter {
public:
    // The smallest text on paper, in points.
    static constexpr double kSmallestPoints = 7.0;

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
    struct Band {
        qsizetype first = 0; // index into columns_
        qsizetype end = 0;
    };
    // The scale from grid pixels to printer pixels.
    double scaleFor(const QPrinter& printer) const;
    std::vector<Band> bands(double pageWidth) const;
    std::vector<Page> paginate(double pageHeight) const;
    void paintLine(QPainter& painter, const QString& text, int top, int width, int page, int pages) const;
    void paintPage(QPainter& painter, const Band& band, const Page& page, int number, int count, double pageWidth,
                   double pageHeight) const;

    const GridView& grid_;
    QList<int> rows_;
    QList<int> columns_; // shown columns in display order
    QList<int> widths_;  // theirs, in grid pixels
    std::vector<int> heights_;
    int width_ = 0;      // of the shown columns, in grid pixels
    int lineHeight_ = 0;
};

} // namespace tracelet::grid
