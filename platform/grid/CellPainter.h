#pragma once

#include "platform/grid/GridStyle.h"

#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

namespace tracelet::grid {

class GridView;

// How a grid draws its cells and headers, for the screen and for the
// printer alike: the cell's text under its column's number format, its
// value item (translated, annotated), its merged style, dividers and the
// one-line or wrapped layout.
class CellPainter {
public:
    enum class RowState { Normal, Selected, Current };

    explicit CellPainter(const GridView& grid) : grid_(grid) {}

    // What a cell shows: a picture, a text, or a picture then a text.
    struct Content {
        QPixmap picture;
        QString text;
    };
    Content content(int row, int column) const;
    // What a cell of `column` whose text is `text` shows.
    Content contentOf(int column, const QString& text) const;
    // The cell's text under its number format, before value items: what a
    // tip offers.
    QString cellText(int row, int column) const;

    // The cell's style: "Normal", the column's cell style, the row's
    // alternate style, then the selection or current-row style.
    GridStyle cellStyle(int row, int column, RowState state) const;
    GridStyle headerStyle(int column) const;

    // Paints a cell. `paperBehind`: the grid's background picture is already
    // there, so a cell without a colour of its own leaves it showing.
    void paintCell(QPainter& painter, const QRect& rect, int row, int column, RowState state, bool paperBehind) const;
    void paintHeader(QPainter& painter, const QRect& rect, int column) const;

    // Whether the cell's content fits in `width` pixels.
    bool fits(int row, int column, int width) const;
    // The width a cell of `column` needs to show `text` whole on one line,
    // its value item's picture and annotation counted.
    int widthFor(int column, const QString& text) const;
    // The width the column's header needs to show its caption, or its
    // style's picture, whole.
    int headerWidth(int column) const;
    // The height the cell needs at `width` in multiple-line mode.
    int wrappedHeight(int row, int column, int width) const;
    // The height of one line of cell text.
    int lineHeight() const;
    // The grid font, sized in the grid's pixels.
    QFont pixelFont() const { return fontOf({}); }

private:
    // The styles over "Normal": the column's, the alternate row's, the selection's.
    GridStyle layersAbove(int row, int column, RowState state) const;
    // The room a cell's content takes on one line, paddings included.
    int oneLineWidth(const Content& shown, const GridStyle& style) const;
    QFont fontOf(const GridStyle& style) const;

    const GridView& grid_;
};

} // namespace tracelet::grid
