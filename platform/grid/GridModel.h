#pragma once

#include <QAbstractTableModel>

namespace tracelet::grid {

class GridView;

// The table model between a GridView and its array: it holds only the row
// count of the last bind, so binding reads no row; cells are read as they
// are drawn.
class GridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit GridModel(const GridView& grid, QObject* parent = nullptr);

    // Takes a new row count (and column set); every view state of rows is reset.
    void reset(int rows);
    void headerChanged(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const GridView& grid_;
    int rows_ = 0;
};

} // namespace tracelet::grid
