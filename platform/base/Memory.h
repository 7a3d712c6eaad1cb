#pragma once

#include <cstddef>

namespace tracelet::memory {

// Hands the heap's free pages back to the system. The allocator keeps what a
// large answer freed for reuse; a server calls this once such an answer is
// gone so that its size falls back to what it holds.
void giveBackFreed();

// giveBackFreed() on the application's thread `afterMs` later, once for
// everything freed meanwhile: a client that leaves with many answers costs one
// pass over the heap, not one for each answer.
void giveBackFreedSoon(int afterMs = 100);

// Keeps up to `bytes` of freed heap memory for reuse instead of handing it
// back at each free, and serves blocks under that size from the heap. A
// server that reads a large answer page by page would otherwise have the
// pages of each one freshly mapped (and faulted in, page by page) again;
// giveBackFreed() still hands everything back once the answer is gone. Every
// thread then allocates from the one heap: what a heap of a thread of its own
// keeps free at its end giveBackFreed() cannot reach.
void keepFreedForReuse(std::size_t bytes);

// Asks for the memory [data, data + bytes) to be backed by huge pages where
// the system offers them: a large buffer about to be filled then costs one
// page fault per 2 MiB instead of one per 4 KiB.
void preferHugePages(const void* data, std::size_t bytes);

} // namespace tracelet::memory
