/*
 * Sorts a range of rows by turning every key into one class byte and one 64-bit number per row,
 * then ordering those with plain integer comparisons. Numbers become bit patterns whose unsigned
 * order follows their numeric order. Texts are interned into a private pool, sorted once and
 * replaced by their rank. A stable sort of row indexes then compares keys in turn, and the rows'
 * slot numbers are written back into rows_ in the new order.
 */
#include "platform/grid/GridArray.h"

#include "platform/base/RuntimeGuard.h"

#include <algorithm>
#include <numeric>

namespace tracelet::grid {

namespace {

using Kind = CellValue::Kind;

// Key classes in sort order: null, numbers, texts.
enum Class : quint8 { NullClass, NumberClass, TextClass };

// Negative doubles have all their bits flipped and positive ones have the sign bit set, so
// unsigned order matches numeric order: 1.0 (0x3FF0...) becomes 0xBFF0..., and -1.0 (0xBFF0...)
// becomes 0x400F..., which is smaller.
quint64 orderedBits(double value)
{
    // Without this, -0 would map to 0x7FFF... and sort below +0's 0x8000....
    if (value == 0)
        value = 0; // -0 sorts with 0
    const auto bits = std::bit_cast<quint64>(value);
    return (bits & 0x8000000000000000ULL) ? ~bits : (bits | 0x8000000000000000ULL);
}

// Gives texts their rank in character-code order, equal texts the same rank.
class TextRanks {
public:
    // pooled_ maps an array pool id to its provisional number, with -1 meaning not yet seen, so
    // each pooled text is interned only once.
    explicit TextRanks(std::size_t poolSize) : pooled_(poolSize, -1) {}

    // A provisional number for a text of the array's pool.
    quint64 pooled(quint32 id, const QString& text)
    {
        if (pooled_[id] < 0)
            pooled_[id] = qint64(add(text));
        return quint64(pooled_[id]);
    }
    quint64 add(const QString& text) { return texts_.intern(text); }
    // Rank of each provisional number.
    std::vector<quint64> ranks() const
    {
        // Provisional numbers are sorted by their texts in code-unit order, and each number's rank
        // is its position in that order.
        std::vector<quint32> order(texts_.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return texts_.text(a) < texts_.text(b); });
        std::vector<quint64> rank(texts_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            rank[order[i]] = i;
        return rank;
    }

private:
    std::vector<qint64> pooled_;
    TextPool texts_;
};

// One key's class and ordered value for every row of the range.
struct KeyValues {
    // Per row, relative to the range start: classes holds the Class, and values holds ordered bits
    // or a text rank.
    std::vector<quint8> classes;
    std::vector<quint64> values;
    bool descending = false;
};

} // namespace

// Turns the cells of a sort key into ordered numbers (friend of GridArray).
class SortKeys {
public:
    static KeyValues build(const GridArray& array, std::size_t first, std::size_t count, const SortKey& key)
    {
        KeyValues out;
        out.descending = key.order == SortKey::Descending;
        out.classes.resize(count);
        out.values.resize(count);
        // unfilledIsText must see the whole range before classifying, so it reads cells through
        // this accessor.
        const auto at = [&](std::size_t i) { return array.cellOf(array.rows_[first + i], key.column); };
        const bool textKey = key.comparison == Comparison::Text
            || (key.comparison == Comparison::AsStored && unfilledIsText(array, count, at));
        TextRanks ranks(array.texts_.size());
        std::vector<bool> ranked(count, false);
        for (std::size_t i = 0; i < count; ++i) {
            const quint32 slot = array.rows_[first + i];
            const auto cell = array.cellOf(slot, key.column);
            const auto kind = Kind(cell.kind);
            if (kind == Kind::Null) {
                out.classes[i] = NullClass;
            } else if (kind == Kind::Text && key.comparison != Comparison::Number && key.comparison != Comparison::Date) {
                out.classes[i] = TextClass;
                out.values[i] = ranks.pooled(quint32(cell.payload), array.texts_.text(quint32(cell.payload)));
                ranked[i] = true;
            } else if (textKey && (kind == Kind::Unfilled || key.comparison == Comparison::Text)) {
                out.classes[i] = TextClass;
                out.values[i] = ranks.add(array.valueOf(slot, key.column).toText());
                ranked[i] = true;
            } else {
                out.classes[i] = NumberClass;
                out.values[i] = orderedBits(array.valueOf(slot, key.column).number());
            }
        }
        // Ranks are computed only after every text of the range has been added, because a rank
        // depends on all the texts present.
        const std::vector<quint64> rank = ranks.ranks();
        for (std::size_t i = 0; i < count; ++i) {
            if (ranked[i])
                out.values[i] = rank[out.values[i]];
        }
        return out;
    }

private:
    // An AsStored key reads unfilled cells as "" when its cells hold texts
    // and no numbers.
    template <typename At>
    static bool unfilledIsText(const GridArray& array, std::size_t count, const At& at)
    {
        // Returns true only when at least one text exists and every other cell is unfilled or
        // null; a single number makes unfilled cells count as 0.
        bool texts = false;
        for (std::size_t i = 0; i < count; ++i) {
            const auto kind = CellValue::Kind(at(i).kind);
            if (kind == Kind::Text)
                texts = true;
            else if (kind != Kind::Unfilled && kind != Kind::Null)
                return false;
        }
        return texts;
    }
};

void GridArray::sort(int first, int last, const QList<SortKey>& keys)
{
    // first == last + 1 is accepted as an empty range anywhere from 0 to rowCount, so sort(0, -1)
    // on an empty array does nothing.
    if (first < 0 || last >= rowCount() || first > last) {
        if (first == last + 1 && first >= 0 && first <= rowCount())
            return; // an empty range
        throw guard::RuntimeFailure(guard::SubscriptOutOfRange);
    }
    // All key columns are checked before any work, so a bad key throws with rows_ untouched.
    for (const SortKey& key : keys)
        checkColumn(key.column);
    const std::size_t count = std::size_t(last - first) + 1;
    std::vector<KeyValues> values;
    values.reserve(std::size_t(keys.size()));
    for (const SortKey& key : keys)
        values.push_back(SortKeys::build(*this, std::size_t(first), count, key));

    std::vector<quint32> order(count);
    std::iota(order.begin(), order.end(), 0);
    // The class decides before the value. Descending flips both tests, so null cells come last in
    // a descending key. With no keys, every pair compares equal and the order stays.
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        for (const KeyValues& key : values) {
            if (key.classes[a] != key.classes[b])
                return (key.classes[a] < key.classes[b]) != key.descending;
            if (key.values[a] != key.values[b])
                return (key.values[a] < key.values[b]) != key.descending;
        }
        return false;
    });
    // Slots are gathered into a separate vector first, because order indexes the old contents of
    // rows_, which writing in place would overwrite.
    std::vector<quint32> sorted(count);
    for (std::size_t i = 0; i < count; ++i)
        sorted[i] = rows_[std::size_t(first) + order[i]];
    std::copy(sorted.begin(), sorted.end(), rows_.begin() + first);
}

} // namespace tracelet::grid
