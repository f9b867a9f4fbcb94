#include "rules/move_generation.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <iterator>

#include "rules/attacks.h"

namespace nagare {

namespace {

// Drop order of the pieces in hand.
constexpr int DROP_ORDER[] = {ROOK, BISHOP, GOLD, SILVER, KNIGHT, LANCE, PAWN};

// Which moves the generator keeps while the first player looks for checks: all of them, those that
// check by the moved piece's own attack (a piece that uncovers nothing), or those that check at all.
enum class CheckFilter { NONE, DIRECT, ANY };

// Piece codes as bits of a word, for the codes that would check from a square: bit c is set when a
// piece of code c there attacks the king.
using CodeSet = uint64_t;

// The codes a first-player piece that attacks a square by a step (steps[d]) or a slide (slides[d]) in
// direction d can have once it has moved there, promoted or not.
struct MoverCodes {
    std::array<CodeSet, DIRECTION_COUNT> steps{};
    std::array<CodeSet, LINE_DIRECTIONS> slides{};
};

constexpr MoverCodes buildMoverCodes() {
    MoverCodes m{};
    for (int code = SENTE; code < SENTE + 16; ++code) {
        CodeSet codes = CodeSet{1} << code;
        if (canPromote[code] != 0) codes |= CodeSet{1} << (code | PROMOTED);
        for (int d = 0; d < DIRECTION_COUNT; ++d) {
            if (canStep[d][code] != 0) m.steps[d] |= codes;
            if (d < LINE_DIRECTIONS && canSlide[d][code] != 0) m.slides[d] |= codes;
        }
    }
    return m;
}

inline constexpr MoverCodes MOVER_CODES = buildMoverCodes();

// The codes that would check from a square, and the bits of an attack word on that square whose
// attackers could move there as a piece of one of those codes: an attacker of no such kind (a rook
// reaching the king's diagonal, a bishop its file) is not looked for.
struct CheckingSet {
    CodeSet codes = 0;
    uint32_t moverBits = 0;
};

constexpr CheckingSet checkingSet(CodeSet codes) {
    CheckingSet set{codes, 0};
    for (int d = 0; d < DIRECTION_COUNT; ++d)
        if ((MOVER_CODES.steps[d] & codes) != 0) set.moverBits |= 1u << d;
    for (int d = 0; d < LINE_DIRECTIONS; ++d)
        if ((MOVER_CODES.slides[d] & codes) != 0) set.moverBits |= 1u << (SLIDE_BIT_SHIFT + d);
    return set;
}

struct CheckingCodes {
    // near[d] / far[d]: on the square next to the king, or further away, along line direction d
    // seen from the square; jump[d]: a knight's jump away.
    std::array<CheckingSet, LINE_DIRECTIONS> near{}, far{};
    std::array<CheckingSet, DIRECTION_COUNT> jump{};
};

constexpr CheckingCodes buildCheckingCodes() {
    std::array<CodeSet, LINE_DIRECTIONS> near{}, far{};
    std::array<CodeSet, DIRECTION_COUNT> jump{};
    for (int d = 0; d < DIRECTION_COUNT; ++d)
        for (int code = 0; code < 64; ++code) {
            const CodeSet bit = CodeSet{1} << code;
            if (d < LINE_DIRECTIONS) {
                if (canSlide[d][code] != 0) far[d] |= bit;
                if (canSlide[d][code] != 0 || canStep[d][code] != 0) near[d] |= bit;
            } else if (canStep[d][code] != 0) {
                jump[d] |= bit;
            }
        }
    CheckingCodes c{};
    for (int d = 0; d < DIRECTION_COUNT; ++d) {
        if (d < LINE_DIRECTIONS) {
            c.near[d] = checkingSet(near[d]);
            c.far[d] = checkingSet(far[d]);
        }
        c.jump[d] = checkingSet(jump[d]);
    }
    return c;
}

inline constexpr CheckingCodes CHECKING_CODES = buildCheckingCodes();

// Where a move of the first player's piece in direction d comes in the piece's own list of moves
// (its steps, then its slides), by kind: the generators write a piece's moves in that order.
constexpr std::array<std::array<uint8_t, DIRECTION_COUNT>, 16> buildMoveRanks() {
    std::array<std::array<uint8_t, DIRECTION_COUNT>, 16> rank{};
    for (int kind = 0; kind < 16; ++kind) {
        const PieceMoves& moves = *MOVES_OF_KIND[kind];
        for (int i = 0; i < moves.stepCount; ++i)
            rank[kind][detail::directionOf(moves.steps[i])] = static_cast<uint8_t>(i);
        for (int i = 0; i < moves.slideCount; ++i)
            rank[kind][detail::directionOf(moves.slides[i])] = static_cast<uint8_t>(moves.stepCount + i);
    }
    return rank;
}

inline constexpr auto MOVE_RANKS = buildMoveRanks();

// A board move with the key that puts it where the full generator lists it: by the square moved
// from, then in the piece's own move order, nearer squares of a line first, promotion first.
constexpr uint64_t orderedMove(Square from, int moveRank, int distance, Move m) {
    const uint64_t key =
        uint64_t(from) << 16 | uint64_t(moveRank) << 8 | uint64_t(distance) << 1 | (m.promote ? 0 : 1);
    return key << 32 | m.packed();
}

// Calls `visit(from, d, distance, promote)` for each move of a first-player piece onto `to` that
// checks as a piece of a code of `set` once there, promoted or not (promotion first): the pieces are
// those of the first player's attack word `word` on `to` that `set` looks for, found on the board
// `at` reads, a slider `distance` squares back along direction d.
template <typename At, typename Visit>
void forEachCheckingMover(At&& at, Square to, const CheckingSet& set, uint32_t word, Visit&& visit) {
    const CodeSet checking = set.codes;
    auto mover = [&](Square from, int d, int distance) {
        const PieceCode code = at(from);
        if (!isPieceOf(code, SENTE) || kindOf(code) == KING) return;
        const bool forced = mustPromote(code, SENTE, to);
        if ((forced || mayPromote(code, SENTE, from, to)) && (checking >> (code | PROMOTED) & 1) != 0)
            visit(from, d, distance, true);
        if (!forced && (checking >> code & 1) != 0) visit(from, d, distance, false);
    };
    word &= set.moverBits;
    for (uint32_t steps = word & STEP_BITS; steps != 0; steps &= steps - 1) {
        const int d = std::countr_zero(steps);
        mover(to - OFFSET[d], d, 1);
    }
    for (uint32_t slides = (word & SLIDE_BITS) >> SLIDE_BIT_SHIFT; slides != 0; slides &= slides - 1) {
        const int d = std::countr_zero(slides);
        Square from = to - OFFSET[d];
        int distance = 1;
        for (; at(from) == EMPTY; from -= OFFSET[d]) ++distance;
        mover(from, d, distance);
    }
}

// Each set of line directions with direction d turned into 7 - d, its opposite.
constexpr std::array<uint8_t, 256> buildReversedLines() {
    std::array<uint8_t, 256> reversed{};
    for (int set = 0; set < 256; ++set)
        for (int d = 0; d < LINE_DIRECTIONS; ++d)
            if ((set >> d & 1) != 0) reversed[set] |= uint8_t(1u << (LINE_DIRECTIONS - 1 - d));
    return reversed;
}

inline constexpr auto REVERSED_LINES = buildReversedLines();

class Generator {
  public:
    // Without `out` the generator only counts the moves.
    Generator(const Position& p, Move* out, const GenerationRules& rules)
        : p_(p),
          out_(out),
          side_(p.sideToMove),
          pawnDropMate_(rules.pawnDropMate),
          weakestInterpositionFirst_(rules.weakestInterpositionFirst) {}

