#include "BWDataLog/PackedEvents.h"

#include "common/EventPack.h"

#include <cstring>

namespace tracelet::bwdatalog {

void PackedEvents::append(const EventRecord& record)
{
    const qsizetype from = bytes_.size();
    eventpack::append(bytes_, record);
    sizes_.push_back(bytes_.size() - from);
}

void PackedEvents::append(QByteArrayView record)
{
    bytes_.append(record);
    sizes_.push_back(record.size());
}

void PackedEvents::clear()
{
    bytes_.resize(0);
    begin_ = 0;
    sizes_.clear();
}

QByteArray PackedEvents::takeList(qsizetype count)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < count; ++i)
        length += sizes_[std::size_t(i)];
    const quint32 n = quint32(count);
    QByteArray list(qsizetype(sizeof n) + length, Qt::Uninitialized);
    std::memcpy(list.data(), &n, sizeof n);
    std::memcpy(list.data() + sizeof n, bytes_.constData() + begin_, std::size_t(length));
    sizes_.erase(sizes_.begin(), sizes_.begin() + count);
    begin_ += length;
    if (sizes_.empty()) {
        clear();
    } else if (begin_ > bytes_.size() / 2) { // the rest moves seldom, and never more than was taken
        const qsizetype rest = bytes_.size() - begin_;
        std::memmove(bytes_.data(), bytes_.constData() + begin_, std::size_t(rest));
        bytes_.resize(rest);
        begin_ = 0;
    }
    return list;
}

void PackedEvents::takeAll(PackedEvents& other)
{
    bytes_.append(QByteArrayView(other.bytes_).sliced(other.begin_));
    sizes_.insert(sizes_.end(), other.sizes_.begin(), other.sizes_.end());
    other.clear();
}

} // namespace tracelet::bwdatalog
