// Random positions around a king, solved as a solving run does (the stated length, then shorter
// mates two plies at a time), against a plain minimax over the reference generator's moves. The
// engine's shortcuts (proofs lent across hands, futile interpositions waiting for each other, the
// estimates of the searches after solving, the depth-bounded non-proofs) change what it searches,
// never the answer: every position must come out with minimax's verdict and shortest length, with
// hand dominance on and off, and its line must replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/random_positions.h"
#include "../support/reference_search.h"
#include "../support/sfen.h"
#include "../support/solve_support.h"
#include "rules/line_replay.h"
#include "rules/validation.h"
#include "solution/solution_lines.h"

namespace nagare {
namespace {

struct RunOutcome {
    bool proved = false;
    int length = -1;  // of the final line
    std::string replay;
};

// Solves `sfen` to `length` plies and, once proved, searches for shorter mates in the same table, as
// a solving run does.
RunOutcome solveAsARun(const std::string& sfen, const RuleSet& rules, int length, bool dominance) {
    test::QuietTableConsole quiet;
    test::SolveRig rig;
    rig.problem.rules = rules;
    RunOutcome out;
    // A small table, so that space recovery runs in the larger searches.
    if (!rig.loadSfen(sfen, length, uint64_t(1) << 15)) return out;
    rig.table.console = &quiet;
    if (!dominance) rig.table.handDominance = false;
    SearchContext& ctx = *rig.ctx;
    platform::runWithLargeStack([&] {
        ctx.phase = PHASE_SOLVE;
        Position w = rig.root;
        runSearch(ctx, w, length);
        if (!isProved(w)) return;
        out.proved = true;
        ctx.workLine = extractLine(ctx, w, length);
        if (ctx.workLine.empty()) return;
        protectLine(ctx, rig.root, ctx.workLine);
        ctx.phase = PHASE_SHORTER;
        for (int depth = shorterSearchDepth(ctx.workLine); depth > 0;) {
            rig.table.purgeUnsettled();
            Position g = rig.root;
            runSearch(ctx, g, depth);
            if (!isProved(g)) break;
            MoveLine line = extractLine(ctx, g, depth);
            if (line.empty()) break;
            ctx.workLine = std::move(line);
            ctx.solutionLength = static_cast<int16_t>(ctx.workLine.size());
            depth = shorterSearchDepth(ctx.workLine);
        }
    });
    out.length = static_cast<int>(ctx.workLine.size());
    out.replay = replayLine(rig.root, ctx.workLine, rules);
    return out;
}

struct OracleCase {
    const char* name;
    RuleSet rules;
    int length;  // the stated length: the most plies searched
    int positions;
    test::Shape shape;
};

class RandomPositions : public ::testing::TestWithParam<OracleCase> {};

TEST_P(RandomPositions, GetMinimaxsVerdictAndShortestLength) {
    const OracleCase& c = GetParam();
    const test::OracleSample sample(20261215u);
    test::PositionMaker maker(sample.seed + static_cast<uint32_t>(c.rules.genre * 7 + c.rules.moveRule),
                              c.shape);
    // The referee is slow, and slower still under the sanitizers, where a quarter of the positions
    // (the first of the same sequence) is enough to look for unsafe accesses.
    const int positions = (NAGARE_SANITIZED ? c.positions / 4 : c.positions) * sample.scale;
    int proved = 0, tried = 0;
    while (tried < positions) {
        const std::string sfen = maker.next();
        const Position root = test::positionFromSfen(sfen);
        if (!initialPositionFault(root, c.rules.genre).empty()) continue;
        ++tried;
        test::ReferenceGame referee(c.rules);
        const int shortest = referee.distance(root, c.length);
        if (shortest >= 0) ++proved;
        for (bool dominance : {true, false}) {
            const RunOutcome run = solveAsARun(sfen, c.rules, c.length, dominance);
            const std::string where = sfen + (dominance ? " with dominance" : " matched exactly");
            ASSERT_EQ(run.proved, shortest >= 0) << where << ", minimax " << shortest;
            if (!run.proved) continue;
            EXPECT_EQ(run.length, shortest) << where;
            EXPECT_EQ(run.replay, "ok") << where;
        }
    }
    // The maker must give both kinds of position, or the test shows little. That holds for the
    // suite's sequence, however far it is run; another seed may happen to prove none of a small case.
    if (positions < c.positions || !sample.suiteSeed) return;
    EXPECT_GE(proved, 3) << c.name;
    EXPECT_GE(tried - proved, 3) << c.name;
}

RuleSet rulesOf(int genre, int moveRule = MOVE_RULE_NONE, bool pawnDropMate = false) {
    RuleSet r;
    r.genre = genre;
    r.moveRule = moveRule;
    r.pawnDropMate = pawnDropMate;
    // 勝 and 最善ステイルメイト lift the check obligation.
    r.checkRequired = !(genre == GENRE_BEST_WIN || genre == GENRE_BEST_STALEMATE);
    return r;
}

// Without the check obligation the first player has every move, and minimax takes its time: those
// genres get three plies, a first player without pieces in hand and a bare second king (which also
// makes a stalemate likelier). A 自玉 problem of even length starts with the first player; random
// positions seldom make 最悪詰 or 最善自玉詰 problems at all, and are left out for them.
INSTANTIATE_TEST_SUITE_P(
    Genres, RandomPositions,
    ::testing::Values(
        OracleCase{"BestMate", rulesOf(GENRE_BEST_MATE), 5, 60, {}},
        OracleCase{"BestMateSevenPlies", rulesOf(GENRE_BEST_MATE), 7, 20, {2, false}},
        OracleCase{"Goyoku", rulesOf(GENRE_BEST_MATE, MOVE_RULE_GOYOKU), 5, 30, {}},
        OracleCase{"Kinyoku", rulesOf(GENRE_BEST_MATE, MOVE_RULE_KINYOKU), 5, 30, {}},
        OracleCase{"Maxi", rulesOf(GENRE_BEST_MATE, MOVE_RULE_MAXI), 5, 30, {}},
        OracleCase{"Mini", rulesOf(GENRE_BEST_MATE, MOVE_RULE_MINI), 5, 30, {}},
        OracleCase{"Choku", rulesOf(GENRE_BEST_MATE, MOVE_RULE_CHOKU), 5, 30, {}},
        OracleCase{"PawnDropMate", rulesOf(GENRE_BEST_MATE, MOVE_RULE_NONE, true), 5, 60, {1, true}},
        OracleCase{"WorstSelfmate", rulesOf(GENRE_WORST_SELFMATE), 4, 100, {3, false, false, true}},
        OracleCase{"BestWin", rulesOf(GENRE_BEST_WIN), 3, 20, {0, false, true}},
        OracleCase{"BestStalemate", rulesOf(GENRE_BEST_STALEMATE), 3, 30, {0, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nagare
