#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tracelet::grid {

// Per column of a grid, the few longest distinct texts ever placed in it:
// what an autosize measures with the grid font so that the widest text
// shows whole. It only grows (rows removed keep their texts here). Once a
// column holds its share, a text no longer than every text kept costs one
// comparison. GUI thread.
class LongestTexts {
public:
    static constexpr qsizetype kKept = 8;

    // Keeps `text` when it is among the longest of `column` (from 0).
    void offer(int column, const QString& text)
    {
        if (column < int(columns_.size()) && columns_[std::size_t(column)].texts.size() >= kKept
            && text.size() <= columns_[std::size_t(column)].shortest)
            return;
        keep(column, text);
    }
    // The texts kept for `column`, longest first; none for a column never offered one.
    QStringList of(int column) const;

private:
    struct Column {
        QStringList texts;
        qsizetype shortest = 0; // length of the last text kept
    };
    void keep(int column, const QString& text);

    std::vector<Column> columns_;
};

} // namespace tracelet::grid
