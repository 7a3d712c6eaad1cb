#pragma once

#include <QImage>

namespace tracelet::viewer {

// The picture in a report's header: the product name as a 144 by 44 bitmap.
const QImage& headerPicture();

} // namespace tracelet::viewer
