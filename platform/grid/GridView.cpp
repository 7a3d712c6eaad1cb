/*
 * A QTableView over a GridModel that knows only a row count. Cells are read from a bound GridArray
 * and drawn by CellPainter through GridDelegate and GridHeader. The grid owns one GridColumn per
 * column, a map of named styles, and the selected rows in the order they were picked. When
 * multiple lines are on, it measures row heights only for rows on screen. The programmatic_ flag
 * marks the grid's own moves of the current cell, so that only the user's moves raise
 * rowColChange. Printing and preview build a GridPrinter over the chosen rows and pass it to a
 * print job.
 */
#include "platform/grid/GridView.h"

#include "platform/base/RuntimeGuard.h"
#include "platform/grid/CellPainter.h"
#include "platform/grid/GridArray.h"
#include "platform/grid/GridHeader.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridPrinter.h"
#include "platform/grid/RowText.h"
#include "platform/print/PrintJob.h"
#include "platform/print/WindowPrinter.h"

#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <numeric>

namespace tracelet::grid {

namespace {

// The grid's error number for a print or preview with no printer.
constexpr qint32 noPrinterError = 6269;

// Index and name errors here become a SubscriptOutOfRange run-time failure, with optional text
// naming what was unknown.
[[noreturn]] void subscriptOutOfRange(const QString& what = {})
{
    throw guard::RuntimeFailure(guard::SubscriptOutOfRange, what);
}

// Draws every cell through the grid's CellPainter.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(GridView& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Selection comes first: a selected current row draws as Selected, and Current marks the
        // bookmark row only while it is unselected.
        auto state = CellPainter::RowState::Normal;
        if (option.state & QStyle::State_Selected)
            state = CellPainter::RowState::Selected;
        else if (index.row() == grid_.bookmark())
            state = CellPainter::RowState::Current;
        painter->save();
        // The last argument tells the painter whether a background picture is set.
        CellPainter(grid_).paintCell(*painter, option.rect, index.row(), index.column(), state,
                                     !grid_.backgroundPicture().isNull());
        painter->restore();
    }

private:
    GridView& grid_;
};

} // namespace

GridView::GridView(QWidget* parent) : QTableView(parent), model_(new GridModel(*this, this))
{
    setHorizontalHeader(new GridHeader(*this));
    setModel(model_);
    setItemDelegate(new GridDelegate(*this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(1);
    // Users cannot drag row borders; heights come only from the default and from measureShownRows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setMouseTracking(true);
    updateDefaultRowHeight();

    // The eight built-in styles start empty. Only Normal, Heading, Selected and HighlightRow get
    // colours, taken from the widget palette at construction, so later palette changes do not
    // reach them.
    for (const char* name : {"Normal", "Heading", "Footing", "Selected", "Caption", "HighlightRow", "EvenRow", "OddRow"})
        styles_.insert(QString::fromLatin1(name), GridStyle{});
    styles_[QStringLiteral("Normal")].background = palette().color(QPalette::Base);
    styles_[QStringLiteral("Normal")].foreground = palette().color(QPalette::Text);
    styles_[QStringLiteral("Heading")].background = palette().color(QPalette::Button);
    styles_[QStringLiteral("Selected")].background = palette().color(QPalette::Highlight);
    styles_[QStringLiteral("Selected")].foreground = palette().color(QPalette::HighlightedText);
    // lighter(175) makes the highlight colour 75% brighter.
    styles_[QStringLiteral("HighlightRow")].background = palette().color(QPalette::Highlight).lighter(175);

    tipTimer_.setSingleShot(true);
    // A tip appears 500 ms after the mouse stops over a cell; each move restarts the single-shot
    // timer.
    tipTimer_.setInterval(500);
    connect(&tipTimer_, &QTimer::timeout, this, &GridView::showTip);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) { emit headClick(logical); });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &GridView::onSectionMoved);
    // With wrapping, a column width change alters row heights, so measured rows go back to the
    // default and the rows on screen are measured again.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (multipleLines_) {
            resetRowHeights();
            measureShownRows();
        }
    });
    // Selection changes keep selectionOrder_ in the order rows were picked.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &GridView::trackSelection);
}

