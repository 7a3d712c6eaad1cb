#pragma once

#include <QHeaderView>

namespace tracelet::grid {

class GridView;

// The column headers, drawn in their columns' header styles.
class GridHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit GridHeader(GridView& grid);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    GridView& grid_;
};

} // namespace tracelet::grid
