#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace tracelet::grid {

// The texts of one grid array, each kept once: a cell holds the number of its
// text here. Numbers stay valid until compact() renumbers them.
class TextPool {
public:
    // The number of `text`, adding it when it is new.
    quint32 intern(const QString& text);
    // The number of `text`, or -1 when the pool does not hold it.
    qint64 find(const QString& text) const;
    const QString& text(quint32 id) const { return texts_[id]; }
    std::size_t size() const { return texts_.size(); }

    // Keeps only the texts `used` marks (indexed by number) and returns each
    // old number's new one (unused numbers map to 0).
    std::vector<quint32> compact(const std::vector<bool>& used);
    void clear();

    // Bytes held, for the memory figures.
    std::size_t memoryUsage() const;

private:
    std::vector<QString> texts_;
    QHash<QString, quint32> numbers_;
};

} // namespace tracelet::grid
