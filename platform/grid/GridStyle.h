#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>

#include <optional>

namespace tracelet::grid {

// A named style of a grid: how a header or a cell is drawn. Unset parts are
// taken from the styles beneath it ("Normal" under every cell, "Heading"
// under every header; a column's own style, the row's alternate style and
// the selection style over them, in that order).
struct GridStyle {
    std::optional<QColor> foreground;
    std::optional<QColor> background;
    std::optional<QFont> font;
    std::optional<Qt::Alignment> alignment;
    // Drawn before the text; its transparent parts show the background.
    QPixmap picture;

    // This style with the parts `over` sets taken from it.
    GridStyle overlaid(const GridStyle& over) const
    {
        GridStyle merged = *this;
        if (over.foreground)
            merged.foreground = over.foreground;
        if (over.background)
            merged.background = over.background;
        if (over.font)
            merged.font = over.font;
        if (over.alignment)
            merged.alignment = over.alignment;
        if (!over.picture.isNull())
            merged.picture = over.picture;
        return merged;
    }
};

} // namespace tracelet::grid
