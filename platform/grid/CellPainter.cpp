/*
 * Paints a grid's cells and column headers and measures them for column widths and row heights. A
 * cell's text comes from the grid's array, formatted with its column's number format, and the
 * column's value items may swap it for another text or a picture. Styles are stacked on "Normal":
 * the column's cell style, the alternating row style, then the selected or current row style. The
 * measuring methods use the same padding, divider pixel, fonts and text cuts as painting, so a
 * size they give matches what is drawn.
 */
#include "platform/grid/CellPainter.h"

#include "platform/grid/GridArray.h"
#include "platform/grid/GridView.h"
#include "platform/grid/NumberFormat.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tracelet::grid {

namespace {

// Left on every side of a cell's content; with the one pixel kept for the dividers, a cell needs 2
// * 2 + 1 = 5 pixels beyond its content.
constexpr int padding = 2;
// A wrapped cell shows at most this much of a text, and one line shows what
// can fill its width: a 1 MB value costs no more to draw than a short one.
constexpr qsizetype wrappedLimit = 10000;
// The widest a one-line text is measured: no column is sized beyond it.
constexpr int widestMeasured = 4096;

const QColor dividerColour(Qt::darkGray);

// The part of `text` that can show on one line of `width` pixels, with its
// line breaks and tabs as blanks.
QString oneLine(const QString& text, int width)
{
    // Cuts the text long before layout, at four characters per pixel plus 64: a width of 100 keeps
    // 464 characters, a negative width 64.
    const qsizetype enough = 4 * qsizetype(std::max(width, 0)) + 64;
    QString line = text.size() > enough ? text.left(enough) : text;
    for (QChar& c : line) {
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    }
    return line;
}

// A text as one line shows it: blanks at its end take no room, so a text of
// blanks cut short shows nothing rather than an ellipsis.
QString shownLine(const QString& text, int width)
{
    QString line = oneLine(text, width);
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    line.truncate(end);
    return line;
}

int textFlags(Qt::Alignment alignment, bool wrapped)
{
    const int vertical = wrapped ? Qt::AlignTop : Qt::AlignVCenter;
    // Wrapped text starts at the top and may break inside a word too long for the width; a single
    // line is centred vertically.
    return int(alignment & Qt::AlignHorizontal_Mask) | vertical
        | (wrapped ? Qt::TextWordWrap | Qt::TextWrapAnywhere : Qt::TextSingleLine);
}

} // namespace

QString CellPainter::cellText(int row, int column) const
{
    const GridArray* array = grid_.array();
    // No array, or a row or column past the array's end, gives an empty cell.
    if (!array || row >= array->rowCount() || column >= array->columnCount())
        return {};
    return formatCell(array->value(row, column), grid_.column(column).numberFormat());
}

CellPainter::Content CellPainter::content(int row, int column) const
{
    return contentOf(column, cellText(row, column));
}

CellPainter::Content CellPainter::contentOf(int column, const QString& text) const
{
    const GridColumn& col = grid_.column(column);
    Content shown{{}, text};
    if (!col.translates())
        return shown;
    // Without a value item for the text, the text shows as it is; a text item replaces it, and a
    // picture item shows its picture, keeping the text only when the column annotates.
    const ValueItem* item = col.findValueItem(shown.text);
    if (!item)
        return shown;
    if (!item->isPicture())
        return {{}, item->text};
    shown.picture = item->picture;
    if (!col.annotates())
        shown.text.clear();
    return shown;
}

GridStyle CellPainter::layersAbove(int row, int column, RowState state) const
{
    const auto& styles = grid_.styles_;
    GridStyle style;
    const GridColumn& col = grid_.column(column);
    style.alignment = col.alignment();
    if (!col.cellStyle().isEmpty())
        style = style.overlaid(styles.value(col.cellStyle()));
    if (grid_.alternatingRows())
        style = style.overlaid(styles.value(row % 2 ? QStringLiteral("EvenRow") : QStringLiteral("OddRow")));
    // Each later layer is overlaid on the style built so far, so the row state's style comes last.
    if (state == RowState::Selected)
        style = style.overlaid(styles.value(grid_.selectedStyle()));
    else if (state == RowState::Current)
        style = style.overlaid(styles.value(grid_.highlightRowStyle()));
    return style;
}

