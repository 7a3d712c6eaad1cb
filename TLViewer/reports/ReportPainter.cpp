/*
 * Paints one page of a report in the definition's twips. The constructor makes a FittedText box
 * for each text place from the definition's fonts and widths, looks up the data column of each
 * field, and works out how much the date column must be narrowed. drawPage() stacks the report
 * header (first page only), the page header and the page's bands, then puts the page number at the
 * bottom. Every text goes through put(), which cuts the text to its box, sets the font only when
 * it changes, and aligns right or squeezes when asked.
 */
#include "TLViewer/reports/ReportPainter.h"

#include "TLViewer/reports/HeaderPicture.h"
#include "TLViewer/reports/PieChart.h"
#include "TLViewer/reports/ReportData.h"
#include "TLViewer/reports/ReportDefinition.h"

#include <QPainter>

namespace tracelet::viewer {

namespace {

QFont fontOf(const ReportFont& spec)
{
    QFont font(spec.family);
    // One point is 20 twips, so a 10-point font is 200 units high in the painter's twip space.
    font.setPixelSize(spec.points * 20); // the painter counts in twips
    font.setBold(spec.bold);
    font.setUnderline(spec.underline);
    // Hinting would make widths depend on the device; a page measures alike everywhere.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The widest text a date of the report can have in `font`.
qreal widestDate(const QFont& font)
{
    const QFontMetricsF metrics(font);
    QChar widestDigit = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QChar(digit);
    }
    qreal widest = 0;
    for (const char* marker : {"AM", "PM"}) {
        QString text = QStringLiteral("00/00/0000 00:00:00 ") + QLatin1String(marker);
        text.replace(u'0', widestDigit);
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    return widest;
}

// The room a date keeps free before the next column, which starts where the
// date's column ends: a blank's width.
constexpr qreal kDateGap = 50;

} // namespace

ReportPainter::Fonts::Fonts(const ReportDefinition& definition)
    : title(fontOf(definition.titleFont)), text(fontOf(definition.textFont)), bold(fontOf(definition.boldFont)),
      heading(fontOf(definition.headingFont))
{
}

ReportPainter::ReportPainter(const ReportDefinition& definition, const ReportData& data, QDate printDate)
    : ReportPainter(definition, data, printDate, Fonts(definition))
{
}

// The boxes of one font share one QFont, so telling whether the painter
// already holds a box's font is cheap.
ReportPainter::ReportPainter(const ReportDefinition& definition, const ReportData& data, QDate printDate,
                             const Fonts& fonts)
    : definition_(definition), data_(data), printDate_(QLocale::c().toString(printDate, u"M/d/yyyy")),
      title_(fonts.title, definition.titleBox.width()), printDateBox_(fonts.text, definition.printDateBox.width()),
      groupName_(fonts.bold, definition.columns[0].fieldWidth), count_(fonts.bold, definition.countWidth),
      pageNumber_(fonts.text, definition.pageNumberBox.width())
{
    for (std::size_t c = 0; c < definition.columns.size(); ++c) {
        const ReportColumn& column = definition.columns[c];
        headings_.emplace_back(fonts.heading, column.headingBox.width());
        fieldColumns_[c] = data.fieldIndex(column.field);
        // A date is never cut, since its end tells morning from afternoon: one
        // wider than its column is drawn narrower instead, all dates alike.
        const qreal room = column.fieldWidth - kDateGap;
        // Only the TimeStamps field is checked. For example, a 1778-wide field leaves a room of
        // 1728. If the widest date measured 1900, the box would be 1900 wide and squeezed by
        // 1728/1900, about 0.91.
        const qreal dateWidth = column.field == QStringLiteral("TimeStamps") ? widestDate(fonts.text) : 0;
        if (dateWidth > room) {
            // fields_ gets exactly one box per column, so fields_[c], fieldColumns_[c] and
            // fieldSqueeze_[c] all refer to definition.columns[c].
            fields_.emplace_back(fonts.text, dateWidth);
            fieldSqueeze_[c] = room / dateWidth;
        } else {
            fields_.emplace_back(fonts.text, column.fieldWidth);
        }
    }
}

void ReportPainter::drawPage(QPainter& painter, int page, const std::vector<Band>& bands, double height)
{
    // The painter may be new for each page, so put() must not assume it already holds the font of
    // the last box drawn.
    fontInUse_ = nullptr;
    painter.setPen(Qt::black);
    auto band = bands.begin();
    double top = 0;
    // The report header opens the report, above the first page's header, so
    // the column headings stand right over the first rows.
    if (band != bands.end() && band->kind == Band::ReportHeader) {
        drawReportHeader(painter, top);
        top += definition_.reportHeaderHeight;
        ++band;
    }
    drawPageHeader(painter, top);
    top += definition_.pageHeaderHeight;
    for (; band != bands.end(); ++band) {
        drawBand(painter, *band, top);
        top += heightOf(*band);
    }
    // Page numbers count from 1. The footer's top is measured from the page's bottom: with the
    // 678-twip footer it starts 678 above `height`.
    drawPageFooter(painter, height - definition_.pageFooterHeight, page + 1);
}

void ReportPainter::drawPageHeader(QPainter& painter, double top)
{
    put(painter, title_, definition_.titleBox.left(), top + definition_.titleBox.top(), definition_.title);
    put(painter, printDateBox_, definition_.printDateBox.left(), top + definition_.printDateBox.top(), printDate_);
    for (std::size_t c = 0; c < definition_.columns.size(); ++c) {
        const ReportColumn& column = definition_.columns[c];
        put(painter, headings_[c], column.headingBox.left(), top + column.headingBox.top(), column.heading);
    }
}

void ReportPainter::drawPageFooter(QPainter& painter, double top, int pageNumber)
{
    const QRect& box = definition_.pageNumberBox;
    put(painter, pageNumber_, box.left(), top + box.top(), QString::number(pageNumber), Qt::AlignRight);
}

int ReportPainter::heightOf(const Band& band) const
{
    switch (band.kind) {
    case Band::ReportHeader: return definition_.reportHeaderHeight;
    case Band::GroupHeader: return definition_.groupHeaderHeight;
    case Band::Detail: return definition_.detailHeight;
    case Band::GroupFooter: return definition_.groupFooterHeight;
    case Band::ReportFooter: return definition_.reportFooterHeight;
    }
    // This is reached only for a value outside the enum.
    return 0;
}

void ReportPainter::drawBand(QPainter& painter, const Band& band, double top)
{
    switch (band.kind) {
    case Band::ReportHeader: return drawReportHeader(painter, top);
    case Band::GroupHeader: return drawGroupHeader(painter, band.group, top);
    case Band::Detail: return drawDetail(painter, band.group, band.detail, top);
    case Band::GroupFooter: return drawGroupFooter(painter, band.group, top);
    case Band::ReportFooter: return drawReportFooter(painter, top);
    }
}

void ReportPainter::drawReportHeader(QPainter& painter, double top)
{
    // The chart shares its total with the report footer's grand total.
    drawPieChart(painter, QRectF(definition_.chartBox).translated(0, top), data_.groups(), data_.total());
    painter.drawImage(QRectF(definition_.pictureBox).translated(0, top), headerPicture());
    fontInUse_ = nullptr; // the chart sets fonts of its own
}

void ReportPainter::drawGroupHeader(QPainter& painter, int group, double top)
{
    // The group's name stands under the topic column's field, topicTop below the band's top.
    put(painter, groupName_, definition_.columns[0].fieldLeft, top + definition_.topicTop, data_.groups()[group].name);
}

void ReportPainter::drawDetail(QPainter& painter, int group, qsizetype detail, double top)
{
    // row() turns the group and the detail's place in it into a data row. Each column's text is
    // drawn at the band's top, at that column's field left edge, with that column's squeeze.
    const qsizetype row = data_.row(data_.groups()[group], detail);
    for (std::size_t c = 0; c < fields_.size(); ++c)
        put(painter, fields_[c], definition_.columns[c].fieldLeft, top, data_.text(row, fieldColumns_[c]),
            Qt::AlignLeft, fieldSqueeze_[c]);
}

void ReportPainter::drawGroupFooter(QPainter& painter, int group, double top)
{
    const ReportData::Group& g = data_.groups()[group];
    const double y = top + definition_.groupFooterTop;
    put(painter, groupName_, definition_.columns[0].fieldLeft, y, g.name);
    // The count ends at the right edge of a countWidth box that starts at the second column's
    // field. In the User report that is 2226 + 1516 = 3742.
    put(painter, count_, definition_.columns[1].fieldLeft, y, QString::number(g.count), Qt::AlignRight);
}

void ReportPainter::drawReportFooter(QPainter& painter, double top)
{
    // The grand total uses the group footer's boxes, but at the band's top instead of
    // groupFooterTop.
    put(painter, groupName_, definition_.columns[0].fieldLeft, top, QStringLiteral("Grand Total:"));
    put(painter, count_, definition_.columns[1].fieldLeft, top, QString::number(data_.total()), Qt::AlignRight);
}

void ReportPainter::put(QPainter& painter, FittedText& box, double left, double top, const QString& text,
                        Qt::Alignment alignment, double squeeze)
{
    const QString shown = box.fit(text);
    // Nothing is drawn for an empty fit, and fontInUse_ stays as it was.
    if (shown.isEmpty())
        return;
    // The font is skipped when the same box was drawn last or when the last box has an equal font.
    // Boxes of one font share one QFont, so the comparison is cheap.
    if (fontInUse_ != &box && (!fontInUse_ || fontInUse_->font() != box.font()))
        painter.setFont(box.font());
    fontInUse_ = &box;
    // For right alignment, x is the box's right edge minus the text's advance. For example, a
    // count 200 wide in a 1516 box at 2226 starts at 3542.
    const double x = alignment & Qt::AlignRight ? left + box.width() - box.advance(shown) : left;
    if (squeeze < 1) {
        painter.save();
        // Moving to the baseline before scaling keeps the text's left edge in place and narrows
        // only its width. save() and restore() keep the scale from reaching the later texts.
        painter.translate(x, top + box.ascent());
        painter.scale(squeeze, 1);
        painter.drawText(QPointF(), shown);
        painter.restore();
        return;
    }
    // drawText() takes the baseline point, so the ascent is added to the top of the box.
    painter.drawText(QPointF(x, top + box.ascent()), shown);
}

} // namespace tracelet::viewer
