#pragma once

#include <QRect>

// Forms keep their positions and sizes in twips, 15 to a pixel.
namespace tracelet::addin {

constexpr int twipsToPixels(int twips) { return (twips >= 0 ? twips + 7 : twips - 7) / 15; }

inline QRect twips(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace tracelet::addin
