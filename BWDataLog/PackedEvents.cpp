/*
 * Keeps packed records back to back in a deque of chunks, with a parallel deque of their sizes and
 * begin_, the offset of the first live record in the front chunk. place() reserves room at the end
 * of the back chunk or starts a new one. pieces() and forEach() step to the next chunk when the
 * offset reaches a chunk's used mark. drop() advances begin_ and hands emptied chunks to
 * release(), which keeps standard-size ones in spare_ for newChunk(). free() chooses munmap or
 * delete[] by capacity alone, matching how newChunk() allocated.
 */
#include "BWDataLog/PackedEvents.h"

#include "common/EventPack.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace tracelet::bwdatalog {

namespace {

// Chunks this large are mapped with their pages already in place: touching
// fresh pages one fault at a time, while the logging calls wait on the queue,
// is dear on a virtual machine.
constexpr qsizetype kMappedChunkBytes = 256 * 1024;

} // namespace

PackedEvents::PackedEvents(qsizetype chunkBytes) : chunkBytes_(chunkBytes) {}

PackedEvents::~PackedEvents()
{
    for (const Chunk& chunk : chunks_)
        free(chunk);
    for (const Chunk& chunk : spare_)
        free(chunk);
}

PackedEvents::Chunk PackedEvents::newChunk(qsizetype size)
{
    // Every spare has capacity chunkBytes_, since release() keeps no other size, so any record of
    // at most that size fits in one.
    if (!spare_.empty() && size <= chunkBytes_) {
        Chunk chunk = spare_.back();
        spare_.pop_back();
        return chunk;
    }
    Chunk chunk;
    // A record larger than a chunk gets a chunk of exactly its own size: with the default 4096, a
    // 10000-byte record takes a 10000-byte chunk, which is freed rather than kept once emptied.
    chunk.capacity = std::max(size, chunkBytes_);
    if (chunk.capacity >= kMappedChunkBytes) {
        void* at = ::mmap(nullptr, std::size_t(chunk.capacity), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (at == MAP_FAILED)
            throw std::bad_alloc();
        chunk.data = static_cast<char*>(at);
    } else {
        chunk.data = new char[std::size_t(chunk.capacity)];
    }
    return chunk;
}

void PackedEvents::free(const Chunk& chunk)
{
    if (chunk.capacity >= kMappedChunkBytes)
        ::munmap(chunk.data, std::size_t(chunk.capacity));
    else
        delete[] chunk.data;
}

void PackedEvents::release(Chunk chunk)
{
    chunk.used = 0;
    // When drop() calls this, chunks_ still counts the chunk being released, so one spare may stay
    // even as the last chunk goes.
    if (chunk.capacity == chunkBytes_ && spare_.size() < std::max<std::size_t>(1, chunks_.size()))
        spare_.push_back(chunk);
    else
        free(chunk);
}

char* PackedEvents::place(qsizetype size)
{
    Q_ASSERT(size > 0); // a record is never empty: forEach() tells chunks apart by it
    if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < size)
        chunks_.push_back(newChunk(size));
    Chunk& chunk = chunks_.back();
    char* at = chunk.data + chunk.used;
    chunk.used += size;
    sizes_.push_back(size);
    bytes_ += size;
    return at;
}

void PackedEvents::append(const EventRecord& record)
{
    eventpack::write(place(eventpack::packedSize(record)), record);
}

void PackedEvents::append(QByteArrayView record)
{
    std::memcpy(place(record.size()), record.data(), std::size_t(record.size()));
}

void PackedEvents::clear()
{
    drop(count());
}

std::vector<QByteArrayView> PackedEvents::pieces(qsizetype count) const
{
    std::vector<QByteArrayView> runs;
    std::size_t chunk = 0;
    qsizetype from = begin_;
    qsizetype at = begin_;
    for (qsizetype i = 0; i < count; ++i) {
        // With a front chunk holding records of 60 and 40 bytes from offset 0 and the next chunk
        // holding 30, three records give the runs (0, 100) and (0, 30).
        if (at == chunks_[chunk].used) {
            runs.emplace_back(chunks_[chunk].data + from, at - from);
            ++chunk;
            from = at = 0;
        }
        at += sizes_[std::size_t(i)];
    }
    if (at > from)
        runs.emplace_back(chunks_[chunk].data + from, at - from);
    return runs;
}

void PackedEvents::drop(qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        if (begin_ == chunks_.front().used) {
            release(chunks_.front());
            chunks_.pop_front();
            begin_ = 0;
        }
        begin_ += sizes_.front();
        bytes_ -= sizes_.front();
        sizes_.pop_front();
    }
    if (sizes_.empty() && !chunks_.empty()) { // the last chunk stays for the next records, unless outsized
        // Only the back chunk may stay, and only at the standard size; it is rewound so new
        // records start at its beginning.
        while (chunks_.size() > 1 || (!chunks_.empty() && chunks_.front().capacity != chunkBytes_)) {
            release(chunks_.front());
            chunks_.pop_front();
        }
        if (!chunks_.empty())
            chunks_.front().used = 0;
        begin_ = 0;
    }
    while (spare_.size() > std::max<std::size_t>(1, chunks_.size())) { // what a backlog took goes back
        free(spare_.back());
        spare_.pop_back();
    }
}

QByteArray PackedEvents::list(qsizetype count, const std::vector<QByteArrayView>& pieces)
{
    qsizetype length = 0;
    for (const QByteArrayView piece : pieces)
        length += piece.size();
    const quint32 n = quint32(count);
    // A 32-bit count in the machine's byte order, then the records: three of 10, 20 and 30 bytes
    // give 64 bytes.
    QByteArray out(qsizetype(sizeof n) + length, Qt::Uninitialized);
    char* at = out.data();
    std::memcpy(at, &n, sizeof n);
    at += sizeof n;
    for (const QByteArrayView piece : pieces) {
        std::memcpy(at, piece.data(), std::size_t(piece.size()));
        at += piece.size();
    }
    return out;
}

QByteArray PackedEvents::takeList(qsizetype count)
{
    // The pieces are views into the chunks, so they are copied into the list before drop() can
    // free or reuse those chunks.
    QByteArray out = list(count, pieces(count));
    drop(count);
    return out;
}

qsizetype PackedEvents::capacity() const
{
    qsizetype total = 0;
    for (const Chunk& chunk : chunks_)
        total += chunk.capacity;
    for (const Chunk& chunk : spare_)
        total += chunk.capacity;
    return total;
}

} // namespace tracelet::bwdatalog