    int count() const { return n_; }
    // Stops the candidates at the first one found: only whether there is any is asked.
    void stopAtFirst() { firstOnly_ = true; }
    // Moves looked at while only checks were kept.
    int considered() const { return considered_; }
    // Keeps only the moves that give check from here on.
    void keepChecksOnly() { filter_ = CheckFilter::ANY; }

    // The pins of both sides, which every generation but the evasions reads square by square.
    void computeAllPins() {
        computePins(p_, pins_);
        pinsReady_ = true;
    }

    // One board move with its promotion variants; the promoting move comes first.
    void addMove(Square from, Square to, int pinOffset) {
        const int offset = to - from;
        if (offset == 0) return;
        if (pinOffset != 0 && offset != pinOffset && offset != -pinOffset) return;
        if (side_ & p_.at(to)) return;  // own piece or wall
        if (skippedAsNoCheck(to)) return;
        const int code = p_.at(from);
        if (mustPromote(code, side_, to)) {
            emit(makeBoardMove(from, to, code, true));
            return;
        }
        if (mayPromote(code, side_, from, to)) emit(makeBoardMove(from, to, code, true));
        emit(makeBoardMove(from, to, code, false));
    }

    void addPieceMoves(Square from, int pin) {
        const int code = p_.at(from);
        const int kind = kindOf(code);
        if (kind == KING) {
            addKingMoves(0);
            return;
        }
        const PieceMoves& moves = *MOVES_OF_KIND[kind];
        const int sign = side_ == SENTE ? 1 : -1;
        for (int i = 0; i < moves.stepCount; ++i) addMove(from, from + sign * moves.steps[i], pin);
        for (int i = 0; i < moves.slideCount; ++i) {
            const int step = sign * moves.slides[i];
            if (pin != 0 && step != pin && step != -pin) continue;
            Square t = from + step;
            while (p_.at(t) == EMPTY) {
                addMove(from, t, 0);
                t += step;
            }
            addMove(from, t, 0);
        }
    }

