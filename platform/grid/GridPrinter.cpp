/*
 * Prints grid rows. The constructor records the shown columns in display order, their widths, and
 * each row's height, which is the wrapped height when the grid shows multiple lines. paint() picks
 * a scale, splits the columns into bands that fit the page width and the rows into pages that fit
 * its height, then draws each band with each row page in turn. Page headers, footers and column
 * headers each take one line height.
 */
#include "platform/grid/GridPrinter.h"

#include "platform/grid/CellPainter.h"
#include "platform/grid/GridView.h"

#include <QHeaderView>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <functional>

namespace tracelet::grid {

GridPrinter::GridPrinter(const GridView& grid, QList<int> rows) : grid_(grid), rows_(std::move(rows))
{
    const QHeaderView& header = *grid.horizontalHeader();
    for (int position = 0; position < header.count(); ++position) {
        const int column = header.logicalIndex(position);
        if (!header.isSectionHidden(column)) {
            columns_ << column;
            widths_ << header.sectionSize(column);
            width_ += widths_.last();
        }
    }
    const CellPainter painter(grid);
    lineHeight_ = painter.lineHeight();
    heights_.reserve(std::size_t(rows_.size()));
    for (int row : rows_) {
        int height = lineHeight_;
        // With single lines every row is one line high; otherwise the tallest wrapped cell among
        // the shown columns sets the row's height.
        if (grid.multipleLines()) {
            for (qsizetype c = 0; c < columns_.size(); ++c)
                height = std::max(height, painter.wrappedHeight(row, columns_[c], widths_[c]));
        }
        heights_.push_back(height);
    }
}

QStringList GridPrinter::pageLine(const QString& text, int page, int pages)
{
    QString line = text;
    line.replace(QStringLiteral("\\p"), QString::number(page));
    line.replace(QStringLiteral("\\P"), QString::number(pages));
    QStringList parts = line.split(QStringLiteral("\\t"));
    // Extra parts merge into the right-hand one: "a\tb\tc\td" gives "a", "b", "cd".
    while (parts.size() > 3)
        parts[parts.size() - 2] += parts.takeLast(); // a fourth part joins the right one
    // Missing parts are filled with empty strings, so callers can always index 0 to 2.
    while (parts.size() < 3)
        parts << QString();
    return parts;
}

double GridPrinter::scaleFor(const QPrinter& printer) const
{
    // At 1 the page shows the grid as large as the screen does.
    const double actual = double(printer.logicalDpiX()) / double(grid_.logicalDpiX());
    // The grid font's pixel size in points at the screen's dpi; e.g. 13 px at 96 dpi is 9.75
    // points.
    const double points = CellPainter(grid_).pixelFont().pixelSize() * 72.0 / double(grid_.logicalDpiX());
    // The scale factor that keeps text at kSmallestPoints: with 9.75 points it is 7 / 9.75, about
    // 0.72. A pixel size of 0 or less gives 1.0, so the grid is not shrunk at all.
    const double smallest = points > 0 ? kSmallestPoints / points : 1.0;
    // fit shrinks the grid to the page width: 1000 grid pixels at an actual factor of 6.25 is 6250
    // printer pixels, so on a 4800-pixel page fit is 0.768. The larger of fit and smallest wins,
    // so columns that still overflow go to further bands.
    const double fit = width_ * actual > printer.width() ? double(printer.width()) / (width_ * actual) : 1.0;
    return actual * std::max(fit, smallest);
}

std::vector<GridPrinter::Band> GridPrinter::bands(double pageWidth) const
{
    std::vector<Band> result;
    Band band;
    double used = 0;
    for (qsizetype c = 0; c < columns_.size(); ++c) {
        // A new band starts only once the current one holds a column, so a column wider than the
        // page gets a band to itself and is clipped.
        if (used + widths_[c] > pageWidth && band.end > band.first) {
            result.push_back(band);
            band = Band{c, c};
            used = 0;
        }
        used += widths_[c];
        band.end = c + 1;
    }
    result.push_back(band);
    return result;
}

std::vector<GridPrinter::Page> GridPrinter::paginate(double pageHeight) const
{
    const PrintSettings& settings = grid_.printSettings();
    // The page header and the page footer each take one line, but only when they are set.
    const double fixed = (settings.pageHeader.isEmpty() ? 0 : lineHeight_) + (settings.pageFooter.isEmpty() ? 0 : lineHeight_);
    std::vector<Page> pages;
    Page page;
    double used = fixed + lineHeight_; // the first page has the column headers
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        const int height = heights_[std::size_t(i)];
        // A page likewise always holds at least one row, even one taller than the page.
        if (used + height > pageHeight && page.end > page.first) {
            pages.push_back(page);
            // Later pages carry column headers only when the settings repeat them; paint() adds
            // headers to the first page of each band.
            page = Page{i, i, settings.repeatColumnHeaders};
            used = fixed + (page.headers ? lineHeight_ : 0);
        }
        used += height;
        page.end = i + 1;
    }
    pages.push_back(page);
    return pages;
}

