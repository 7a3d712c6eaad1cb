/*
 * A table model that stores only a row count. The column count, captions and cell text are taken
 * from the GridView and its CellPainter on request, so only cells being drawn are read.
 */
#include "platform/grid/GridModel.h"

#include "platform/grid/CellPainter.h"
#include "platform/grid/GridView.h"

namespace tracelet::grid {

GridModel::GridModel(const GridView& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {}

// A reset drops the view's current index, selection and row sizes; GridView::rebind saves and
// restores them around this call.
void GridModel::reset(int rows)
{
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

void GridModel::headerChanged(int column) { emit headerDataChanged(Qt::Horizontal, column, column); }

// A table item has no children, so any valid parent has zero rows.
int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.columnCount(); }

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    // Only display text is supplied; colours, fonts and pictures come from CellPainter when the
    // delegate paints.
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return CellPainter(grid_).cellText(index.row(), index.column());
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= grid_.columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return grid_.column(section).caption();
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are never editable; dragging is enabled so the view reaches GridView::startDrag.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

} // namespace tracelet::grid