    // The king's moves: squares the enemy does not attack, and not the square a checking slider's
    // ray goes on to behind the king, which the king no longer blocks once it has stepped. A king
    // never promotes, and it is never pinned.
    void addKingMoves(uint32_t checkWord) {
        const Square king = p_.kingOf(side_);
        const PieceCode code = p_.at(king);
        const auto& enemyMap = p_.attacksOf(opponent(side_));
        auto step = [&](int d) {
            const Square t = king - OFFSET[d];
            if ((side_ & p_.at(t)) != 0 || enemyMap[t] != 0 || skippedAsNoCheck(t)) return;
            emit(makeBoardMove(king, t, code, false));
        };
        // Direction d names the square king - OFFSET[d], where a step in direction d onto the king
        // comes from; a slider checking in direction 7 - d goes on to that very square.
        uint32_t open =
            ~REVERSED_LINES[(checkWord >> SLIDE_BIT_SHIFT) & LINE_DIRECTION_BITS] & LINE_DIRECTION_BITS;
        if (const uint32_t adjacentCheckers = checkWord & LINE_DIRECTION_BITS; adjacentCheckers != 0) {
            // Taking the adjacent checker is tried first.
            const int first = std::countr_zero(adjacentCheckers);
            if ((open >> first & 1) != 0) {
                open &= ~(1u << first);
                step(first);
            }
        }
        for (; open != 0; open &= open - 1) step(std::countr_zero(open));
    }

    // Every move of a piece other than the king that lands on `target` and answers a check: one for
    // each attacker in the attack word, in direction order. A check has one line, so a piece pinned
    // to its king never answers it (the pin's line and the check's meet only at the king), and a pin
    // is looked for only at these few pieces.
    void addEvasionsToSquare(Square target) {
        const uint32_t word = p_.attacksOf(side_)[target];
        uint32_t directions = (word & STEP_BITS) | ((word >> SLIDE_BIT_SHIFT) & LINE_DIRECTION_BITS);
        while (directions != 0) {
            const int d = std::countr_zero(directions);
            directions &= directions - 1;
            const int step = OFFSET[d];
            Square from = target - step;
            if ((word & (1u << d)) == 0)
                while (p_.at(from) == EMPTY) from -= step;
            if (kindOf(p_.at(from)) == KING || pinnedToOwnKing(from)) continue;
            addMove(from, target, 0);
        }
    }

