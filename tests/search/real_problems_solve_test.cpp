// Real problems decided by independent solvers: nagare must reach the same verdicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "../support/real_problems.h"
#include "../support/solve_support.h"
#include "rules/line_replay.h"
#include "rules/notation.h"

namespace nagare {
namespace {

// Mate problems from real games: proved at the stated length with that proof length, and not two
// plies sooner (an independent solver counting every move found no shorter mate).
TEST(RealProblems, ShortMatesAreProvedAtTheirLengthAndNotSooner) {
    auto problems = test::indexedProblems("short");
    ASSERT_FALSE(problems.empty());
    for (const auto& p : problems) {
        const int length = std::stoi(p.columns.at("length"));
        test::Solved atLength = test::solveFile(p.path);
        EXPECT_TRUE(atLength.proved) << p.path;
        EXPECT_EQ(atLength.proofLength, length) << p.path;
        if (length >= 3) {
            EXPECT_FALSE(test::solveFile(p.path, length - 2).proved) << p.path;
        }
    }
}

// Small fairy problems, one or more per genre and move rule, each decided by an independent solver
// that follows the same rules: proved at the stated length (then the shortest) or not proved.
TEST(RealProblems, FairyGenresAndMoveRulesAreDecidedAsTheIndependentSolverDecided) {
    auto problems = test::indexedProblems("fairy");
    ASSERT_FALSE(problems.empty());
    for (const auto& p : problems) {
        const int length = std::stoi(p.columns.at("length"));
        const bool expected = p.columns.at("expected") == "proved";
        test::Solved s = test::solveFile(p.path);
        EXPECT_EQ(s.proved, expected) << p.path << " " << p.columns.at("genre");
        if (expected) {
            EXPECT_EQ(s.proofLength, length) << p.path;
            if (length >= 3) {
                EXPECT_FALSE(test::solveFile(p.path, length - 2).proved) << p.path;
            }
        }
    }
}

// A table far too small for the search: space recovery runs again and again, and the verdict must
// still be right (or the root not proved), never a wrong proof.
TEST(RealProblems, ATinyTableStillGivesTheRightVerdict) {
    const std::string path = std::string(NAGARE_TEST_DATA) + "/problems/short/mate11-000-003.kif";
    test::QuietTableConsole quiet;
    test::SolveRig rig;
    ASSERT_TRUE(rig.load(path, 2039));
    rig.table.console = &quiet;
    test::Solved s = rig.search(11);
    EXPECT_GT(quiet.recoveries, 10);
    if (s.proved) {
        EXPECT_EQ(s.proofLength, 11);
    }
    EXPECT_LE(rig.table.usedCount, rig.table.tableSize);
    EXPECT_EQ(rig.table.usedCount, rig.table.recount());
    test::SolveRig shorter;
    ASSERT_TRUE(shorter.load(path, 2039));
    shorter.table.console = &quiet;
    EXPECT_FALSE(shorter.search(9).proved);
}

// The position after the first `played` plies of the index's line, as a problem of its own searched
// to `depth` plies in a fresh table.
test::Solved solveAlongLine(const test::IndexedProblem& p, int played, int depth) {
    test::SolveRig rig;
    if (readProblem(p.path, rig.problem).status != ReadStatus::OK) return test::Solved{};
    rig.setUpRoot();
    std::istringstream words(p.columns.at("line"));
    std::string w;
    for (int i = 0; i < played; ++i) {
        const Move m = words >> w ? parseMoveUsi(rig.root, w) : Move{};
        if (m.isNull()) return test::Solved{};
        makeMove(rig.root, m);
    }
    rig.problem.record.length = static_cast<int16_t>(depth);
    if (!rig.prepare()) return test::Solved{};
    return rig.search(depth);
}

// Mid-length problems between the game positions (up to 11 plies) and the whole classics: positions
// along the published main lines of 将棋図巧 (1755). After the first K plies of a main line the
// attacker mates in exactly the plies the line has left, and not two sooner: the main line's
// defences hold out longest and its attacks mate soonest.
TEST(RealProblems, PositionsAlongTheClassicsMainLinesMateInWhatTheLineHasLeft) {
    struct Case {
        const char* file;
        int played;
    };
    const Case cases[] = {{"zukou-001.kif", 36},  {"zukou-001.kif", 50},  {"zukou-099.kif", 90},
                          {"zukou-099.kif", 100}, {"zukou-100.kif", 550}, {"zukou-100.kif", 580}};
    const std::vector<test::IndexedProblem> problems = test::indexedProblems("long");
    for (const Case& c : cases) {
        const auto p =
            std::ranges::find_if(problems, [&](const auto& q) { return q.columns.at("file") == c.file; });
        ASSERT_NE(p, problems.end()) << c.file;
        const int left = std::stoi(p->columns.at("length")) - c.played;
        const test::Solved atLength = solveAlongLine(*p, c.played, left);
        EXPECT_TRUE(atLength.proved) << c.file << " after " << c.played;
        EXPECT_EQ(atLength.proofLength, left) << c.file << " after " << c.played;
        EXPECT_FALSE(solveAlongLine(*p, c.played, left - 2).proved) << c.file << " after " << c.played;
    }
}

}  // namespace
}  // namespace nagare

namespace nagare {
namespace {

// The lines of the indexes were computed by independent solvers, or for the classics published with
// them: each must replay under nagare's rules as a legal line to the goal (an independent check of
// move generation and the goals).
TEST(RealProblems, IndexLinesReplayUnderOurRules) {
    for (const char* folder : {"short", "fairy", "long"}) {
        for (const auto& p : test::indexedProblems(folder)) {
            const std::string usi = p.columns.count("line") ? p.columns.at("line") : "";
            if (usi.empty()) continue;
            test::SolveRig rig;
            ASSERT_TRUE(rig.load(p.path));
            std::vector<Move> line;
            Position q = rig.root;
            std::istringstream words(usi);
            for (std::string w; words >> w;) {
                Move m = parseMoveUsi(q, w);
                ASSERT_FALSE(m.isNull()) << p.path << " " << w;
                line.push_back(m);
                makeMove(q, m);
            }
            EXPECT_EQ(replayLine(rig.root, line, rig.problem.rules), "ok") << p.path << " " << usi;
            EXPECT_EQ(static_cast<int>(line.size()), rig.problem.record.length) << p.path;
        }
    }
}

}  // namespace
}  // namespace nagare
