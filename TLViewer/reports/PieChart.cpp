/*
 * Draws a report's pie chart and legend with QPainter in twips. drawPieChart places the circle at
 * the box's left. drawSlices turns running group counts into sixteenth-degree angles. drawLegend
 * lists the largest groups to the circle's right, with fitted names and right-aligned figures. The
 * painter's state is saved and restored around all of it, so the caller keeps its pen, brush and
 * hints.
 */
#include "TLViewer/reports/PieChart.h"

#include "TLViewer/reports/FittedText.h"

#include <QPainter>

#include <algorithm>
#include <numeric>

namespace tracelet::viewer {

namespace {

constexpr int kFullCircle = 360 * 16; // QPainter's angles are in 1/16 degree
constexpr qreal kDiameter = 3000;
constexpr qreal kLegendGap = 240;
constexpr qreal kLegendLine = 240;
constexpr qreal kSwatch = 110;
constexpr qreal kNameWidth = 1150;
constexpr int kLegendEntries = 15;

// Example: index 0 gives hue 0, index 1 gives hue 137, and index 2 gives int(275.016), which is
// 275.
QColor sliceColour(int index)
{
    // Steps of the golden angle keep neighbouring slices far apart in hue.
    return QColor::fromHsv(int(index * 137.508) % 360, 170, 225);
}

QFont legendFont()
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(160); // 8 points, readable beside the chart
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Qt measures angles counter-clockwise from three o'clock. Starting at 90*16 with a negative span
// puts the first slice at twelve o'clock and runs the slices clockwise.
void drawSlices(QPainter& painter, const QRectF& circle, const QList<ReportData::Group>& groups, qsizetype total)
{
    painter.setPen(Qt::NoPen);
    qsizetype counted = 0;
    int start = 0;
    for (int g = 0; g < groups.size(); ++g) {
        counted += groups[g].count;
        // Each edge is placed from the running count, so rounding never adds up.
        const int end = int(qRound64(double(counted) * kFullCircle / double(total)));
        // Groups whose share rounds to no angle are skipped. Example: a total of 3 with counts 1,
        // 1, 1 gives edges at 1920, 3840 and 5760, so the last slice ends exactly at the full
        // circle.
        if (end > start) {
            painter.setBrush(sliceColour(g));
            painter.drawPie(circle, 90 * 16 - start, start - end);
        }
        start = end;
    }
}

void drawLegend(QPainter& painter, const QRectF& area, const QList<ReportData::Group>& groups, qsizetype total)
{
    std::vector<int> largest(std::size_t(groups.size()));
    std::iota(largest.begin(), largest.end(), 0);
    const auto shown = std::min<std::size_t>(largest.size(), kLegendEntries);
    // Only the first `shown` positions are sorted: by count, largest first, with ties kept in
    // group order. The unsorted rest is cut off by the resize.
    std::partial_sort(largest.begin(), largest.begin() + qsizetype(shown), largest.end(),
                      [&](int a, int b) { return groups[a].count > groups[b].count || (groups[a].count == groups[b].count && a < b); });
    largest.resize(shown);

    const qsizetype more = groups.size() - qsizetype(shown);
    // The block is one line taller when a "more" line follows. It is centred vertically, or starts
    // at the area's top when it is taller than the area.
    const qreal height = kLegendLine * qreal(shown + (more > 0 ? 1 : 0));
    qreal y = area.top() + std::max<qreal>(0, (area.height() - height) / 2);
    const QFont font = legendFont();
    FittedText names(font, kNameWidth);
    // The figures get the width left after the swatch, a swatch-wide gap and the name column. They
    // are right-aligned by starting each one its measured advance left of the area's right edge.
    FittedText figures(font, area.width() - kSwatch * 2 - kNameWidth);
    painter.setFont(font);
    for (int g : largest) {
        painter.fillRect(QRectF(area.left(), y + (kLegendLine - kSwatch) / 2, kSwatch, kSwatch), sliceColour(g));
        const qreal baseline = y + names.ascent();
        painter.setPen(Qt::black);
        painter.drawText(QPointF(area.left() + kSwatch * 2, baseline), names.fit(groups[g].name));
        const QString figure = figures.fit(
            QStringLiteral("%1 (%2%)").arg(groups[g].count).arg(100.0 * double(groups[g].count) / double(total), 0, 'f', 1));
        painter.drawText(QPointF(area.right() - figures.advance(figure), baseline), figure);
        y += kLegendLine;
    }
    if (more > 0)
        painter.drawText(QPointF(area.left() + kSwatch * 2, y + names.ascent()), QStringLiteral("%1 more").arg(more));
}

} // namespace

void drawPieChart(QPainter& painter, const QRectF& box, const QList<ReportData::Group>& groups, qsizetype total)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(box.left() + 200, box.center().y() - kDiameter / 2, kDiameter, kDiameter);
    // With no rows there is nothing to divide by, so only the outline is drawn.
    if (total > 0)
        drawSlices(painter, circle, groups, total);
    // The outline is drawn after the slices, over their edges, with no brush so the slices stay
    // visible.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 10));
    painter.drawEllipse(circle);
    const qreal legendLeft = circle.right() + kLegendGap;
    drawLegend(painter, QRectF(legendLeft, box.top(), box.right() - legendLeft, box.height()), groups, total);
    painter.restore();
}

} // namespace tracelet::viewer