    void addInterposingDrops(Square target, bool oneDropPerSquare) {
        const int rank = rankOf(target);
        const int fromFar = side_ == SENTE ? rank : 10 - rank;
        constexpr int KINDS = static_cast<int>(std::size(DROP_ORDER));
        for (int i = 0; i < KINDS; ++i) {
            const int kind = DROP_ORDER[weakestInterpositionFirst_ ? KINDS - 1 - i : i];
            const int code = side_ + kind;
            if (p_.hand[code] == 0) continue;
            if (kind == KNIGHT && fromFar <= 2) continue;
            if ((kind == LANCE || kind == PAWN) && fromFar < 2) continue;
            if (kind == PAWN && !pawnDropAllowed(target)) continue;
            emit(makeDrop(target, code));
            if (oneDropPerSquare) return;
        }
    }

    // The evasions of a check; with `oneDropPerSquare` the interposing drops on a square stop at the
    // first piece.
    void generateEvasions(uint32_t checkWord, bool oneDropPerSquare = false) {
        if (std::popcount(checkWord) > 1) {  // double check: only the king can move
            addKingMoves(checkWord);
            return;
        }
        const Square king = p_.kingOf(side_);
        const int i = std::countr_zero(checkWord);
        Square checker;
        if (i < SLIDE_BIT_SHIFT) {
            checker = king - OFFSET[i];
        } else {
            checker = king - OFFSET[i - SLIDE_BIT_SHIFT];
            while (p_.at(checker) == EMPTY) checker -= OFFSET[i - SLIDE_BIT_SHIFT];
        }
        addEvasionsToSquare(checker);
        addKingMoves(checkWord);
        if (i >= SLIDE_BIT_SHIFT) {
            const int g = OFFSET[i - SLIDE_BIT_SHIFT];
            for (Square s = king - g; s != checker; s -= g) addEvasionsToSquare(s);
            for (Square s = king - g; s != checker; s -= g) addInterposingDrops(s, oneDropPerSquare);
        }
    }

    void generateBoardMoves() {
        for (int file = 1; file <= FILE_COUNT; ++file)
            for (int rank = 1; rank <= RANK_COUNT; ++rank) {
                Square s = makeSquare(file, rank);
                if (isOwn(p_.at(s))) addPieceMoves(s, pins_[s]);
            }
    }

    void generateDrops() {
        for (int kind : DROP_ORDER) {
            const int code = side_ + kind;
            if (p_.hand[code] == 0) continue;
            // Ranks counted from the mover's far side where the piece may still move afterwards.
            int nearestRank = 1;
            if (kind == KNIGHT) nearestRank = 3;
            if (kind == LANCE || kind == PAWN) nearestRank = 2;
            for (int file = 1; file <= FILE_COUNT; ++file) {
                if (kind == PAWN && hasUnpromotedPawn(file)) continue;
                for (int rank = 1; rank <= RANK_COUNT; ++rank) {
                    const int fromFar = side_ == SENTE ? rank : 10 - rank;
                    if (fromFar < nearestRank) continue;
                    Square s = makeSquare(file, rank);
                    if (p_.at(s) != EMPTY) continue;
                    if (kind == PAWN && !pawnDropMate_ && isPawnDropMate(s)) continue;
                    emit(makeDrop(s, code));
                }
            }
        }
    }

    void generateCheckingCandidates() {
        const SquareSet discoverers = discoveredCheckers(p_);
        const Square king = p_.kingOf(GOTE);
        if (filter_ != CheckFilter::NONE)
            generateBoardChecks(discoverers, king);
        else
            generatePieceCandidates(discoverers, king);
        if (firstOnly_ && n_ > 0) return;
        addCheckingDrops(king);
    }

    // The board moves of the pieces that may give check, pruned by geometry alone.
    void generatePieceCandidates(const SquareSet& discoverers, Square king) {
        const int kf = fileOf(king), kr = rankOf(king);
        auto within = [](int a, int b, int distance) { return a - b <= distance && b - a <= distance; };
        for (int file = 1; file <= FILE_COUNT; ++file) {
            for (int rank = 1; rank <= RANK_COUNT; ++rank) {
                const Square s = makeSquare(file, rank);
                const int code = p_.at(s);
                if (!isOwn(code)) continue;
                if (!discoverers.contains(s)) {
                    const int kind = kindOf(code);
                    // Pieces that can neither reach a checking square nor uncover a check.
                    if (kind == PAWN && s != king + 2 &&
                        !(kr <= 3 && within(file, kf, 1) && (rank == kr + 1 || rank == kr + 2)))
                        continue;
                    if (kind == LANCE && file != kf && !(kr <= 3 && within(file, kf, 1))) continue;
                    if ((kind == SILVER || kind == GOLD ||
                         (kind >= PAWN + PROMOTED && kind <= SILVER + PROMOTED)) &&
                        !within(file, kf, 2))
                        continue;
                }
                addPieceMoves(s, pinsReady_ ? pins_[s] : 0);
                if (firstOnly_ && n_ > 0) return;
            }
        }
    }

