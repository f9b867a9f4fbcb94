#include "search/estimate_cache.h"

#include <gtest/gtest.h>

namespace nagare {
namespace {

// A value is worked out once for its position and move and then read back; another move into the
// same position, or the same move into another, is worked out on its own.
TEST(EstimateCache, KeepsEachValueForItsPositionAndMove) {
    EstimateCache cache;
    int calls = 0;
    auto value = [&calls](int32_t v) {
        return [&calls, v] {
            ++calls;
            return v;
        };
    };
    const uint64_t key = 0x1234567890abcdefULL, otherKey = 0x0fedcba987654321ULL;
    const Move drop{0, 55, 5, 0}, step{77, 76, 1, 0};
    EXPECT_EQ(cache.get(key, drop, value(7)), 7);
    EXPECT_EQ(cache.get(key, drop, value(99)), 7);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cache.get(key, step, value(5)), 5);
    EXPECT_EQ(cache.get(otherKey, drop, value(3)), 3);
    EXPECT_EQ(calls, 3);
    // The empty slot of a zero key and the null move is no value of 0.
    EXPECT_EQ(cache.get(0, Move{}, value(9)), 9);
    // Beyond what a slot holds, the value is the same every time it is asked for.
    EXPECT_EQ(cache.get(otherKey, step, value(100000)), 0xffff);
    EXPECT_EQ(cache.get(otherKey, step, value(1)), 0xffff);
}

}  // namespace
}  // namespace nagare
