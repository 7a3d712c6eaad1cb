/*
 * Holds one grid column's settings. Each setter stores its value and then calls changed(), which
 * passes the column's index to the owning GridView. The grid then reapplies the column's
 * visibility and resize mode, refits its width, refreshes its header and redraws. Width and
 * display position are not stored here; they are read and written through the grid's horizontal
 * header. Value items keep the order they were added in a list, with a hash from each value to the
 * position of its first item for lookups.
 */
#include "platform/grid/GridColumn.h"

#include "platform/base/RuntimeGuard.h"
#include "platform/grid/GridView.h"

#include <QHeaderView>

namespace tracelet::grid {

namespace {

// An empty name stands for the grid's own style and always passes. Any other name must be one the
// grid knows, or a SubscriptOutOfRange failure is thrown before the setter stores anything.
void checkStyle(const GridView& grid, const QString& name)
{
    if (!name.isEmpty() && !grid.hasStyle(name))
        throw guard::RuntimeFailure(guard::SubscriptOutOfRange, QStringLiteral("Unknown style \"%1\"").arg(name));
}

} // namespace

GridColumn::GridColumn(GridView& grid, int index, QString caption) : grid_(&grid), index_(index), caption_(std::move(caption)) {}

void GridColumn::changed() { grid_->columnChanged(index_); }

void GridColumn::setCaption(const QString& caption)
{
    caption_ = caption;
    changed();
}

void GridColumn::setVisible(bool visible)
{
    visible_ = visible;
    changed();
}

void GridColumn::setResizable(bool resizable)
{
    resizable_ = resizable;
    changed();
}

int GridColumn::width() const { return grid_->horizontalHeader()->sectionSize(index_); }

// Negative widths are clamped to 0, so -5 gives a zero-width section; the header, not this object,
// keeps the size.
void GridColumn::setWidth(int pixels) { grid_->horizontalHeader()->resizeSection(index_, std::max(0, pixels)); }

int GridColumn::displayPosition() const { return grid_->horizontalHeader()->visualIndex(index_); }

void GridColumn::setDisplayPosition(int position)
{
    // Positions are visual slots from 0 to columnCount() - 1, hidden columns included.
    if (position < 0 || position >= grid_->columnCount())
        throw guard::RuntimeFailure(guard::SubscriptOutOfRange);
    // The header's signals are blocked so this move never reaches GridView::onSectionMoved, which
    // would raise colMove and could move the section back.
    const QSignalBlocker quiet(grid_->horizontalHeader());
    // moveSection takes visual positions: the column's current one, then the target.
    grid_->horizontalHeader()->moveSection(displayPosition(), position);
    grid_->viewport()->update();
}

void GridColumn::setNumberFormat(const QString& format)
{
    numberFormat_ = format;
    changed();
}

void GridColumn::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    changed();
}

void GridColumn::setHeaderStyle(const QString& name)
{
    checkStyle(*grid_, name);
    headerStyle_ = name;
    changed();
}

void GridColumn::setCellStyle(const QString& name)
{
    checkStyle(*grid_, name);
    cellStyle_ = name;
    changed();
}

void GridColumn::setDivider(bool divider)
{
    divider_ = divider;
    changed();
}

void GridColumn::setFitToItems(bool fit)
{
    fitsItems_ = fit;
    changed();
}

const ValueItem& GridColumn::valueItem(int position) const
{
    // Positions follow the order of adding; clearValueItems empties the list, so earlier positions
    // become invalid.
    if (position < 0 || position >= items_.size())
        throw guard::RuntimeFailure(guard::SubscriptOutOfRange);
    return items_[position];
}

void GridColumn::addValueItem(const ValueItem& item) { addValueItems({item}); }

void GridColumn::addValueItems(const QList<ValueItem>& items)
{
    // An empty list returns early, so it causes no redraw.
    if (items.isEmpty())
        return;
    for (const ValueItem& item : items) {
        // Only the first item with a given value is indexed; a later duplicate is kept in the
        // list, but findValueItem never returns it. The recorded position is the list size before
        // the append, e.g. 0 for the first item added.
        if (!firstItemOf_.contains(item.value))
            firstItemOf_.insert(item.value, int(items_.size()));
        items_.append(item);
    }
    changed();
}

void GridColumn::clearValueItems()
{
    items_.clear();
    firstItemOf_.clear();
    changed();
}

const ValueItem* GridColumn::findValueItem(const QString& text) const
{
    const auto first = firstItemOf_.constFind(text);
    return first == firstItemOf_.cend() ? nullptr : &items_[*first];
}

void GridColumn::setTranslate(bool translate)
{
    translate_ = translate;
    changed();
}

void GridColumn::setAnnotate(bool annotate)
{
    annotate_ = annotate;
    changed();
}

} // namespace tracelet::grid