    // The board moves that check. A piece standing between one of the first player's sliders and
    // the king may uncover a check by any move, so each of its moves is tested. Any other piece
    // checks only by its own attack from where it lands: those squares are read from the king
    // outwards, as for the drops (along each line up to the first piece, taken when it is the
    // second player's, and a knight's jump away), and the pieces that move onto each are read from
    // the first player's attack word there. The moves are then put in the order the full generator
    // lists them in.
    void generateBoardChecks(const SquareSet& discoverers, Square king) {
        assert(out_ != nullptr && "the checks are written out");
        filter_ = CheckFilter::ANY;
        discoverers.forEach([&](Square s) { addPieceMoves(s, pinsReady_ ? pins_[s] : 0); });
        uint64_t ordered[MOVE_BUFFER_SIZE];
        int count = 0;
        for (int i = 0; i < n_; ++i) {
            const Move m = out_[i];
            ordered[count++] = orderedMove(m.from, 0, i, m);  // one square's moves keep their order
        }
        // The first player's pieces that move onto `to` and check from there; a discoverer's moves
        // are in already, and a pinned piece moves only along its pin.
        auto at = [&](Square s) { return p_.at(s); };
        auto addMovers = [&](Square to, const CheckingSet& checking) {
            auto add = [&](Square from, int d, int distance, bool promote) {
                if (discoverers.contains(from)) return;
                if (pinsReady_ && pins_[from] != 0 && OFFSET[d] != pins_[from] && OFFSET[d] != -pins_[from])
                    return;
                const PieceCode code = p_.at(from);
                const Move m = makeBoardMove(from, to, code, promote);
                ordered[count++] = orderedMove(from, MOVE_RANKS[kindOf(code)][d], distance, m);
            };
            forEachCheckingMover(at, to, checking, p_.attacksOf(SENTE)[to], add);
        };
        if (king != 0) {
            for (int e = 0; e < LINE_DIRECTIONS; ++e) {
                const int back = 7 - e;  // from the square towards the king
                Square t = king + OFFSET[e];
                const CheckingSet* checking = &CHECKING_CODES.near[back];
                while (p_.at(t) == EMPTY) {
                    addMovers(t, *checking);
                    checking = &CHECKING_CODES.far[back];
                    t += OFFSET[e];
                }
                // A piece of the first player's ending the line checks by no move along it: one that
                // slides towards the king would be checking already.
                if (isPieceOf(p_.at(t), GOTE)) addMovers(t, *checking);
            }
            for (int d = LINE_DIRECTIONS; d < DIRECTION_COUNT; ++d) {
                const Square t = king - OFFSET[d];
                if (const PieceCode code = p_.at(t); code == EMPTY || isPieceOf(code, GOTE))
                    addMovers(t, CHECKING_CODES.jump[d]);
            }
        }
        std::sort(ordered, ordered + count);
        for (int i = 0; i < count; ++i) out_[i] = Move::unpack(static_cast<uint32_t>(ordered[i]));
        n_ = count;
        considered_ += count;
        filter_ = CheckFilter::DIRECT;  // a drop uncovers nothing
    }

