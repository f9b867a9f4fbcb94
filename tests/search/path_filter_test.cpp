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

// The path kept by ply answers as the walk up the parent links does: the nearest position two,
// four, ... plies up with the same key (or, under hand economy, the same board and a hand of the
// first player no smaller), after siblings have come and gone at the same plies, and nothing from
// below the floor, where an earlier search's path was.
TEST(PathFilter, RepeatedAncestorAnswersAsTheWalkUpThePath) {
    for (const bool economy : {false, true}) {
        SCOPED_TRACE(economy ? "hand economy" : "keys alone");
        PathFilter filter;
        NodeRules rules;
        rules.handEconomy = economy;
        std::vector<std::unique_ptr<Position>> nodes;
        // Few boards and small hands, so that repetitions of both kinds are many; the key tells the
        // board and the hand apart as a position's key does.
        auto enter = [&](uint64_t board, int pawns, int ply, Position* parent) {
            nodes.push_back(positionWithKeys(board * 16 + static_cast<uint64_t>(pawns), board));
            Position* p = nodes.back().get();
            p->hand[SENTE + PAWN] = pawns;
            p->ply = static_cast<int16_t>(ply);
            p->parent = parent;
            filter.add(*p);
            return p;
        };
        // An earlier search's path, on a board the later path never holds.
        const uint64_t earlierBoard = 99;
        for (int ply = 0; ply < 12; ++ply) filter.remove(*enter(earlierBoard, 0, ply, nullptr));
        const int floor = 8;
        filter.setFloor(floor);
        uint64_t seed = 12345;
        auto next = [&seed](int range) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<int>((seed >> 59) % static_cast<uint64_t>(range));
        };
        Position* parent = nullptr;
        int repetitions = 0;
        for (int ply = floor; ply < floor + 80; ++ply) {
            // A sibling searched and left at this ply before the path goes on.
            filter.remove(*enter(1 + next(3), next(3), ply, parent));
            Position* p = enter(1 + next(3), next(3), ply, parent);
            const Position* walked = findAncestorRepeat(*p, rules);
            EXPECT_EQ(filter.repeatedAncestor(*p, rules), walked) << "ply " << ply;
            if (walked != nullptr) ++repetitions;
            parent = p;
        }
        EXPECT_GT(repetitions, 10);
        // The earlier path is still kept below the floor, but it is not on this path.
        const Position* late = enter(earlierBoard, 0, floor + 80, parent);
        EXPECT_EQ(findAncestorRepeat(*late, rules), nullptr);
        EXPECT_EQ(filter.repeatedAncestor(*late, rules), nullptr);
    }
}

}  // namespace
}  // namespace nagare