GridView::~GridView() = default;

// --- Columns ---------------------------------------------------------------

void GridView::setColumns(const QStringList& captions)
{
    // The old columns are destroyed. Each caption becomes a new column whose index is its position
    // in the list.
    columns_.clear();
    for (int index = 0; index < captions.size(); ++index)
        columns_.push_back(std::unique_ptr<GridColumn>(new GridColumn(*this, index, captions[index])));
    // Rebinding first makes the model report the new column count, so the header has a section for
    // each index before applyColumn hides it or fixes its size.
    rebind();
    for (const auto& column : columns_)
        applyColumn(*column);
}

GridColumn& GridView::column(int index)
{
    if (index < 0 || index >= columnCount())
        subscriptOutOfRange();
    return *columns_[std::size_t(index)];
}

// The const overload goes through the non-const one, so the range check and the throw live in one
// place.
const GridColumn& GridView::column(int index) const { return const_cast<GridView*>(this)->column(index); }

GridColumn& GridView::column(const QString& caption) { return column(columnIndex(caption)); }

int GridView::columnIndex(const QString& caption) const
{
    for (const auto& column : columns_) {
        // With duplicate captions, the first column in index order wins.
        if (column->caption() == caption)
            return column->index();
    }
    // subscriptOutOfRange never returns, so no return statement follows it.
    subscriptOutOfRange(QStringLiteral("Unknown column \"%1\"").arg(caption));
}

// x is in the grid widget's coordinates; subtracting the viewport's offset gives the viewport
// coordinate that columnAt expects.
int GridView::columnAtX(int x) const { return columnAt(x - viewport()->x()); }

int GridView::widthToShow(int index, const QStringList& texts) const
{
    const CellPainter painter(*this);
    // The result is at least the header's width, widened to the widest of the texts.
    int width = painter.headerWidth(index);
    for (const QString& text : texts)
        width = std::max(width, painter.widthFor(index, text));
    return width;
}

void GridView::fitToItems(GridColumn& column)
{
    if (!column.fitsItems())
        return;
    // The width follows the items' values, not their display texts.
    QStringList values;
    for (int i = 0; i < column.valueItemCount(); ++i)
        values << column.valueItem(i).value;
    column.setWidth(widthToShow(column.index(), values));
}

void GridView::applyColumn(const GridColumn& column)
{
    horizontalHeader()->setSectionHidden(column.index(), !column.isVisible());
    horizontalHeader()->setSectionResizeMode(column.index(), column.isResizable() ? QHeaderView::Interactive
                                                                                   : QHeaderView::Fixed);
}

void GridView::columnChanged(int index)
{
    applyColumn(column(index));
    // fitToItems calls setWidth, which only resizes the header section and never calls changed(),
    // so there is no recursion.
    fitToItems(column(index));
    model_->headerChanged(index);
    viewport()->update();
}

// --- The array -------------------------------------------------------------

void GridView::bind(GridArray* array)
{
    array_ = array;
    rebind();
}

void GridView::rebind()
{
    // The current cell and scroll positions are saved because the model reset clears the current
    // index, the selection and row sizes.
    const int row = bookmark();
    const int col = std::max(currentIndex().column(), 0);
    const int across = horizontalScrollBar()->value();
    const int down = verticalScrollBar()->value();
    resetRowHeights();
    model_->reset(array_ ? array_->rowCount() : 0);
    selectionOrder_.clear();
    // The old current row comes back only if it still exists; e.g. row 12, after a rebind to 10
    // rows, leaves no current row.
    if (row >= 0 && row < rowCount())
        setBookmark(row);
    // After the reset, setBookmark puts the current cell in column 0, so the saved column is set
    // again.
    if (currentIndex().isValid() && col != currentIndex().column())
        setCurrentCell(row, col);
    horizontalScrollBar()->setValue(across);
    verticalScrollBar()->setValue(down);
    measureShownRows();
}

