#pragma once

#include "platform/grid/CellValue.h"
#include "platform/grid/TextPool.h"

#include <QList>

#include <memory>

#include <vector>

namespace tracelet::grid {

// One key of a sort: a column, its direction and how its cells compare.
struct SortKey {
    enum Order { Ascending, Descending };
    int column = 0;
    Order order = Ascending;
    Comparison comparison = Comparison::AsStored;
};

// The in-memory array a grid shows: rows × columns of cells (CellValue),
// both counted from 0. Cells are compact (a kind and eight bytes; a text is
// kept once in the array's pool), so rows cost little and moving, inserting
// and sorting rows moves row numbers, not cells. A bad row or column index is
// run-time error 9 ("Subscript out of range", a guard::RuntimeFailure), never
// a crash. GUI thread (not thread-safe).
class GridArray {
public:
    explicit GridArray(int columns = 0);

    int rowCount() const { return int(rows_.size()); }
    int columnCount() const { return int(cells_.size()); }

    // Makes the array `rows` × `columns`, keeping the cells of the rows and
    // columns both shapes share; new cells are unfilled.
    void resize(int rows, int columns);
    // Removes every row (keeps the columns).
    void clear();

    CellValue value(int row, int column) const;
    // The value as a QVariant (unfilled and null are invalid).
    QVariant variant(int row, int column) const { return value(row, column).toVariant(); }
    void setValue(int row, int column, const CellValue& value);
    // Writes a text, taking `number` on trust when the array keeps this very
    // text (the same string, not only an equal one) under it, and setting it
    // otherwise: a text written down a column is looked up once.
    void setText(int row, int column, const QString& text, quint32& number);
    // A recordset's value (CellValue::fromVariant: invalid is null).
    void setValue(int row, int column, const QVariant& value);
    CellValue::Kind kind(int row, int column) const;

    // Inserts `count` rows of unfilled cells before row `at` (at == rowCount
    // appends).
    void insertRows(int at, int count);
    // Removes rows [at, at + count).
    void removeRows(int at, int count = 1);

    // The first row, from row `from` down, whose cell in `column` equals
    // `value` (compare() finds them equivalent), or -1.
    int find(int column, const CellValue& value, int from = 0) const;

    // Sorts rows [first, last] by the keys, the first key deciding first;
    // rows all keys find equal keep their order (stable). Within a sort an
    // unfilled cell of an AsStored key counts as "" when the key's cells
    // hold texts and no numbers, else as 0; null cells come before all others.
    void sort(int first, int last, const QList<SortKey>& keys);

    // Bytes the array holds (cells, row numbers and texts).
    std::size_t memoryUsage() const;

private:
    // Cells are kept by column in blocks of row slots: a search reads one
    // column straight through, and new rows or columns never move old cells.
    static constexpr std::size_t blockBits = 12;
    static constexpr std::size_t blockSize = std::size_t(1) << blockBits;
    struct Block {
        quint64 payload[blockSize] = {};
        quint8 kinds[blockSize] = {}; // CellValue::Kind; 0 is unfilled
    };
    struct Column {
        std::vector<std::unique_ptr<Block>> blocks;
    };
    struct Cell {
        quint64& payload;
        quint8& kind;
    };

    Cell cellOf(quint32 slot, int column) const
    {
        Block& block = *cells_[std::size_t(column)].blocks[slot >> blockBits];
        return {block.payload[slot & (blockSize - 1)], block.kinds[slot & (blockSize - 1)]};
    }
    Cell checkedCell(int row, int column) const;
    void checkRow(int row) const;
    void checkColumn(int column) const;
    void addColumns(int count);
    quint32 newSlot();
    void releaseSlots(std::size_t first, std::size_t last);
    quint32 intern(const QString& text);
    void compactTexts();
    CellValue valueOf(quint32 slot, int column) const;
    friend class SortKeys;

    std::vector<Column> cells_;       // one per column
    quint32 slotCount_ = 0;           // slots made in every column's blocks
    std::vector<quint32> rows_;       // row -> slot of its cells
    std::vector<quint32> freeSlots_;
    TextPool texts_;
    std::size_t compactAt_ = 0;
};

} // namespace tracelet::grid