    // The drops that check.
    void addCheckingDrops(Square king) {
        // A piece dropped on an empty square checks when its own move from there reaches the king:
        // the squares are read from the king outwards with the same tables as the check estimate,
        // along each line up to the first piece and a knight's jump away, and every such drop is
        // legal where it stands. Each kind's drops are listed in board order, file by file, rank by
        // rank; the pawn, with rules of its own, comes last below.
        constexpr int CHECKING_DROPS[] = {ROOK, BISHOP, GOLD, SILVER, KNIGHT, LANCE};
        std::array<SquareSet, std::size(CHECKING_DROPS)> dropSquares;
        CodeSet inHand = 0;
        for (int kind : CHECKING_DROPS)
            if (p_.hand[SENTE + kind] != 0) inHand |= CodeSet{1} << (SENTE + kind);
        auto noteDrops = [&](Square t, CodeSet checking) {
            const CodeSet kinds = checking & inHand;
            if (kinds == 0) return;
            for (size_t i = 0; i < std::size(CHECKING_DROPS); ++i)
                if ((kinds >> (SENTE + CHECKING_DROPS[i]) & 1) != 0) dropSquares[i].insert(t);
        };
        if (king != 0 && inHand != 0) {
            for (int e = 0; e < LINE_DIRECTIONS; ++e) {
                const int back = 7 - e;  // from the square towards the king
                Square t = king + OFFSET[e];
                if (p_.at(t) != EMPTY) continue;
                noteDrops(t, CHECKING_CODES.near[back].codes);
                for (t += OFFSET[e]; p_.at(t) == EMPTY; t += OFFSET[e])
                    noteDrops(t, CHECKING_CODES.far[back].codes);
            }
            for (int d = LINE_DIRECTIONS; d < DIRECTION_COUNT; ++d)
                if (const Square t = king - OFFSET[d]; p_.at(t) == EMPTY)
                    noteDrops(t, CHECKING_CODES.jump[d].codes);
        }
        for (size_t i = 0; i < std::size(CHECKING_DROPS); ++i) {
            const int code = SENTE + CHECKING_DROPS[i];
            dropSquares[i].forEach([&](Square s) { emitCheck(makeDrop(s, code)); });
        }
        const Square front = king + 1;
        if (p_.hand[SENTE + PAWN] != 0 && p_.at(front) == EMPTY && !hasUnpromotedPawn(fileOf(king)) &&
            (pawnDropMate_ || !isPawnDropMate(front)))
            emit(makeDrop(front, SENTE + PAWN));
    }

  private:
    bool isOwn(int code) const { return code != WALL && (code & side_) != 0; }

    bool hasUnpromotedPawn(int file) const {
        for (int rank = 1; rank <= RANK_COUNT; ++rank)
            if (p_.at(makeSquare(file, rank)) == side_ + PAWN) return true;
        return false;
    }

    bool pawnDropAllowed(Square target) {
        if (hasUnpromotedPawn(fileOf(target))) return false;
        return pawnDropMate_ || !isPawnDropMate(target);
    }

    // Only a pawn right in front of the enemy king can mate it; the pins are worked out for that.
    bool isPawnDropMate(Square target) {
        const Square enemyKing = p_.kingOf(opponent(side_));
        if (enemyKing == 0 || target != enemyKing + (side_ == SENTE ? 1 : -1)) return false;
        if (!pinsReady_) computeAllPins();
        return nagare::isPawnDropMate(p_, side_, target, pins_);
    }

    // An enemy slider's ray passes `s` and, with `s` empty, would go on to the mover's king.
    bool pinnedToOwnKing(Square s) const {
        uint32_t rays = (p_.attacksOf(opponent(side_))[s] >> SLIDE_BIT_SHIFT) & LINE_DIRECTION_BITS;
        while (rays != 0) {
            const int step = OFFSET[std::countr_zero(rays)];
            rays &= rays - 1;
            Square t = s + step;
            while (p_.at(t) == EMPTY) t += step;
            if (t == p_.kingOf(side_)) return true;
        }
        return false;
    }

    // Whether a piece on `to` could attack the second player's king at all: from next to it, a
    // knight's jump away, or one of its lines.
    bool mayCheckFrom(Square to) const {
        const Square king = p_.kingOf(GOTE);
        const int df = fileOf(king) - fileOf(to), dr = rankOf(king) - rankOf(to);
        return (df * df <= 1 && dr * dr <= 4) || df == 0 || dr == 0 || df == dr || df == -dr;
    }