void GridView::refresh() { viewport()->update(); }

int GridView::rowCount() const { return model_->rowCount(); }

// --- Current row and selection ---------------------------------------------

int GridView::bookmark() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void GridView::setBookmark(int row)
{
    if (row < 0 || row >= rowCount())
        subscriptOutOfRange();
    setCurrentCell(row, std::max(currentIndex().column(), 0));
    viewport()->update();
}

void GridView::setCurrentCell(int row, int column)
{
    // The flag makes currentChanged skip rowColChange for this move; NoUpdate leaves the selection
    // untouched.
    programmatic_ = true;
    selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::NoUpdate);
    programmatic_ = false;
}

void GridView::clearCurrentRow()
{
    programmatic_ = true;
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    programmatic_ = false;
    viewport()->update();
}

void GridView::trackSelection(const QItemSelection& selected, const QItemSelection& deselected)
{
    // A deselected row leaves the order only when no cell of it is still selected.
    for (const QItemSelectionRange& range : deselected) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (!selectionModel()->isRowSelected(row))
                selectionOrder_.removeOne(row);
        }
    }
    for (const QItemSelectionRange& range : selected) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            // Newly selected rows are appended once each, so clicking row 5 and then ctrl-clicking
            // row 2 gives the order 5, 2.
            if (!selectionOrder_.contains(row))
                selectionOrder_.append(row);
        }
    }
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    viewport()->update();
    // rowColChange carries the previous row and column, and fires only when the user moves to a
    // different valid cell.
    if (!programmatic_ && current.isValid() && current != previous)
        emit rowColChange(previous.row(), previous.column());
}

// --- Styles and look -------------------------------------------------------

GridStyle& GridView::style(const QString& name)
{
    // Unknown names throw. A redraw of cells and headers is scheduled because the caller may
    // change the style through the returned reference.
    const auto it = styles_.find(name);
    if (it == styles_.end())
        subscriptOutOfRange(QStringLiteral("Unknown style \"%1\"").arg(name));
    viewport()->update();
    horizontalHeader()->viewport()->update();
    return it.value();
}

GridStyle& GridView::addStyle(const QString& name)
{
    // Returns the style of that name, creating an empty one if none exists; an existing name is
    // not an error.
    viewport()->update();
    return styles_[name];
}

void GridView::setSelectedStyle(const QString& name)
{
    // Called only for its check: an unknown name throws before the name is stored.
    style(name);
    selectedStyle_ = name;
}

void GridView::setHighlightRowStyle(const QString& name)
{
    style(name);
    highlightRowStyle_ = name;
}

void GridView::setAlternatingRows(bool on)
{
    alternating_ = on;
    viewport()->update();
}

void GridView::setRowDividers(bool on)
{
    rowDividers_ = on;
    viewport()->update();
}

void GridView::setBackgroundPicture(const QPixmap& picture)
{
    background_ = picture;
    QPalette colours = viewport()->palette();
    // The picture becomes the viewport's base brush; a null picture restores the widget palette's
    // base brush.
    colours.setBrush(QPalette::Base, picture.isNull() ? palette().brush(QPalette::Base) : QBrush(picture));
    viewport()->setPalette(colours);
    viewport()->update();
}

void GridView::setMultipleLines(bool on)
{
    // Setting the same value does nothing, so rows are not measured again.
    if (multipleLines_ == on)
        return;
    multipleLines_ = on;
    setWordWrap(on);
    resetRowHeights();
    measureShownRows();
    viewport()->update();
}

void GridView::updateDefaultRowHeight()
{
    verticalHeader()->setDefaultSectionSize(CellPainter(*this).lineHeight());
}

void GridView::resetRowHeights()
{
    const int height = verticalHeader()->defaultSectionSize();
    // Only rows that measureShownRows changed are reset; rows past the current row count, after a
    // shrink, are skipped.
    for (int row : measuredRows_) {
        if (row < rowCount())
            verticalHeader()->resizeSection(row, height);
    }
    measuredRows_.clear();
}

