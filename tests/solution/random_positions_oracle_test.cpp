// Random positions around a king, solved as a solving run does (the stated length, then shorter
// mates two plies at a time), against a plain minimax over the reference generator's moves. The
// engine's shortcuts (proofs lent across hands, futile interpositions waiting for each other, the
// estimates of the searches after solving, the depth-bounded non-proofs) change what it searches,
// never the answer: every position must come out with minimax's verdict and shortest length, with
// hand dominance on and off, and its line must replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "../support/reference_search.h"
#include "../support/sfen.h"
#include "../support/solve_support.h"
#include "rules/line_replay.h"
#include "rules/validation.h"
#include "solution/solution_lines.h"

namespace nagare {
namespace {

// The SFEN letters of the kinds a side can hold, and how many of each the set has.
constexpr std::array<char, 7> HAND_LETTERS = {'P', 'L', 'N', 'S', 'G', 'B', 'R'};
constexpr std::array<int, 7> SET_COUNTS = {18, 4, 4, 4, 4, 2, 2};

char lower(char c) {
    return static_cast<char>(c - 'A' + 'a');
}

// The positions to make: the first player holds up to `most` pieces, and a pawn among them when
// `pawn` is set; a `bare` second player has nothing but its king. For the 自玉 genres the sides are
// swapped (the board turned round): the first player's king is the one surrounded, by the second
// player's pieces, and the second player's king stands on its last rank.
struct Shape {
    int most = 3;
    bool pawn = false;
    bool bare = false;
    bool ownKing = false;
};

// A random position with the second player's king on one of the first three ranks, a few of the
// first player's pieces and of the second player's own around it, and hands; the first player to
// move. Half of the time the second player holds every piece left over, as in a problem.
class PositionMaker {
  public:
    PositionMaker(uint32_t seed, Shape shape) : random_(seed), shape_(shape) {}

    std::string next() {
        std::array<std::string, 81> board;
        std::array<int, 7> used{};
        auto pick = [&](int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); };
        const int kingFile = pick(9), kingRank = pick(3);
        board[kingRank * 9 + kingFile] = "k";
        if (shape_.ownKing || pick(2) == 0) board[8 * 9 + pick(9)] = "K";
        // Pieces within two files of the king and four ranks of the top.
        auto place = [&](bool first) {
            for (int tries = 0; tries < 20; ++tries) {
                const int file = std::clamp(kingFile + pick(5) - 2, 0, 8), rank = pick(4);
                std::string& cell = board[rank * 9 + file];
                if (!cell.empty()) continue;
                const int kind = pick(7);
                if (used[kind] == SET_COUNTS[kind]) continue;
                ++used[kind];
                const char letter = first ? HAND_LETTERS[kind] : lower(HAND_LETTERS[kind]);
                const bool promotable = kind != 4;
                cell = (promotable && pick(4) == 0 ? "+" : "") + std::string(1, letter);
                return;
            }
        };
        const int attackers = 2 + pick(3), defenders = shape_.bare ? 0 : pick(3);
        for (int i = 0; i < attackers; ++i) place(true);
        for (int i = 0; i < defenders; ++i) place(false);
        std::string hands;
        std::array<int, 7> firstHand{};
        if (shape_.pawn && used[0] < SET_COUNTS[0]) ++firstHand[0];
        for (int i = std::min(shape_.most, 1 + pick(shape_.most + 1)); i > 0; --i) {
            const int kind = pick(7);
            if (used[kind] + firstHand[kind] < SET_COUNTS[kind]) ++firstHand[kind];
        }
        for (int kind = 6; kind >= 0; --kind) hands += handText(HAND_LETTERS[kind], firstHand[kind]);
        const bool restToSecond = pick(2) == 0;
        for (int kind = 6; kind >= 0 && !shape_.bare; --kind) {
            const int left = SET_COUNTS[kind] - used[kind] - firstHand[kind];
            const int held = restToSecond ? left : std::min(left, pick(2));
            hands += handText(lower(HAND_LETTERS[kind]), held);
        }
        if (shape_.ownKing) {
            std::reverse(board.begin(), board.end());
            for (std::string& cell : board) swapSides(cell);
            swapSides(hands);
        }
        return boardText(board) + " b " + (hands.empty() ? "-" : hands) + " 1";
    }

  private:
    static void swapSides(std::string& text) {
        for (char& c : text)
            if (std::isalpha(static_cast<unsigned char>(c))) c = static_cast<char>(c ^ 0x20);
    }
    static std::string handText(char letter, int count) {
        if (count == 0) return "";
        return (count > 1 ? std::to_string(count) : "") + std::string(1, letter);
    }
    static std::string boardText(const std::array<std::string, 81>& board) {
        std::string text;
        for (int rank = 0; rank < 9; ++rank) {
            if (rank > 0) text += '/';
            int empty = 0;
            for (int file = 0; file < 9; ++file) {
                const std::string& cell = board[rank * 9 + file];
                if (cell.empty()) {
                    ++empty;
                    continue;
                }
                if (empty > 0) text += std::to_string(empty);
                empty = 0;
                text += cell;
            }
            if (empty > 0) text += std::to_string(empty);
        }
        return text;
    }

    std::mt19937 random_;
    Shape shape_;
};

struct RunOutcome {
    bool proved = false;
    int length = -1;  // of the final line
    std::string replay;
};

// Solves `sfen` to `length` plies and, once proved, searches for shorter mates two plies at a time
// in the same table, as a solving run does.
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
        for (int depth = static_cast<int>(ctx.workLine.size()) - 2; depth >= 1;) {
            rig.table.purgeUnsettled();
            Position g = rig.root;
            runSearch(ctx, g, depth);
            if (!isProved(g)) break;
            MoveLine line = extractLine(ctx, g, depth);
            if (line.empty()) break;
            ctx.workLine = std::move(line);
            ctx.solutionLength = static_cast<int16_t>(ctx.workLine.size());
            depth = static_cast<int>(ctx.workLine.size()) - 2;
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
    Shape shape;
};

class RandomPositions : public ::testing::TestWithParam<OracleCase> {};

TEST_P(RandomPositions, GetMinimaxsVerdictAndShortestLength) {
    const OracleCase& c = GetParam();
    PositionMaker maker(20261215u + static_cast<uint32_t>(c.rules.genre * 7 + c.rules.moveRule), c.shape);
    // The referee is slow, and slower still under the sanitizers, where a quarter of the positions
    // (the first of the same sequence) is enough to look for unsafe accesses.
    const int positions = NAGARE_SANITIZED ? c.positions / 4 : c.positions;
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
    // The maker must give both kinds of position, or the test shows little.
    if (positions < c.positions) return;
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
