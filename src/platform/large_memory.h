// Large blocks of memory, such as the position table: anonymous pages that read as zero and are
// given by the kernel as they are first touched, as huge pages where they come without compaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nagare::platform {

// A zero-filled block of `bytes`, or null when the memory cannot be had.
void* allocateLargeBlock(size_t bytes);
void releaseLargeBlock(void* block, size_t bytes);
// Gives the `bytes` at `start`, part of a large block, their memory now, as their first writes would,
// and leaves what they hold as it is. False when the system cannot do so.
bool populateLargeBlock(void* start, size_t bytes);

// The pages free in blocks of 2^order pages or more, read from the text of /proc/buddyinfo (a line
// per zone: "Node 0, zone Normal" and the counts of its free blocks of 1, 2, 4, ... pages); zero
// where the text says nothing readable.
uint64_t freePagesInBlocks(std::string_view buddyinfo, int order);

}  // namespace nagare::platform