    // Where only direct checks are kept, passes over a move to `to` that cannot check from there:
    // counts it as considered (the count only has to tell whether there was any move) and returns
    // true, so that the caller writes nothing.
    bool skippedAsNoCheck(Square to) {
        if (filter_ != CheckFilter::DIRECT || mayCheckFrom(to)) return false;
        considered_ += 1;
        return true;
    }

    // A move known to give check directly: kept without the test.
    void emitCheck(Move m) {
        if (filter_ != CheckFilter::NONE) ++considered_;
        if (out_ != nullptr) out_[n_] = m;
        ++n_;
    }

    void emit(Move m) {
        if (filter_ != CheckFilter::NONE) {
            ++considered_;
            if (!(filter_ == CheckFilter::DIRECT ? givesDirectCheck(p_, m) : givesCheck(p_, m))) return;
        }
        if (out_ != nullptr) out_[n_] = m;
        ++n_;
    }

    static constexpr uint32_t STEP_BITS = (1u << DIRECTION_COUNT) - 1;
    // The eight line directions: the low bits of a step word, or of a slide word shifted down.
    static constexpr uint32_t LINE_DIRECTION_BITS = (1u << LINE_DIRECTIONS) - 1;

    const Position& p_;
    Move* out_;
    int n_ = 0;
    const Side side_;
    const bool pawnDropMate_;
    const bool weakestInterpositionFirst_;
    bool pinsReady_ = false;
    bool firstOnly_ = false;
    PinMap pins_;
    CheckFilter filter_ = CheckFilter::NONE;
    int considered_ = 0;
};

}  // namespace

int generateAllMoves(const Position& p, Move* buffer, const GenerationRules& rules) {
    assert(!p.unbuilt && "a child's board is read before it is built");
    Generator g(p, buffer, rules);
    const Side side = p.sideToMove;
    if (uint32_t check = checkWord(p, side); check != 0) {
        g.generateEvasions(check);
        if (side == SENTE && g.count() == 0) return NO_MOVES_SENTE_MATED;
        return g.count();
    }
    g.computeAllPins();
    g.generateBoardMoves();
    g.generateDrops();
    if (g.count() == 0) return side == SENTE ? NO_MOVES_SENTE : NO_MOVES_GOTE;
    return g.count();
}

int generateCheckCandidates(const Position& p, Move* buffer, const GenerationRules& rules) {
    assert(!p.unbuilt && "a child's board is read before it is built");
    Generator g(p, buffer, rules);
    if (uint32_t check = checkWord(p, SENTE); check != 0) {
        g.generateEvasions(check);
        return g.count() == 0 ? NO_MOVES_SENTE_MATED : g.count();
    }
    if (p.kingOf(SENTE) != 0) g.computeAllPins();
    g.generateCheckingCandidates();
    return g.count();
}

namespace {

// Whether generateCheckCandidates would find any move, in a position not in check that has no check:
// the candidates are looked for only until the first.
bool anyCheckCandidate(const Position& p, const GenerationRules& rules) {
    Generator g(p, nullptr, rules);
    g.stopAtFirst();
    if (p.kingOf(SENTE) != 0) g.computeAllPins();
    g.generateCheckingCandidates();
    return g.count() > 0;
}

}  // namespace

int generateChecks(const Position& p, Move* buffer, bool& anyCandidate, const GenerationRules& rules) {
    assert(!p.unbuilt && "a child's board is read before it is built");
    Generator g(p, buffer, rules);
    g.keepChecksOnly();
    if (uint32_t check = checkWord(p, SENTE); check != 0) {
        g.generateEvasions(check);
        anyCandidate = g.considered() > 0;
        return g.considered() == 0 ? NO_MOVES_SENTE_MATED : g.count();
    }
    // Without a king of its own the first player has no pinned piece: the pins are worked out only
    // if a pawn drop has to be tested for mate.
    if (p.kingOf(SENTE) != 0) g.computeAllPins();
    g.generateCheckingCandidates();
    anyCandidate = g.count() > 0 || anyCheckCandidate(p, rules);
    return g.count();
}

int countEvasions(const Position& p, bool dropsBySquare, const GenerationRules& rules) {
    assert(!p.unbuilt && "a child's board is read before it is built");
    const uint32_t check = checkWord(p, p.sideToMove);
    assert(check != 0 && "evasions are counted only in check");
    Generator g(p, nullptr, rules);
    g.generateEvasions(check, dropsBySquare);
    return g.count();
}

namespace {

// The board after the second player's move `m` in `parent`, without playing it: a copy of the
// parent's board with the squares the move empties and fills as they will be. The first player's
// attack words are the parent's (a line the move opens or closes is not followed, nor the attacks of
// a piece it captures).
struct BoardAfterDefence {
    const Position& parent;
    std::array<uint8_t, BOARD_ELEMENTS> board;
    Square king;
    CodeSet inHand = 0;  // the kinds the first player could drop, as codes

