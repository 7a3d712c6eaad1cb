/*
 * Stores the grid's cells column by column in fixed-size blocks addressed by slot numbers, while
 * rows_ maps each visible row to its slot. Inserting, removing and resizing rows only edits rows_
 * and reuses freed slots, so existing cells never move. Texts are stored as ids into a shared
 * TextPool, which is compacted and renumbered as the pool grows. Every public accessor checks the
 * row and column, and failures throw the subscript-out-of-range RuntimeFailure. find() scans one
 * column directly and has shortcuts for whole-number and text searches.
 */
#include "platform/grid/GridArray.h"

#include "platform/base/RuntimeGuard.h"

#include <algorithm>

namespace tracelet::grid {

namespace {

using Kind = CellValue::Kind;

// Marked noreturn so the range checks that call it need no return path after a failure.
[[noreturn]] void subscriptOutOfRange() { throw guard::RuntimeFailure(guard::SubscriptOutOfRange); }

// Texts are compacted when the pool reaches this size, then at twice what
// survived: overwritten and deleted texts are dropped in amortised constant time.
constexpr std::size_t firstCompaction = 65536;

} // namespace

// A negative column count is rejected instead of being passed to addColumns, where the loop would
// simply not run.
GridArray::GridArray(int columns)
{
    if (columns < 0)
        subscriptOutOfRange();
    addColumns(columns);
}

void GridArray::checkRow(int row) const
{
    if (row < 0 || row >= rowCount())
        subscriptOutOfRange();
}

void GridArray::checkColumn(int column) const
{
    if (column < 0 || column >= columnCount())
        subscriptOutOfRange();
}

// Validates both indexes, then reaches the cell through the row's slot. Cell holds references, so
// a write through it changes the block in place.
GridArray::Cell GridArray::checkedCell(int row, int column) const
{
    checkRow(row);
    checkColumn(column);
    return cellOf(rows_[std::size_t(row)], column);
}

// Rebuilds a value from the raw kind byte and the eight payload bytes: a real is read back from
// its bit pattern, and a text is looked up by its pool id.
CellValue GridArray::valueOf(quint32 slot, int column) const
{
    const Cell cell = cellOf(slot, column);
    switch (Kind(cell.kind)) {
    case Kind::Unfilled: return {};
    case Kind::Null: return CellValue::null();
    case Kind::Whole: return CellValue(qint64(cell.payload));
    case Kind::Real: return CellValue(std::bit_cast<double>(cell.payload));
    case Kind::Date: return CellValue::fromLocalMs(qint64(cell.payload));
    case Kind::Bool: return CellValue(cell.payload != 0);
    case Kind::Text: return CellValue(texts_.text(quint32(cell.payload)));
    }
    return {};
}

CellValue GridArray::value(int row, int column) const
{
    checkRow(row);
    checkColumn(column);
    return valueOf(rows_[std::size_t(row)], column);
}

CellValue::Kind GridArray::kind(int row, int column) const { return Kind(checkedCell(row, column).kind); }

// Unfilled and Null store payload 0, and true is stored as 1 through whole(). intern runs before
// this cell is written; if it compacts the pool, it renumbers this cell's old text id too, and the
// new values then overwrite it.
void GridArray::setValue(int row, int column, const CellValue& value)
{
    const Cell cell = checkedCell(row, column);
    quint64 raw = 0;
    switch (value.kind()) {
    case Kind::Unfilled:
    case Kind::Null: break;
    case Kind::Whole:
    case Kind::Bool:
    case Kind::Date: raw = quint64(value.whole()); break;
    case Kind::Real: raw = std::bit_cast<quint64>(value.real()); break;
    case Kind::Text: raw = intern(value.text()); break;
    }
    cell.payload = raw;
    cell.kind = quint8(value.kind());
}

void GridArray::setText(int row, int column, const QString& text, quint32& number)
{
    const Cell cell = checkedCell(row, column);
    // isSharedWith checks for the same string data, not equal text. An id that is stale after a
    // compaction, or that points at a different string, is therefore always looked up again.
    if (number >= texts_.size() || !texts_.text(number).isSharedWith(text))
        number = intern(text);
    cell.payload = number;
    cell.kind = quint8(Kind::Text);
}

// Only a non-null QString takes the shortcut; a null QString falls through to fromVariant and
// becomes a null cell.
void GridArray::setValue(int row, int column, const QVariant& value)
{
    // A load writes texts by the hundred thousand: they go straight to the
    // pool, without a value made for each.
    if (value.typeId() == QMetaType::QString && !value.isNull()) {
        const Cell cell = checkedCell(row, column);
        cell.payload = intern(*static_cast<const QString*>(value.constData()));
        cell.kind = quint8(Kind::Text);
        return;
    }
    setValue(row, column, CellValue::fromVariant(value));
}

// Compaction runs at the larger of the fixed first threshold and compactAt_. Example: if 10000
// texts survive, compactAt_ becomes 20000 but compaction still waits for 65536; if 40000 survive,
// the next one comes at 80000.
quint32 GridArray::intern(const QString& text)
{
    if (texts_.size() >= std::max(firstCompaction, compactAt_))
        compactTexts();
    return texts_.intern(text);
}

// Only cells reachable through rows_ mark their texts as used, so texts left in free slots are
// dropped; newSlot resets those cells before they are reused.
void GridArray::compactTexts()
{
    std::vector<bool> used(texts_.size(), false);
    for (int column = 0; column < columnCount(); ++column) {
        for (quint32 slot : rows_) {
            const Cell cell = cellOf(slot, column);
            if (Kind(cell.kind) == Kind::Text)
                used[cell.payload] = true;
        }
    }
    const std::vector<quint32> renumbered = texts_.compact(used);
    for (int column = 0; column < columnCount(); ++column) {
        for (quint32 slot : rows_) {
            const Cell cell = cellOf(slot, column);
            if (Kind(cell.kind) == Kind::Text)
                cell.payload = renumbered[cell.payload];
        }
    }
    // Doubling what survived means several more texts must be interned before the next full scan
    // of every cell.
    compactAt_ = 2 * texts_.size();
}

// Each new column gets as many blocks as the slots already made need, rounded up: 4097 slots give
// 2 blocks of 4096.
void GridArray::addColumns(int count)
{
    const std::size_t blocks = (std::size_t(slotCount_) + blockSize - 1) / blockSize;
    for (int i = 0; i < count; ++i) {
        Column column;
        column.blocks.reserve(blocks);
        for (std::size_t b = 0; b < blocks; ++b)
            column.blocks.push_back(std::make_unique<Block>());
        cells_.push_back(std::move(column));
    }
}

// A reused slot still holds the cells of its removed row, so every column is reset to unfilled. A
// fresh slot starts unfilled because new blocks are zero-filled.
quint32 GridArray::newSlot()
{
    if (!freeSlots_.empty()) {
        const quint32 slot = freeSlots_.back();
        freeSlots_.pop_back();
        for (int column = 0; column < columnCount(); ++column) {
            const Cell cell = cellOf(slot, column);
            cell.payload = 0;
            cell.kind = quint8(Kind::Unfilled);
        }
        return slot;
    }
    const quint32 slot = slotCount_++;
    // Slot 0, 4096, 8192 and so on begins a new block, so every existing column gets one more
    // block. Columns added later receive theirs from addColumns.
    if ((slot & (blockSize - 1)) == 0) {
        for (Column& column : cells_)
            column.blocks.push_back(std::make_unique<Block>());
    }
    return slot;
}

// Only records the slots of rows [first, last) as free; the caller must still remove those entries
// from rows_.
void GridArray::releaseSlots(std::size_t first, std::size_t last)
{
    freeSlots_.insert(freeSlots_.end(), rows_.begin() + std::ptrdiff_t(first), rows_.begin() + std::ptrdiff_t(last));
}

// Unlike removing rows, this frees every block and the row list's capacity, then rebuilds the same
// number of empty columns.
void GridArray::clear()
{
    const int columns = columnCount();
    cells_.clear();
    slotCount_ = 0;
    rows_ = {};
    freeSlots_ = {};
    texts_.clear();
    compactAt_ = 0;
    addColumns(columns);
}

// Columns are adjusted first so that newSlot and clear work on the final column set. Dropping
// trailing columns frees their blocks outright.
void GridArray::resize(int rows, int columns)
{
    if (rows < 0 || columns < 0)
        subscriptOutOfRange();
    if (columns < columnCount())
        cells_.resize(std::size_t(columns));
    else
        addColumns(columns - columnCount());
    if (rows == 0) {
        clear();
        return;
    }
    // Shrinking keeps the blocks and only frees the slots of the cut rows, for reuse by later
    // growth.
    if (std::size_t(rows) < rows_.size()) {
        releaseSlots(std::size_t(rows), rows_.size());
        rows_.resize(std::size_t(rows));
        return;
    }
    // Grown in steps that double, not to the row: a load that adds rows
    // slice by slice would copy the row list again at every slice.
    if (std::size_t(rows) > rows_.capacity())
        rows_.reserve(std::max(std::size_t(rows), 2 * rows_.capacity()));
    while (rows_.size() < std::size_t(rows))
        rows_.push_back(newSlot());
}

// The new slots are made before the insert, so the insert into rows_ happens once. A count of 0
// changes nothing.
void GridArray::insertRows(int at, int count)
{
    if (at < 0 || at > rowCount() || count < 0)
        subscriptOutOfRange();
    std::vector<quint32> added(static_cast<std::size_t>(count));
    for (quint32& slot : added)
        slot = newSlot();
    rows_.insert(rows_.begin() + at, added.begin(), added.end());
}

void GridArray::removeRows(int at, int count)
{
    // at + count is computed in qint64 so that a huge count cannot overflow past the check.
    if (count < 0 || at < 0 || at + qint64(count) > rowCount())
        subscriptOutOfRange();
    releaseSlots(std::size_t(at), std::size_t(at) + std::size_t(count));
    rows_.erase(rows_.begin() + at, rows_.begin() + at + count);
    // Once the last row is gone, clear releases every block and resets the text pool.
    if (rows_.empty())
        clear();
}

// A `from` at or beyond rowCount gives -1 without error. Only a negative `from` throws.
int GridArray::find(int column, const CellValue& value, int from) const
{
    checkColumn(column);
    if (from < 0)
        subscriptOutOfRange();
    const auto matches = [&](auto&& test) {
        for (std::size_t row = std::size_t(from); row < rows_.size(); ++row) {
            const quint32 slot = rows_[row];
            const Cell cell = cellOf(slot, column);
            if (test(Kind(cell.kind), cell.payload, slot))
                return int(row);
        }
        return -1;
    };
    // Whole cells are compared raw. Other kinds go through compare(), so Real 3.0, or Bool True
    // against -1, or Unfilled against 0, all match. Text and Null cells are skipped because
    // compare() never finds them equivalent to a whole number.
    if (value.kind() == Kind::Whole) {
        // The common search, by event number: whole cells compare without a
        // value made for each row.
        return matches([&](Kind kind, quint64 raw, quint32 slot) {
            if (kind == Kind::Whole)
                return qint64(raw) == value.whole();
            return kind != Kind::Text && kind != Kind::Null && is_eq(compare(valueOf(slot, column), value));
        });
    }
    // The search text is looked up in the pool once, and text cells then match by id. An unfilled
    // cell matches the empty text, as compare() treats it.
    if (value.kind() == Kind::Text) {
        const qint64 id = texts_.find(value.text());
        const bool empty = value.text().isEmpty();
        return matches([&](Kind kind, quint64 raw, quint32) {
            return (kind == Kind::Text && qint64(raw) == id) || (kind == Kind::Unfilled && empty);
        });
    }
    return matches([&](Kind, quint64, quint32 slot) { return is_eq(compare(valueOf(slot, column), value)); });
}

// Each block is counted with its owning pointer, and vectors are counted by capacity, not size.
std::size_t GridArray::memoryUsage() const
{
    std::size_t blocks = 0;
    for (const Column& column : cells_)
        blocks += column.blocks.size() * (sizeof(Block) + sizeof(void*));
    return blocks + rows_.capacity() * sizeof(quint32) + freeSlots_.capacity() * sizeof(quint32) + texts_.memoryUsage();
}

} // namespace tracelet::grid
