#pragma once

namespace tracelet::memory {

// Hands the heap's free pages back to the system. The allocator keeps what a
// large answer freed for reuse; a server calls this once such an answer is
// gone so that its size falls back to what it holds.
void giveBackFreed();

} // namespace tracelet::memory
