/*
 * Keeps up to kKept distinct non-empty texts per column, sorted longest first; the header's offer
 * skips a text no longer than the stored shortest once the column is full, so only possible
 * winners reach keep.
 */
#include "platform/grid/LongestTexts.h"

#include <algorithm>

namespace tracelet::grid {

QStringList LongestTexts::of(int column) const
{
    return column >= 0 && column < int(columns_.size()) ? columns_[std::size_t(column)].texts : QStringList();
}

void LongestTexts::keep(int column, const QString& text)
{
    if (column < 0 || text.isEmpty())
        return;
    if (column >= int(columns_.size()))
        columns_.resize(std::size_t(column) + 1);
    Column& c = columns_[std::size_t(column)];
    if (c.texts.contains(text))
        return;
    const auto shorter = [&](const QString& kept) { return kept.size() < text.size(); };
    // Inserts before the first strictly shorter text, so equal lengths keep arrival order; with
    // lengths 9, 5, 5 a new 5 goes after both fives.
    const auto at = std::find_if(c.texts.begin(), c.texts.end(), shorter);
    c.texts.insert(at, text);
    if (c.texts.size() > kKept)
        c.texts.removeLast();
    c.shortest = c.texts.last().size();
}

} // namespace tracelet::grid