GridStyle CellPainter::cellStyle(int row, int column, RowState state) const
{
    return grid_.styles_.value(QStringLiteral("Normal")).overlaid(layersAbove(row, column, state));
}

GridStyle CellPainter::headerStyle(int column) const
{
    const GridColumn& col = grid_.column(column);
    GridStyle style = grid_.styles_.value(QStringLiteral("Heading"));
    if (!col.headerStyle().isEmpty())
        style = style.overlaid(grid_.styles_.value(col.headerStyle()));
    return style;
}

QFont CellPainter::fontOf(const GridStyle& style) const
{
    // Sized in the grid's pixels, so a page painted at the screen's scale on
    // a printer shows the text as large as the grid does.
    QFont font = style.font.value_or(grid_.font());
    font.setPixelSize(QFontInfo(font).pixelSize());
    return font;
}

// A font 16 pixels high gives rows of 16 + 4 + 1 = 21 pixels.
int CellPainter::lineHeight() const { return QFontMetrics(fontOf({})).height() + 2 * padding + 1; }

void CellPainter::paintCell(QPainter& painter, const QRect& rect, int row, int column, RowState state,
                            bool paperBehind) const
{
    const GridStyle layers = layersAbove(row, column, state);
    const GridStyle style = grid_.styles_.value(QStringLiteral("Normal")).overlaid(layers);
    // Over the paper, only a colour that a layer above "Normal" sets is painted.
    const std::optional<QColor> background = paperBehind ? layers.background : style.background;
    if (background)
        painter.fillRect(rect, *background);

    const Content shown = content(row, column);
    const bool wrapped = grid_.multipleLines();
    // The right and bottom lose one more pixel for the dividers drawn on the rect's own right and
    // bottom edges: a 100 by 20 rect leaves 95 by 15.
    QRect inner = rect.adjusted(padding, padding, -padding - 1, -padding - 1);
    const Qt::Alignment alignment = style.alignment.value_or(Qt::AlignLeft);
    // The style's picture stands only in a cell with no picture of its own, centred vertically,
    // and pushes the text right.
    if (!style.picture.isNull() && shown.picture.isNull()) {
        painter.drawPixmap(inner.left(), inner.top() + (inner.height() - style.picture.height()) / 2, style.picture);
        inner.setLeft(inner.left() + style.picture.width() + padding);
    }
    if (!shown.picture.isNull()) {
        const int top = inner.top() + (wrapped ? 0 : (inner.height() - shown.picture.height()) / 2);
        int left = inner.left();
        // A picture alone in a centred cell is centred; beside text it stays at the left.
        if (shown.text.isEmpty() && (alignment & Qt::AlignHCenter))
            left += (inner.width() - shown.picture.width()) / 2;
        painter.drawPixmap(left, top, shown.picture);
        inner.setLeft(inner.left() + shown.picture.width() + padding);
    }
    // Pictures may have taken all the width; then the text is left out.
    if (!shown.text.isEmpty() && inner.width() > 0) {
        painter.setFont(fontOf(style));
        painter.setPen(style.foreground.value_or(grid_.palette().color(QPalette::Text)));
        if (wrapped) {
            painter.drawText(inner, textFlags(alignment, true), shown.text.left(wrappedLimit));
        } else {
            const QString line = shownLine(shown.text, inner.width());
            const QString elided = painter.fontMetrics().elidedText(line, Qt::ElideRight, inner.width());
            // elidedText gives an empty string when even the ellipsis does not fit; the line is
            // then drawn as it is rather than nothing.
            painter.drawText(inner, textFlags(alignment, false), elided.isEmpty() && !line.isEmpty() ? line : elided);
        }
    }
    painter.setPen(dividerColour);
    if (grid_.column(column).hasDivider())
        painter.drawLine(rect.topRight(), rect.bottomRight());
    if (grid_.rowDividers())
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
}

