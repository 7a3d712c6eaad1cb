#pragma once

#include "common/EventRecord.h"

#include <QByteArray>
#include <QByteArrayView>

#include <deque>
#include <vector>

namespace tracelet::bwdatalog {

// Event records in the compact form (common/EventPack.h), one after another,
// with the size of each: what a logging call packs, and what the event queue
// holds, without an allocation per record. The records live in chunks of a
// fixed size that never move, so appending never copies what is held, and
// bytes already appended may be read while more are appended (under the
// caller's lock, the pieces() of the first records stay valid until they are
// dropped). A record that does not fit a chunk's rest starts the next one;
// emptied chunks are kept for the next records, as many as are in use, so a
// steady flow touches no fresh memory and a large backlog gives its memory
// back once it is taken.
class PackedEvents {
public:
    static constexpr qsizetype kDefaultChunkBytes = 4 * 1024;

    explicit PackedEvents(qsizetype chunkBytes = kDefaultChunkBytes);
    ~PackedEvents();
    PackedEvents(const PackedEvents&) = delete;
    PackedEvents& operator=(const PackedEvents&) = delete;

    qsizetype count() const { return qsizetype(sizes_.size()); }
    bool isEmpty() const { return sizes_.empty(); }
    qsizetype bytes() const { return bytes_; }
    qsizetype size(qsizetype i) const { return sizes_[std::size_t(i)]; }
    // The records in order, each as its view.
    template <typename F>
    void forEach(F f) const
    {
        std::size_t chunk = 0;
        qsizetype at = begin_;
        for (const qsizetype size : sizes_) {
            if (at == chunks_[chunk].used) {
                ++chunk;
                at = 0;
            }
            f(QByteArrayView(chunks_[chunk].data + at, size));
            at += size;
        }
    }

    void append(const EventRecord& record);
    void append(QByteArrayView record);
    // Empties it, keeping one chunk for the next records.
    void clear();

    // The bytes of the first `count` records, as runs that follow one another.
    std::vector<QByteArrayView> pieces(qsizetype count) const;
    // Takes the first `count` records out.
    void drop(qsizetype count);
    // The list form of the first `count` records, which are taken out.
    QByteArray takeList(qsizetype count);
    // The list form of records given as their pieces().
    static QByteArray list(qsizetype count, const std::vector<QByteArrayView>& pieces);

    // Bytes of the chunks held, in use or kept for reuse.
    qsizetype capacity() const;

private:
    struct Chunk {
        char* data = nullptr;
        qsizetype capacity = 0;
        qsizetype used = 0;
    };
    char* place(qsizetype size); // room for the next record, at the end
    Chunk newChunk(qsizetype size);
    void release(Chunk chunk); // kept for reuse, or freed
    static void free(const Chunk& chunk);

    qsizetype chunkBytes_;
    std::deque<Chunk> chunks_;
    qsizetype begin_ = 0; // where the first record begins in the first chunk
    std::deque<qsizetype> sizes_;
    qsizetype bytes_ = 0;
    std::vector<Chunk> spare_;
};

} // namespace tracelet::bwdatalog
