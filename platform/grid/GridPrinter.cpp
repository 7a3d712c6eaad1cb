#include "platform/grid/GridPrinter.h"

#include "platform/grid/CellPainter.h"
#include "platform/grid/GridView.h"

#include <QHeaderView>
#include <QPainter>
#include <QPrinter>

namespace tracelet::grid {

GridPrinter::GridPrinter(const GridView& grid, QList<int> rows) : grid_(grid), rows_(std::move(rows))
{
    const QHeaderView& header = *grid.horizontalHeader();
    for (int position = 0; position < header.count(); ++position) {
        const int column = header.logicalIndex(position);
        if (!header.isSectionHidden(column)) {
            columns_ << column;
            width_ += header.sectionSize(column);
        }
    }
    const CellPainter painter(grid);
    lineHeight_ = painter.lineHeight();
    heights_.reserve(std::size_t(rows_.size()));
    for (int row : rows_) {
        int height = lineHeight_;
        if (grid.multipleLines()) {
            for (int column : columns_)
                height = std::max(height, painter.wrappedHeight(row, column, header.sectionSize(column)));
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
    while (parts.size() > 3)
        parts[parts.size() - 2] += parts.takeLast(); // a fourth part joins the right one
    while (parts.size() < 3)
        parts << QString();
    return parts;
}

std::vector<GridPrinter::Page> GridPrinter::paginate(double pageHeight) const
{
    const PrintSettings& settings = grid_.printSettings();
    const double fixed = (settings.pageHeader.isEmpty() ? 0 : lineHeight_) + (settings.pageFooter.isEmpty() ? 0 : lineHeight_);
    std::vector<Page> pages;
    Page page;
    double used = fixed + lineHeight_; // the first page has the column headers
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        const int height = heights_[std::size_t(i)];
        if (used + height > pageHeight && page.end > page.first) {
            pages.push_back(page);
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

void GridPrinter::paint(QPrinter& printer) const
{
    QPainter painter(&printer);
    // Grid pixels to printer pixels, and down to the page width when wider.
    double scale = double(printer.logicalDpiX()) / double(grid_.logicalDpiX());
    if (width_ * scale > printer.width())
        scale = double(printer.width()) / double(width_);
    painter.scale(scale, scale);
    const int pageWidth = int(printer.width() / scale);
    const double pageHeight = printer.height() / scale;
    const std::vector<Page> pages = paginate(pageHeight);
    const PrintSettings& settings = grid_.printSettings();
    const CellPainter cells(grid_);
    for (std::size_t number = 0; number < pages.size(); ++number) {
        if (number > 0)
            printer.newPage();
        const Page& page = pages[number];
        const int count = int(pages.size());
        painter.setFont(cells.pixelFont());
        int top = 0;
        if (!settings.pageHeader.isEmpty()) {
            paintLine(painter, settings.pageHeader, 0, pageWidth, int(number) + 1, count);
            top += lineHeight_;
        }
        if (page.headers) {
            int left = 0;
            for (int column : columns_) {
                const int width = grid_.horizontalHeader()->sectionSize(column);
                cells.paintHeader(painter, QRect(left, top, width, lineHeight_), column);
                left += width;
            }
            top += lineHeight_;
        }
        for (qsizetype i = page.first; i < page.end; ++i) {
            const int height = heights_[std::size_t(i)];
            int left = 0;
            for (int column : columns_) {
                const int width = grid_.horizontalHeader()->sectionSize(column);
                painter.save();
                painter.setClipRect(QRect(left, top, width, height));
                cells.paintCell(painter, QRect(left, top, width, height), rows_[i], column,
                                CellPainter::RowState::Normal, false);
                painter.restore();
                left += width;
            }
            top += height;
        }
        painter.setFont(cells.pixelFont());
        paintLine(painter, settings.pageFooter, int(pageHeight) - lineHeight_, pageWidth, int(number) + 1, count);
    }
}

} // namespace tracelet::grid