void GridView::measureShownRows()
{
    if (!multipleLines_ || !array_ || rowCount() == 0)
        return;
    const CellPainter painter(*this);
    const int bottom = viewport()->height();
    // rowAt(0) is -1 when no row is at the viewport's top, so measuring starts at row 0.
    const int first = std::max(rowAt(0), 0);
    int y = rowViewportPosition(first);
    for (int row = first; row < rowCount() && y < bottom; ++row) {
        int height = painter.lineHeight();
        for (int column = 0; column < columnCount(); ++column) {
            // Each visible column's wrapped height at its current width counts; the tallest wins,
            // and a row is never under one line.
            if (!isColumnHidden(column))
                height = std::max(height, painter.wrappedHeight(row, column, columnWidth(column)));
        }
        // Capped at the viewport height, but never under one line; e.g. a 900 px wrapped height in
        // a 600 px viewport gives 600.
        height = std::min(height, std::max(bottom, painter.lineHeight()));
        // Only rows whose height changes are resized and recorded in measuredRows_, which
        // resetRowHeights undoes.
        if (rowHeight(row) != height) {
            verticalHeader()->resizeSection(row, height);
            measuredRows_.push_back(row);
        }
        // y advances by the new height, so the loop stops after the last row that starts on
        // screen.
        y += height;
    }
}

void GridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only vertical scrolling brings new rows on screen, so horizontal scrolls measure nothing.
    if (dy != 0)
        measureShownRows();
}

void GridView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    measureShownRows();
}

void GridView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // Fitted column widths, the default row height and wrapped heights all depend on the font, so
    // all three are redone.
    if (event->type() == QEvent::FontChange) {
        for (const auto& column : columns_)
            fitToItems(*column);
        updateDefaultRowHeight();
        resetRowHeights();
        measureShownRows();
    }
}

// --- Mouse, tips, column moves ---------------------------------------------

void GridView::mousePressEvent(QMouseEvent* event)
{
    // The event position is in viewport coordinates: inGrid maps it to the grid widget, while the
    // column is found from the viewport x.
    const QPoint inGrid = viewport()->mapTo(this, event->position().toPoint());
    tipTimer_.stop();
    QToolTip::hideText();
    // mouseDown is raised for every press, of any button, before the base handling.
    emit mouseDown(event->button(), event->modifiers(), columnAt(event->position().toPoint().x()), inGrid);
    if (event->button() == Qt::RightButton) {
        event->accept(); // a right press leaves the current row and the selection
        return;
    }
    QTableView::mousePressEvent(event);
}

void GridView::focusInEvent(QFocusEvent* event)
{
    // Focus makes the first row current when none is: not a move of the user's.
    programmatic_ = true;
    QTableView::focusInEvent(event);
    programmatic_ = false;
}

void GridView::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    // No tips while a button is held or when cell tips are off.
    if (!cellTips_ || event->buttons() != Qt::NoButton)
        return;
    // Moving onto another cell hides the shown tip; within the same cell the tip stays while the
    // timer restarts.
    if (indexAt(event->position().toPoint()) != indexAt(tipPosition_))
        QToolTip::hideText();
    tipPosition_ = event->position().toPoint();
    tipTimer_.start();
}

void GridView::leaveEvent(QEvent* event)
{
    tipTimer_.stop();
    QTableView::leaveEvent(event);
}

bool GridView::viewportEvent(QEvent* event)
{
    // Tips come from the grid's own timer, never from the platform's delay.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QTableView::viewportEvent(event);
}