void CellPainter::paintHeader(QPainter& painter, const QRect& rect, int column) const
{
    const GridStyle style = headerStyle(column);
    painter.fillRect(rect, style.background.value_or(grid_.palette().color(QPalette::Button)));
    const QRect inner = rect.adjusted(padding, padding, -padding - 1, -padding - 1);
    // A header style's picture takes the place of the caption, centred both ways.
    if (!style.picture.isNull()) {
        painter.drawPixmap(inner.left() + (inner.width() - style.picture.width()) / 2,
                           inner.top() + (inner.height() - style.picture.height()) / 2, style.picture);
    } else {
        painter.setFont(fontOf(style));
        painter.setPen(style.foreground.value_or(grid_.palette().color(QPalette::ButtonText)));
        const QString caption = painter.fontMetrics().elidedText(grid_.column(column).caption(), Qt::ElideRight, inner.width());
        painter.drawText(inner, textFlags(style.alignment.value_or(Qt::AlignLeft), false), caption);
    }
    painter.setPen(dividerColour);
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
}

bool CellPainter::fits(int row, int column, int width) const
{
    const Content shown = content(row, column);
    const int room = width - 2 * padding - 1;
    // A text longer than one line would keep at this width cannot fit: width 50 leaves room 45 and
    // a limit of 244 characters.
    if (shown.text.size() > 4 * qsizetype(std::max(room, 0)) + 64)
        return false;
    if (shown.text.contains(u'\n') || shown.text.contains(u'\r'))
        return false;
    return oneLineWidth(shown, cellStyle(row, column, RowState::Normal)) <= width;
}

int CellPainter::oneLineWidth(const Content& shown, const GridStyle& style) const
{
    int needed = 2 * padding + 1;
    // A style's picture stands before the text when the cell has none of its own.
    const QPixmap& picture = shown.picture.isNull() ? style.picture : shown.picture;
    // Measuring at 4096 pixels keeps at most 16448 characters, which bounds the text measured.
    const QString line = shownLine(shown.text, widestMeasured);
    if (!picture.isNull())
        needed += picture.width() + (line.isEmpty() ? 0 : padding);
    // Rounded up so a text measured at 37.2 pixels gets 38 and is not cut.
    if (!line.isEmpty())
        needed += int(std::ceil(QFontMetricsF(fontOf(style)).horizontalAdvance(line)));
    return needed;
}

int CellPainter::widthFor(int column, const QString& text) const
{
    // Only "Normal" and the column's cell style are used, so a width found here does not vary with
    // row parity or selection.
    GridStyle style = grid_.styles_.value(QStringLiteral("Normal"));
    const GridColumn& col = grid_.column(column);
    if (!col.cellStyle().isEmpty())
        style = style.overlaid(grid_.styles_.value(col.cellStyle()));
    return oneLineWidth(contentOf(column, text), style);
}

int CellPainter::headerWidth(int column) const
{
    const GridStyle style = headerStyle(column);
    if (!style.picture.isNull())
        return style.picture.width() + 2 * padding + 1;
    return oneLineWidth({{}, grid_.column(column).caption()}, style);
}

int CellPainter::wrappedHeight(int row, int column, int width) const
{
    const Content shown = content(row, column);
    const int pictureHeight = shown.picture.isNull() ? 0 : shown.picture.height();
    const int room = width - 2 * padding - 1 - (shown.picture.isNull() ? 0 : shown.picture.width() + padding);
    int textHeight = 0;
    if (!shown.text.isEmpty() && room > 0) {
        const QFontMetrics metrics(fontOf(cellStyle(row, column, RowState::Normal)));
        // A box 2^20 pixels tall leaves the height to the text, which is cut as painting cuts it.
        textHeight = metrics.boundingRect(QRect(0, 0, room, 1 << 20), textFlags(Qt::AlignLeft, true),
                                          shown.text.left(wrappedLimit)).height();
    }
    // The taller of picture and text, plus 5 for padding and divider: a 16 pixel picture beside 32
    // pixels of text gives 37.
    return std::max(pictureHeight, textHeight) + 2 * padding + 1;
}

} // namespace tracelet::grid