void GridPrinter::paintLine(QPainter& painter, const QString& text, int top, int width, int page, int pages) const
{
    if (text.isEmpty())
        return;
    const QStringList parts = pageLine(text, page, pages);
    const QRect line(0, top, width, lineHeight_);
    painter.setPen(Qt::black);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[0]);
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, parts[1]);
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, parts[2]);
}

void GridPrinter::paintPage(QPainter& painter, const Band& band, const Page& page, int number, int count,
                            double pageWidth, double pageHeight) const
{
    const PrintSettings& settings = grid_.printSettings();
    const CellPainter cells(grid_);
    painter.setFont(cells.pixelFont());
    int top = 0;
    if (!settings.pageHeader.isEmpty()) {
        paintLine(painter, settings.pageHeader, 0, int(pageWidth), number, count);
        top += lineHeight_;
    }
    // Paints one strip of the band's cells at the current top, each clipped to its cell and to the
    // page, then moves top down by the strip's height.
    const auto across = [&](const std::function<void(int column, const QRect& cell)>& paint, int height) {
        int left = 0;
        for (qsizetype c = band.first; c < band.end; ++c) {
            const QRect cell(left, top, widths_[c], height);
            painter.save();
            painter.setClipRect(cell.intersected(QRect(0, 0, int(pageWidth), int(pageHeight))));
            paint(columns_[c], cell);
            painter.restore();
            left += widths_[c];
        }
        top += height;
    };
    if (page.headers)
        across([&](int column, const QRect& cell) { cells.paintHeader(painter, cell, column); }, lineHeight_);
    for (qsizetype i = page.first; i < page.end; ++i) {
        across([&](int column, const QRect& cell) {
            cells.paintCell(painter, cell, rows_[i], column, CellPainter::RowState::Normal, false);
        }, heights_[std::size_t(i)]);
    }
    painter.setFont(cells.pixelFont());
    // The footer sits on the page's last line, however much room the rows left.
    paintLine(painter, settings.pageFooter, int(pageHeight) - lineHeight_, int(pageWidth), number, count);
}

void GridPrinter::paint(QPrinter& printer) const
{
    QPainter painter(&printer);
    const double scale = scaleFor(printer);
    painter.scale(scale, scale);
    // Page size in grid pixels after scaling; bands and paginate measure against these.
    const double pageWidth = printer.width() / scale;
    const double pageHeight = printer.height() / scale;
    const std::vector<Band> across = bands(pageWidth);
    const std::vector<Page> down = paginate(pageHeight);
    // The total page count, bands times row pages, used for "\P".
    const int count = int(across.size() * down.size());
    int number = 0;
    // Down, then over: every row with the first columns, then with the next.
    for (const Band& band : across) {
        for (std::size_t p = 0; p < down.size(); ++p) {
            // The painter starts on the first page, so a new page is begun only before each later
            // one.
            if (number > 0)
                printer.newPage();
            Page page = down[p];
            // Without repeated headers, each band's first page has them.
            page.headers = page.headers || p == 0;
            paintPage(painter, band, page, ++number, count, pageWidth, pageHeight);
        }
    }
}

} // namespace tracelet::grid