void GridView::showTip()
{
    const QModelIndex index = indexAt(tipPosition_);
    if (!index.isValid())
        return;
    const CellPainter painter(*this);
    const QRect cell = visualRect(index);
    CellTip tip;
    tip.column = index.column();
    tip.row = index.row();
    tip.text = painter.cellText(index.row(), index.column());
    // fullyShown holds only when the cell lies wholly inside the viewport and its text fits the
    // cell width.
    tip.fullyShown = viewport()->rect().contains(cell) && painter.fits(index.row(), index.column(), cell.width());
    tip.colour = palette().color(QPalette::ToolTipText);
    // Handlers may change the text and colour; empty text shows no tip.
    emit fetchCellTips(&tip);
    if (tip.text.isEmpty())
        return;
    QPalette colours = QToolTip::palette();
    colours.setColor(QPalette::ToolTipText, tip.colour);
    QToolTip::setPalette(colours);
    // The text is escaped and wrapped in a pre-wrap span, so spaces and line breaks are kept and
    // no markup is interpreted.
    const QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">%1</span>").arg(tip.text.toHtmlEscaped());
    QToolTip::showText(viewport()->mapToGlobal(cell.bottomLeft()), html, viewport(), cell);
}

void GridView::onSectionMoved(int logical, int from, int to)
{
    Q_UNUSED(logical);
    // movingBack_ ignores the sectionMoved signal raised by the move back below.
    if (movingBack_)
        return;
    bool cancel = false;
    emit colMove(from, to, &cancel);
    if (cancel) {
        movingBack_ = true;
        // After the move the section sits at visual position to, so moving it from to back to from
        // undoes the move.
        horizontalHeader()->moveSection(to, from);
        movingBack_ = false;
    }
}

// --- Text out ----------------------------------------------------------------

QString GridView::rowText(const QList<int>& rows) const
{
    if (!array_)
        return {};
    return grid::rowText(*array_, rows);
}

std::unique_ptr<QMimeData> GridView::dragData() const
{
    // No drag data without selected rows or a bound array; rows are given in selection order.
    if (selectionOrder_.isEmpty() || !array_)
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setText(rowText(selectionOrder_));
    return data;
}

void GridView::dragOut()
{
    auto data = dragData();
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data, so the unique_ptr releases it.
    drag->setMimeData(data.release());
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void GridView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    const QModelIndex index = currentIndex();
    // Nothing is dragged here; the current row and column are reported, and both are -1 when there
    // is no current cell.
    emit dragCell(index.row(), index.column());
}

// --- Printing ------------------------------------------------------------------

print::WindowPrinter& GridView::printer()
{
    // A printer given through setPrinter takes precedence; otherwise the grid creates its own on
    // first use and keeps it.
    if (printer_)
        return *printer_;
    if (!ownPrinter_)
        ownPrinter_ = std::make_unique<print::WindowPrinter>();
    return *ownPrinter_;
}

void GridView::setPrinter(print::WindowPrinter* printer) { printer_ = printer; }

bool GridView::pageSetup() { return printer().pageSetup(window()); }

QList<int> GridView::rowsOf(Rows which) const
{
    if (which == Rows::Selected) {
        // Selected rows are sorted into row order for printing, unlike dragData, which keeps
        // selection order.
        QList<int> rows = selectionOrder_;
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // All rows, 0 up to rowCount() - 1.
    QList<int> rows(rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

void GridView::printRows(Rows which)
{
    const GridPrinter pages(*this, rowsOf(which));
    try {
        // The print job's NoPrinter becomes the grid's run-time failure noPrinterError.
        print::print(printer(), window()->windowTitle(), [&](QPrinter& target) { pages.paint(target); });
    } catch (const print::NoPrinter&) {
        throw guard::RuntimeFailure(noPrinterError, QStringLiteral("No printer available"));
    }
}

void GridView::previewRows(Rows which, QWidget* owner)
{
    const GridPrinter pages(*this, rowsOf(which));
    try {
        // With no owner given, the preview belongs to the grid's window.
        print::preview(printer(), window()->windowTitle(), printSettings_.previewCaption,
                       [&](QPrinter& target) { pages.paint(target); }, owner ? owner : window());
    } catch (const print::NoPrinter&) {
        throw guard::RuntimeFailure(noPrinterError, QStringLiteral("No printer available"));
    }
}

} // namespace tracelet::grid
