// Random positions around a king for the tests that hold the engine against the minimax referee.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace nagare::test {

// The SFEN letters of the kinds a side can hold, and how many of each the set has.
constexpr std::array<char, 7> HAND_LETTERS = {'P', 'L', 'N', 'S', 'G', 'B', 'R'};
constexpr std::array<int, 7> SET_COUNTS = {18, 4, 4, 4, 4, 2, 2};

inline char lowerLetter(char c) {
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
                const char letter = first ? HAND_LETTERS[kind] : lowerLetter(HAND_LETTERS[kind]);
                const bool promotable = HAND_LETTERS[kind] != 'G';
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
            hands += handText(lowerLetter(HAND_LETTERS[kind]), held);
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

// The random oracle tests run a fixed sample in the suite. A wider sweep for wrong verdicts takes
// other samples from the environment: NAGARE_ORACLE_SEED replaces the base of the tests' seeds, and
// NAGARE_ORACLE_SCALE multiplies the number of positions (the README shows a sweep).
struct OracleSample {
    uint32_t seed;
    int scale = 1;
    bool suiteSeed = true;  // the suite's own sequence of positions, or a longer run of it

    explicit OracleSample(uint32_t ownSeed) : seed(ownSeed) {
        if (const char* text = std::getenv("NAGARE_ORACLE_SEED"); text != nullptr && *text != '\0') {
            seed = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
            suiteSeed = false;
        }
        if (const char* text = std::getenv("NAGARE_ORACLE_SCALE"); text != nullptr && *text != '\0')
            scale = std::max(1, std::atoi(text));
    }
};

}  // namespace nagare::test
