/*
 * Draws the grid's column headers through CellPainter in place of the platform style. Sections can
 * be dragged to reorder them and clicked; GridView turns each click into headClick.
 */
#include "platform/grid/GridHeader.h"

#include "platform/grid/CellPainter.h"
#include "platform/grid/GridView.h"

#include <QPainter>

namespace tracelet::grid {

GridHeader::GridHeader(GridView& grid) : QHeaderView(Qt::Horizontal, &grid), grid_(grid)
{
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // Sections outside the grid's columns are left unpainted.
    if (logicalIndex < 0 || logicalIndex >= grid_.columnCount())
        return;
    painter->save();
    CellPainter(grid_).paintHeader(*painter, rect, logicalIndex);
    painter->restore();
}

} // namespace tracelet::grid
