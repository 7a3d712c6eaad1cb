#pragma once

#include "common/EventRecord.h"

#include <QByteArray>
#include <QByteArrayView>

#include <deque>

namespace tracelet::bwdatalog {

// Event records in the compact form (common/EventPack.h), one after another
// in one buffer, with the size of each: what a logging call packs, and what
// the event queue holds, without an allocation per record. clear() keeps
// the buffer for the next ones.
class PackedEvents {
public:
    qsizetype count() const { return qsizetype(sizes_.size()); }
    bool isEmpty() const { return sizes_.empty(); }
    qsizetype bytes() const { return bytes_.size() - begin_; }
    qsizetype size(qsizetype i) const { return sizes_[std::size_t(i)]; }
    // The records in order, each as its view into the buffer.
    template <typename F>
    void forEach(F f) const
    {
        qsizetype at = begin_;
        for (const qsizetype size : sizes_) {
            f(QByteArrayView(bytes_.constData() + at, size));
            at += size;
        }
    }

    void append(const EventRecord& record);
    void append(QByteArrayView record);
    void clear();
    // Room for `bytes` of records, so growing to that never copies the buffer.
    void reserve(qsizetype bytes) { bytes_.reserve(bytes); }

    // The list form of the first `count` records, which are taken out.
    QByteArray takeList(qsizetype count);
    // Moves every record of `other` to the end.
    void takeAll(PackedEvents& other);

private:
    QByteArray bytes_;
    qsizetype begin_ = 0; // where the first record begins: taking some moves it
    std::deque<qsizetype> sizes_;
};

} // namespace tracelet::bwdatalog
