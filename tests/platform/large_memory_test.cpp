#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace nagare {
namespace {

// A machine's /proc/buddyinfo: per zone, the free blocks of 1, 2, 4, ... 1024 pages.
constexpr std::string_view BUDDYINFO =
    "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
    "Node 0, zone    DMA32      3      4      3      2      4      3      2      1      1      2    753 \n"
    "Node 0, zone   Normal   9913   5062   3974   2916   1932    985    927    713    378    194    797 \n";

TEST(LargeMemory, FreePagesAreCountedFromTheBlocksOfTheAskedOrderUp) {
    // Blocks of 512 pages (order 9) and of 1024 (order 10), in the three zones.
    EXPECT_EQ(platform::freePagesInBlocks(BUDDYINFO, 9), (1 + 2 + 194) * 512u + (3 + 753 + 797) * 1024u);
    EXPECT_EQ(platform::freePagesInBlocks(BUDDYINFO, 10), (3 + 753 + 797) * 1024u);
    EXPECT_EQ(platform::freePagesInBlocks(BUDDYINFO, 11), 0u);
    // Every free page, the single ones too.
    uint64_t all = 0;
    const uint64_t normal[] = {9913, 5062, 3974, 2916, 1932, 985, 927, 713, 378, 194, 797};
    const uint64_t dma32[] = {3, 4, 3, 2, 4, 3, 2, 1, 1, 2, 753};
    const uint64_t dma[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 3};
    for (int order = 0; order <= 10; ++order) all += (normal[order] + dma32[order] + dma[order]) << order;
    EXPECT_EQ(platform::freePagesInBlocks(BUDDYINFO, 0), all);
}

TEST(LargeMemory, TextWithoutZonesOrCountsFreesNothing) {
    for (std::string_view text :
         {"", "\n\n", "Node 0, zone Normal\n", "garbage 12 34\n", "Node 0, zone Normal x 5\n"})
        EXPECT_EQ(platform::freePagesInBlocks(text, 0), 0u) << text;
    // A last line without its newline still counts; counts too large to add up saturate.
    EXPECT_EQ(platform::freePagesInBlocks("Node 0, zone Normal 1 2", 1), 4u);
    EXPECT_EQ(platform::freePagesInBlocks("Node 0, zone Normal 0 18446744073709551615", 1),
              std::numeric_limits<uint64_t>::max());
}

TEST(LargeMemory, ABlockReadsAsZeroAndTakesWrites) {
    // Large enough to be offered huge pages where the machine has them free.
    const size_t bytes = size_t(8) << 20;
    auto* block = static_cast<unsigned char*>(platform::allocateLargeBlock(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[bytes - 1], 0);
    std::memset(block + (3 << 20), 0x5a, 4096);
    EXPECT_EQ(block[(3 << 20) + 4095], 0x5a);
    EXPECT_EQ(block[(3 << 20) + 4096], 0);
    platform::releaseLargeBlock(block, bytes);
}

}  // namespace
}  // namespace nagare
