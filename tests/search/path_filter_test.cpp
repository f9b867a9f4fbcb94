#include "search/path_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace nagare {
namespace {

std::unique_ptr<Position> positionWithKeys(uint64_t key, uint64_t boardKey) {
    auto p = std::make_unique<Position>();
    p->key = key;
    p->boardKey = boardKey;
    return p;
}

// A repetition is never missed: a position whose key is already on the path is reported, whatever
// else shares its buckets. A position that only shares the low key bits with one on the path is not
// (the walk up the path would be wasted on it), unless hand economy asks about the board.
TEST(PathFilter, ReportsEveryRepetitionAndFewChanceSharings) {
    PathFilter filter;
    const auto root = positionWithKeys(0x1111222233334444ULL, 0xaaaa000000000001ULL);
    const auto lowTwin = positionWithKeys(0x9999888877774444ULL, 0xbbbb000000000001ULL);
    const auto repeat = positionWithKeys(root->key, root->boardKey);
    filter.add(*root);
    filter.add(*lowTwin);
    EXPECT_FALSE(filter.mayRepeat(*lowTwin, false));
    EXPECT_TRUE(filter.mayRepeat(*lowTwin, true));
    filter.add(*repeat);
    EXPECT_TRUE(filter.mayRepeat(*repeat, false));
    // Taken off the path, the earlier position no longer counts.
    filter.remove(*repeat);
    filter.remove(*root);
    filter.add(*repeat);
    EXPECT_FALSE(filter.mayRepeat(*repeat, false));
    // Many positions sharing the low bits with it do not hide a real repetition either.
    std::vector<std::unique_ptr<Position>> crowd;
    for (uint64_t i = 1; i <= 300; ++i) {
        crowd.push_back(positionWithKeys(i << 20 | 0x4444, i));
        filter.add(*crowd.back());
    }
    EXPECT_FALSE(filter.mayRepeat(*repeat, false));
    filter.add(*root);
    EXPECT_TRUE(filter.mayRepeat(*repeat, false));
}

}  // namespace
}  // namespace nagare
