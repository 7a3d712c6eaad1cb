/*
 * Lays a report out for one paper and draws its pages. setPaper works out a scale that fits the
 * layout's width inside quarter-inch margins, then rebuilds the page breaks for the body height
 * left on each page. drawPage maps the layout into those margins. print runs a paged device
 * through every page. ReportPainter draws the bands of each page.
 */
#include "TLViewer/reports/Report.h"

#include "TLViewer/reports/ReportPainter.h"
#include "platform/base/Error.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace tracelet::viewer {

namespace {

constexpr double kTwipsPerPoint = 20;
constexpr double kMargin = 360; // a quarter inch

// Sets the painter to twips of the paper, with the paper's corner at the origin.
void toPaperTwips(QPainter& painter, QPagedPaintDevice& device)
{
    // There are 1440 twips to the inch, so dots per inch over 1440 gives device units per twip.
    painter.scale(device.logicalDpiX() / 1440.0, device.logicalDpiY() / 1440.0);
    const auto* printer = dynamic_cast<const QPrinter*>(&device);
    // Unless a printer is in full-page mode, the device's origin is at its paintable area.
    // Translating back by that area's corner puts the origin at the paper's corner, so the
    // report's own margins apply.
    if (!printer || !printer->fullPage())
        painter.translate(-device.pageLayout().paintRectPoints().topLeft() * kTwipsPerPoint);
}

} // namespace

Report::Report(const ReportDefinition& definition, db::Recordset rows, const QPageLayout& paper, QDate printDate)
    : definition_(definition), data_(std::move(rows), definition.topicField),
      painter_(std::make_unique<ReportPainter>(definition_, data_, printDate))
{
    setPaper(paper);
}

Report::~Report() = default;

void Report::setPaper(const QPageLayout& paper)
{
    const QSizeF size = paper.fullRectPoints().size() * kTwipsPerPoint;
    // Only the paper's size matters: for the same size, the page breaks already built are kept.
    if (pages_ && size == paperSize_)
        return;
    paper_ = paper;
    paperSize_ = size;
    const QSizeF printable = size - QSizeF(2 * kMargin, 2 * kMargin);
    // The layout is never scaled up. Example: a layout 15000 twips wide on a printable width of
    // 11520 gives a scale of 0.768, and the page holds 1/0.768 as many layout twips in height.
    scale_ = std::min(1.0, printable.width() / definition_.layoutWidth);
    pageHeight_ = printable.height() / scale_;
    // Body height in layout twips: the page height less the page header and footer.
    const int body = int(pageHeight_) - definition_.pageHeaderHeight - definition_.pageFooterHeight;
    pages_ = std::make_unique<ReportPages>(data_, definition_, body);
}

void Report::drawPage(QPainter& painter, int page) const
{
    painter.save();
    // Translating before scaling keeps the margins in paper twips, while the layout draws in its
    // own scaled twips.
    painter.translate(kMargin, kMargin);
    painter.scale(scale_, scale_);
    painter_->drawPage(painter, page, pages_->bands(page), pageHeight_);
    painter.restore();
}

void Report::print(QPagedPaintDevice& device)
{
    // The report is laid out again for the device's own paper, so the page breaks match what is
    // printed.
    setPaper(device.pageLayout());
    QPainter painter;
    if (!painter.begin(&device))
        throw Error(QStringLiteral("Print"), QStringLiteral("The report's pages cannot be written."));
    toPaperTwips(painter, device);
    for (int page = 0; page < pageCount(); ++page) {
        // begin() opens the first page; newPage() is needed only between pages.
        if (page > 0 && !device.newPage())
            throw Error(QStringLiteral("Print"), QStringLiteral("The report's pages cannot be written."));
        drawPage(painter, page);
    }
    if (!painter.end())
        throw Error(QStringLiteral("Print"), QStringLiteral("The report's pages cannot be written."));
}

} // namespace tracelet::viewer
