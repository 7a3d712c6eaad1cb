/*
 * Interns texts as dense numbers: texts_ maps a number to its text and numbers_ maps a text back
 * to its number; compact rebuilds both together so they keep agreeing.
 */
#include "platform/grid/TextPool.h"

namespace tracelet::grid {

quint32 TextPool::intern(const QString& text)
{
    const auto it = numbers_.constFind(text);
    if (it != numbers_.cend())
        return it.value();
    // Numbers are handed out in order 0, 1, 2 and so on, so each number is an index into texts_.
    const auto next = quint32(texts_.size());
    numbers_.insert(text, next);
    texts_.push_back(text);
    return next;
}

qint64 TextPool::find(const QString& text) const
{
    const auto it = numbers_.constFind(text);
    return it == numbers_.cend() ? -1 : qint64(it.value());
}

std::vector<quint32> TextPool::compact(const std::vector<bool>& used)
{
    // An unused slot keeps 0, which is also the new number of the first kept text, so only numbers
    // marked used should be mapped; used needs one entry per text.
    std::vector<quint32> renumbered(texts_.size(), 0);
    std::vector<QString> kept;
    numbers_.clear();
    for (std::size_t id = 0; id < texts_.size(); ++id) {
        if (!used[id])
            continue;
        renumbered[id] = quint32(kept.size());
        numbers_.insert(texts_[id], quint32(kept.size()));
        kept.push_back(std::move(texts_[id]));
    }
    texts_ = std::move(kept);
    return renumbered;
}

void TextPool::clear()
{
    texts_ = {};
    numbers_ = {};
}

std::size_t TextPool::memoryUsage() const
{
    std::size_t bytes = texts_.capacity() * sizeof(QString);
    for (const QString& text : texts_)
        bytes += sizeof(char16_t) * std::size_t(text.capacity()) + 24;
    // A hash node holds a key (sharing the text) and a number.
    return bytes + std::size_t(numbers_.size()) * (sizeof(QString) + sizeof(quint32) + 8);
}

} // namespace tracelet::grid