    BoardAfterDefence(const Position& p, Move m) : parent(p), board(p.board) {
        if (!m.isDrop()) board[m.from + BOARD_OFFSET] = EMPTY;
        board[m.to + BOARD_OFFSET] = static_cast<uint8_t>(m.piece | (m.promote ? PROMOTED : 0));
        king = kindOf(m.piece) == KING ? Square(m.to) : p.kingOf(GOTE);
        for (int kind = PAWN; kind <= ROOK; ++kind)
            if (p.handCount(SENTE + kind) != 0) inHand |= CodeSet{1} << (SENTE + kind);
    }
    PieceCode at(Square s) const { return board[s + BOARD_OFFSET]; }
};

// The first player's pieces that would check the king from `t`, a square seen from the king, by
// moving there, promoted or not, as pieces of the codes in `checking`; `word` is the parent's attack
// word of the first player on `t`.
int moverChecks(const BoardAfterDefence& b, Square t, const CheckingSet& checking, uint32_t word) {
    int checks = 0;
    forEachCheckingMover([&](Square s) { return b.at(s); }, t, checking, word,
                         [&](Square, int, int, bool) { ++checks; });
    return checks;
}

// The same with the drops on `t` when it is empty.
int estimateChecksFrom(const BoardAfterDefence& b, Square t, const CheckingSet& checking) {
    const uint32_t word = b.parent.attacksOf(SENTE)[t] & checking.moverBits;
    int checks = word != 0 ? moverChecks(b, t, checking, word) : 0;
    if (b.at(t) == EMPTY) checks += std::popcount(b.inHand & checking.codes);
    return checks;
}

}  // namespace

int estimateChecksAfter(const Position& parent, Move m) {
    assert(!parent.unbuilt && "a child's board is read before it is built");
    const BoardAfterDefence b(parent, m);
    const Square king = b.king;
    if (king == 0) return 0;
    int checks = 0;
    const auto& attacks = parent.attacksOf(SENTE);
    for (int e = 0; e < LINE_DIRECTIONS; ++e) {
        const int back = 7 - e;  // from the square towards the king
        Square t = king + OFFSET[e];
        PieceCode code = b.at(t);
        if (code == WALL || isPieceOf(code, SENTE)) continue;
        checks += estimateChecksFrom(b, t, CHECKING_CODES.near[back]);
        if (code != EMPTY) continue;
        // Further along the line only a piece that slides towards the king checks; most squares
        // there are reached by no piece of the first player at all.
        const CheckingSet& far = CHECKING_CODES.far[back];
        const int farDrops = std::popcount(b.inHand & far.codes);
        for (t += OFFSET[e];; t += OFFSET[e]) {
            code = b.at(t);
            if (code == WALL || isPieceOf(code, SENTE)) break;
            if (const uint32_t word = attacks[t] & far.moverBits; word != 0)
                checks += moverChecks(b, t, far, word);
            if (code != EMPTY) break;
            checks += farDrops;
        }
    }
    for (int d = LINE_DIRECTIONS; d < DIRECTION_COUNT; ++d) {
        const Square t = king - OFFSET[d];
        const PieceCode code = b.at(t);
        if (code == WALL || isPieceOf(code, SENTE)) continue;
        checks += estimateChecksFrom(b, t, CHECKING_CODES.jump[d]);
    }
    return checks;
}

}  // namespace nagare
