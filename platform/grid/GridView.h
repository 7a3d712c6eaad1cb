#pragma once

#include "platform/grid/GridColumn.h"
#include "platform/grid/GridStyle.h"
#include "platform/grid/PrintSettings.h"

#include <QList>
#include <QMap>
#include <QTableView>
#include <QTimer>

#include <memory>
#include <vector>

class QMimeData;

namespace tracelet::print {
class WindowPrinter;
}

namespace tracelet::grid {

class GridArray;
class GridModel;

// What the grid offers as a cell's tip; the fetchCellTips handler may change
// `text` (empty: no tip) and `colour` (the tip's text colour).
struct CellTip {
    int column = -1; // array column
    int row = -1;
    QString text;    // the cell's text, in full
    bool fullyShown = false;
    QColor colour;
};

// Which rows a print, preview or export takes.
enum class Rows { All, Selected };

// The event grid: a read-only table over a GridArray. Grid column c shows
// array column c; a column is found by caption and identified by its index,
// and its display position is apart from it (set here or by dragging its
// header). Whole rows are selected in the extended manner (a click selects
// one row, Shift+click a range, Ctrl+click adds or removes one, a click on
// the empty area clears); the grid keeps them in the order they were
// selected. A row's bookmark is its array row number. Binding reads nothing
// of the rows: the rows are drawn as they are scrolled into view. Errors
// (unknown caption or style, bad index) are run-time error 9 for the guard.
// GUI thread.
class GridView : public QTableView {
    Q_OBJECT

public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    // --- Columns -----------------------------------------------------------
    // Makes one column per caption, index i showing array column i, in
    // display order = index order. Drops value items and column settings.
    void setColumns(const QStringList& captions);
    int columnCount() const { return int(columns_.size()); }
    GridColumn& column(int index);
    const GridColumn& column(int index) const;
    GridColumn& column(const QString& caption);
    // The index of the first column with that caption (exact).
    int columnIndex(const QString& caption) const;
    // The column under x (the grid's own coordinates), or -1.
    int columnAtX(int x) const;
    // The width column `index` needs to show each of `texts` and its header
    // whole, in the grid font: a text's value item counts as the cell shows
    // it (its picture, and the text beside it when the column annotates).
    int widthToShow(int index, const QStringList& texts) const;

    // --- The array ---------------------------------------------------------
    // Shows `array` (nullptr shows nothing); the grid does not own it.
    void bind(GridArray* array);
    GridArray* array() const { return array_; }
    // Reads the array's row count again after rows were added, removed or
    // reordered. The current row stays (when it still exists) and the
    // selection is dropped.
    void rebind();
    // Redraws every cell.
    void refresh();
    // Rows shown: the array's row count at the last bind or rebind.
    int rowCount() const;

    // --- Current row and selection ----------------------------------------
    // The current row's bookmark, or -1 when there is none.
    int bookmark() const;
    // Makes `row` current (without selecting it or raising rowColChange).
    void setBookmark(int row);
    void clearCurrentRow();
    // The selected rows in the order they were selected.
    QList<int> selectedRows() const { return selectionOrder_; }
    int selectedCount() const { return int(selectionOrder_.size()); }

    // --- Styles and look --------------------------------------------------
    // The named style; "Normal", "Heading", "Footing", "Selected",
    // "Caption", "HighlightRow", "EvenRow" and "OddRow" always exist.
    GridStyle& style(const QString& name);
    bool hasStyle(const QString& name) const { return styles_.contains(name); }
    // Adds a named style (or returns the one of that name).
    GridStyle& addStyle(const QString& name);
    // The styles selected rows and the current row are drawn in.
    void setSelectedStyle(const QString& name);
    void setHighlightRowStyle(const QString& name);
    const QString& selectedStyle() const { return selectedStyle_; }
    const QString& highlightRowStyle() const { return highlightRowStyle_; }
    // Every second row in "EvenRow", the others in "OddRow".
    void setAlternatingRows(bool on);
    bool alternatingRows() const { return alternating_; }
    // A dark grey line between rows.
    void setRowDividers(bool on);
    bool rowDividers() const { return rowDividers_; }
    // A picture tiled behind the cells (null removes it).
    void setBackgroundPicture(const QPixmap& picture);
    const QPixmap& backgroundPicture() const { return background_; }
    // Cells wrap onto as many lines as their width needs; rows grow to fit
    // (measured for the rows shown only). Off, every row is one line and a
    // long text is cut with an ellipsis.
    void setMultipleLines(bool on);
    bool multipleLines() const { return multipleLines_; }
    // The grid font's size in points.
    double fontPointSize() const { return font().pointSizeF(); }

