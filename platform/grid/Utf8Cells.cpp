/*
 * Caches one decoded text cell per distinct UTF-8 byte string, until the cache holds kLimit
 * entries.
 */
#include "platform/grid/Utf8Cells.h"

namespace tracelet::grid {

Utf8Cells::Cell& Utf8Cells::of(QByteArrayView utf8, bool* isNew)
{
    // fromRawData wraps the bytes for the lookup without copying them; only a new entry copies
    // them, through toByteArray.
    if (const auto known = cells_.find(QByteArray::fromRawData(utf8.data(), utf8.size())); known != cells_.end()) {
        if (isNew)
            *isNew = false;
        return *known;
    }
    if (isNew)
        *isNew = true;
    const QString text = QString::fromUtf8(utf8);
    Cell cell{CellValue(text), text.size()};
    if (cells_.size() >= kLimit) {
        uncached_ = std::move(cell);
        return uncached_;
    }
    return *cells_.insert(utf8.toByteArray(), std::move(cell));
}

} // namespace tracelet::grid
