/*
 * A scrollable preview that stacks the report's pages in one column, kGap pixels apart. Twips are
 * turned into pixels through the zoom and the logical DPI. The scroll bars span every page, while
 * paintEvent draws only the pages in sight, each through Report::drawPage() scaled into its page
 * rectangle. In a fit mode the zoom is worked out again on each resize. The current page follows
 * scrolling or explicit turns, and each change is announced by currentPageChanged.
 */
#include "TLViewer/reports/ReportView.h"

#include "TLViewer/reports/Report.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tracelet::viewer {

namespace {

constexpr int kGap = 12; // pixels around and between pages

} // namespace

ReportView::ReportView(QWidget* parent) : QAbstractScrollArea(parent)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
}

void ReportView::setReport(const Report* report)
{
    report_ = report;
    // The view always emits page 0 here, even when 0 was already current, because it does not go
    // through setCurrent().
    current_ = 0;
    applyFit();
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit currentPageChanged(0);
}

int ReportView::pageCount() const { return report_ ? report_->pageCount() : 0; }

void ReportView::setCurrentPage(int page)
{
    if (pageCount() == 0)
        return;
    page = std::clamp(page, 0, pageCount() - 1);
    // While the scroll bar moves, scrollContentsBy() would pick the page a third of the way down
    // the view. turning_ stops that guess, so the requested page becomes the current one.
    turning_ = true;
    verticalScrollBar()->setValue(page * pageStride());
    turning_ = false;
    setCurrent(page);
}

void ReportView::setZoom(double zoom)
{
    // An explicit zoom ends any fit mode. The page is saved before the scroll range changes so the
    // view can return to it.
    fit_ = Fit::None;
    const int page = current_;
    zoom_ = std::clamp(zoom, 0.05, 8.0);
    updateScrollBars();
    setCurrentPage(page);
    viewport()->update();
}

void ReportView::setFit(Fit fit)
{
    fit_ = fit;
    const int page = current_;
    applyFit();
    updateScrollBars();
    setCurrentPage(page);
    viewport()->update();
}

QSizeF ReportView::pageSize() const
{
    if (!report_)
        return {};
    // Paper twips times the zoom times DPI/1440. For example, 12240 twips at 96 DPI and zoom 1
    // give 816 pixels.
    return report_->paperSize() * (zoom_ * logicalDpiX() / 1440.0);
}

int ReportView::pageStride() const { return int(std::ceil(pageSize().height())) + kGap; }

QRectF ReportView::pageRect(int page) const
{
    const QSizeF size = pageSize();
    const double free = viewport()->width() - size.width();
    // The page is centered when the free width is more than two gaps. Otherwise it starts at kGap
    // and moves with the horizontal scroll bar.
    const double x = free > 2 * kGap ? free / 2 : kGap - horizontalScrollBar()->value();
    const double y = kGap + double(page) * pageStride() - verticalScrollBar()->value();
    return {QPointF(x, y), size};
}

void ReportView::paintEvent(QPaintEvent*)
{
    painted_.clear();
    if (pageCount() == 0)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int stride = pageStride();
    const int top = verticalScrollBar()->value();
    // Page p stands from kGap + p * stride to (p + 1) * stride.
    const int first = top / stride;
    // The last page drawn is the last whose top, kGap + p·stride, lies above the viewport's
    // bottom. For example, with a stride of 1068, a top of 0 and a height of 800: (800 − 12 −
    // 1)/1068 = 0, so only page 0 is drawn.
    const int last = std::min(pageCount() - 1, (top + viewport()->height() - kGap - 1) / stride);
    for (int page = first; page <= last; ++page) {
        const QRectF rect = pageRect(page);
        // The shadow is offset 3 pixels right and down, under the white page.
        painter.fillRect(rect.translated(3, 3), palette().shadow());
        painter.fillRect(rect, Qt::white);
        painter.save();
        painter.setClipRect(rect);
        painter.translate(rect.topLeft());
        // This scale maps the paper's twips onto the page's pixel width, so drawPage() can paint
        // in twips.
        const double scale = rect.width() / report_->paperSize().width();
        painter.scale(scale, scale);
        report_->drawPage(painter, page);
        painter.restore();
        painted_.append(page);
    }
}

void ReportView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (fit_ == Fit::None) {
        updateScrollBars();
        return;
    }
    const int page = current_;
    applyFit();
    updateScrollBars();
    setCurrentPage(page);
}

void ReportView::scrollContentsBy(int, int)
{
    viewport()->update();
    if (!turning_ && pageCount() > 0)
        setCurrent(std::min(pageCount() - 1, (verticalScrollBar()->value() + viewport()->height() / 3) / pageStride()));
}

void ReportView::applyFit()
{
    if (!report_ || fit_ == Fit::None)
        return;
    // The fit is measured at zoom 1. WholePage takes the smaller of the width and height ratios,
    // and both modes are held to 0.05–8 like setZoom().
    const QSizeF paper = report_->paperSize() * (logicalDpiX() / 1440.0);
    const double across = double(viewport()->width() - 2 * kGap) / paper.width();
    const double down = double(viewport()->height() - 2 * kGap) / paper.height();
    zoom_ = std::clamp(fit_ == Fit::PageWidth ? across : std::min(across, down), 0.05, 8.0);
}

void ReportView::updateScrollBars()
{
    const QSizeF size = pageSize();
    const qint64 height = qint64(pageCount()) * pageStride() + kGap;
    // The height is summed in 64 bits because many pages could pass the int range. The range is
    // then capped at INT_MAX, because scroll bar ranges are int.
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - viewport()->height(), 0, INT_MAX)));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(size.width())) + 2 * kGap - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void ReportView::setCurrent(int page)
{
    // A signal is sent only when the page really changes.
    if (page == current_)
        return;
    current_ = page;
    emit currentPageChanged(page);
}

} // namespace tracelet::viewer