    // --- Tips ------------------------------------------------------------
    // Tips come after the pointer rested `ms` on a cell (500 by default),
    // through fetchCellTips.
    void setCellTips(bool on) { cellTips_ = on; }
    void setCellTipDelay(int ms) { tipTimer_.setInterval(ms); }

    // --- Text out --------------------------------------------------------
    // The rows' text for the clipboard and drag-out (RowText.h).
    QString rowText(const QList<int>& rows) const;
    // The drag's data: the selected rows' text as plain text; nullptr when
    // no row is selected.
    std::unique_ptr<QMimeData> dragData() const;
    // Drags the selected rows out as plain text, copy only; nothing when no
    // row is selected.
    void dragOut();

    // --- Printing --------------------------------------------------------
    PrintSettings& printSettings() { return printSettings_; }
    const PrintSettings& printSettings() const { return printSettings_; }
    // The printer the grid prints on; its own unless the window gives one
    // (a window whose reports share its Page Setup). Not owned.
    print::WindowPrinter& printer();
    void setPrinter(print::WindowPrinter* printer);
    // Shows the Page Setup; false when cancelled.
    bool pageSetup();
    // Prints or previews all or the selected rows (in grid order). Without a
    // printer: run-time error 6269.
    void printRows(Rows which);
    void previewRows(Rows which, QWidget* owner = nullptr);
    // The rows a print or export of `which` takes, in grid order.
    QList<int> rowsOf(Rows which) const;

signals:
    // A mouse button went down over the grid: the array column under the
    // pointer (-1 for none) and the position in the grid's coordinates.
    // Comes before the current row moves; a right press moves nothing.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int column, QPoint position);
    // The user moved the current row or column (mouse or key); after the move.
    void rowColChange(int previousRow, int previousColumn);
    // A header was clicked: its array column. No column stays selected.
    void headClick(int column);
    // The user dragged the column at display position `from` to `to`;
    // setting *cancel puts it back.
    void colMove(int from, int to, bool* cancel);
    // A tip is about to show for a cell (see CellTip).
    void fetchCellTips(tracelet::grid::CellTip* tip);
    // The user started dragging from a cell; dragOut() carries the rows.
    void dragCell(int row, int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class GridColumn;
    friend class CellPainter;
    void columnChanged(int index);
    void applyColumn(const GridColumn& column);
    void fitToItems(GridColumn& column);
    void trackSelection(const QItemSelection& selected, const QItemSelection& deselected);
    void onSectionMoved(int logical, int from, int to);
    void showTip();
    void setCurrentCell(int row, int column);
    void measureShownRows();
    void resetRowHeights();
    void updateDefaultRowHeight();

    GridModel* model_;
    GridArray* array_ = nullptr;
    std::vector<std::unique_ptr<GridColumn>> columns_;
    QMap<QString, GridStyle> styles_;
    QString selectedStyle_ = QStringLiteral("Selected");
    QString highlightRowStyle_ = QStringLiteral("HighlightRow");
    bool alternating_ = false;
    bool rowDividers_ = false;
    bool multipleLines_ = false;
    QPixmap background_;
    QList<int> selectionOrder_;
    bool programmatic_ = false; // current row set by the program, not the user
    bool movingBack_ = false;   // a vetoed column move being undone
    bool cellTips_ = true;
    QTimer tipTimer_;
    QPoint tipPosition_;
    std::vector<int> measuredRows_;
    PrintSettings printSettings_;
    std::unique_ptr<print::WindowPrinter> ownPrinter_;
    print::WindowPrinter* printer_ = nullptr;
};

} // namespace tracelet::grid
