// nagare-bench profile [--mb N] [--depth N] [--shorter] [--top K] [--from P [--move USI,...]] FILE:
// where a search spends its expansions, measured against the problem's solution. The problem is
// solved to its stated length first, for the line; then a fresh search to N plies (default the stated
// length) counts every node it expands, or with --shorter the first search for a shorter mate, run in
// the same table as a solving run does (two plies less than the line, from the proofs alone; --depth
// does not apply). With --from P the search starts from the position after the line's first P moves,
// with the positions before it as its path (so that repetitions count as in the whole search) and P
// plies less to go; --move plays other moves in place of the line's, the first of them as the line's
// P-th move, and the search starts after the last of them. Searching from points along the line and
// off it shows where the whole search's work lies. The rows say:
// - on the line, and off it by the ply and move where the path first left the line (the K largest);
// - below an interposing drop off the line that the search marked as possibly futile (無駄合), which
//   nagare must prove where other conventions skip it;
// - how many distinct positions those expansions were, how many distinct position-ply pairs (a
//   position met at several plies is searched to several remaining depths, which the table keeps
//   apart for non-proofs), and how many distinct boards (the same board with other hands is one);
// - the expansions of positions expanded once, twice, up to four, sixteen and more times: what the
//   search spends on coming back to positions it has expanded before;
// - the expansions by remaining depth, fifty plies to a row (the rows with none are left out);
// and, on stderr, the final results and open entries the table holds after the search.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_problem.h"
#include "bench_verbs.h"
#include "platform/threads.h"
#include "rules/notation.h"
#include "search/proof_search.h"
#include "solution/expanded_node.h"
#include "solution/solution_lines.h"
#include "table/position_table.h"

namespace nagare::bench {

namespace {

struct Options {
    long megabytes = 0;
    long depth = -1;
    long top = 15;
    bool shorter = false;
    long from = 0;
    std::string move;  // USI, in place of the line's move into the starting position
    std::string file;
};

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 0; i < argc; ++i) {
        const int read = readSearchOption("profile", argc, argv, i, o.megabytes, o.depth);
        if (read < 0) return false;
        if (read > 0) continue;
        if (std::strcmp(argv[i], "--top") == 0 && i + 1 < argc) {
            o.top = std::atol(argv[++i]);
            if (o.top < 0) {
                o.file.clear();
                break;
            }
        } else if (std::strcmp(argv[i], "--shorter") == 0) {
            o.shorter = true;
        } else if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc) {
            o.from = std::atol(argv[++i]);
            if (o.from < 1) {
                o.file.clear();
                break;
            }
        } else if (std::strcmp(argv[i], "--move") == 0 && i + 1 < argc) {
            o.move = argv[++i];
        } else if (argv[i][0] == '-' || !o.file.empty()) {
            o.file.clear();
            break;
        } else {
            o.file = argv[i];
        }
    }
    if (!o.file.empty() && (o.move.empty() || o.from > 0)) return true;
    std::fprintf(
        stderr,
        "usage: nagare-bench profile [--mb N] [--depth N] [--shorter] [--top K] [--from P [--move USI,...]] "
        "FILE\n");
    return false;
}

// Where each node of the current path stands against the line. A node is expanded only while its
// parent's frame is open, so the parent's record is the one last written for its ply.
struct PathMark {
    int deviation = -1;  // index of the first move off the line; -1 on the line
    Move deviatingMove;  // that move
    bool belowFutile = false;
};

struct Census {
    std::vector<Move> line;
    int rootPly = 0;
    std::vector<PathMark> path = std::vector<PathMark>(MAX_PLY + 1);
    uint64_t expansions = 0;
    uint64_t onLine = 0;
    uint64_t belowFutile = 0;
    std::map<std::pair<int, uint32_t>, std::pair<Move, uint64_t>> byDeviation;
    std::vector<uint64_t> keys;
    std::vector<uint64_t> boards;  // the board and the side to move
    std::vector<std::pair<uint64_t, int>> keyPlies;
    std::vector<uint64_t> byPly = std::vector<uint64_t>(MAX_PLY + 1);

    void observe(const Position& n) {
        ++expansions;
        keys.push_back(n.key);
        boards.push_back(n.boardKey ^ uint64_t(n.sideToMove));
        keyPlies.push_back({n.key, n.ply});
        const int i = std::clamp(n.ply - rootPly, 0, MAX_PLY);
        ++byPly[i];
        PathMark mark;
        if (i > 0) {
            const PathMark& up = path[i - 1];
            mark = up;
            if (up.deviation < 0 && !(size_t(i - 1) < line.size() && line[i - 1] == n.lastMove)) {
                mark.deviation = i - 1;
                mark.deviatingMove = n.lastMove;
            }
            if (mark.deviation >= 0 && n.futileDrop) mark.belowFutile = true;
        }
        path[i] = mark;
        if (mark.deviation < 0) {
            ++onLine;
            return;
        }
        if (mark.belowFutile) ++belowFutile;
        auto& slot = byDeviation[{mark.deviation, mark.deviatingMove.packed()}];
        slot.first = mark.deviatingMove;
        ++slot.second;
    }
};

// The moves of --move, "M1,M2,...".
std::vector<std::string> splitMoves(const std::string& text) {
    std::vector<std::string> moves;
    for (size_t at = 0; at < text.size();) {
        const size_t comma = std::min(text.find(',', at), text.size());
        moves.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return moves;
}

// The path from the root: the line's moves up to ply `from`, or, with `moves`, the line's moves before
// that ply and then `moves` from it on. False, with a message, when a move is not one the search
// would play there.
bool buildPath(SearchContext& ctx, const Position& root, const std::vector<Move>& line, size_t from,
               const std::vector<std::string>& moves, std::vector<Position>& path) {
    const size_t start = from + (moves.empty() ? 0 : moves.size() - 1);
    path.resize(start + 1);
    path[0] = root;
    for (size_t i = 0; i < start; ++i) {
        Move m = line[i];
        if (i + 1 >= from && !moves.empty()) {
            const std::string& text = moves[i + 1 - from];
            m = parseMoveUsi(path[i], text);
            ExpandedNode parent(ctx, path[i]);
            if (m.isNull() || parent.find(m) == nullptr) {
                std::fprintf(stderr, "profile: %s is not a move the search plays at ply %zu\n", text.c_str(),
                             i + 1);
                return false;
            }
        }
        makeChild(path[i], path[i + 1], m, keysAfterMove(path[i], m), ctx.nodeRules);
        path[i + 1].children = nullptr;
        path[i + 1].childCount = 0;
    }
    return true;
}

}  // namespace

int profile(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) return 2;
    Census census;
    auto solved = std::make_unique<LoadedProblem>();
    if (solved->load(options.file, options.megabytes) != LoadedProblem::Status::READY) return 1;
    const int length = solved->problem.record.length;
    SearchContext& first = *solved->ctx;
    first.monitorRunning.store(true, std::memory_order_relaxed);
    solved->prepareSolve(length);
    platform::runWithLargeStack([&] {
        Position root = solved->root;
        runSearch(first, root, length);
        if (!isProved(root)) return;
        census.line = extractLine(first, root, length);
        protectLine(first, root, census.line);
    });
    if (options.shorter && shorterSearchDepth(census.line) == 0) {
        std::fprintf(stderr, "profile: %s has no line long enough to look for a shorter one\n",
                     options.file.c_str());
        return 1;
    }
    // A fresh search gets a table of its own, once the solved one is given back.
    if (!options.shorter) {
        solved = std::make_unique<LoadedProblem>();
        if (solved->load(options.file, options.megabytes) != LoadedProblem::Status::READY) return 1;
    }
    LoadedProblem& loaded = *solved;
    int depth = options.depth >= 0 ? static_cast<int>(options.depth) : length;
    SearchContext& ctx = *loaded.ctx;
    ctx.monitorRunning.store(true, std::memory_order_relaxed);
    if (options.shorter) depth = loaded.prepareShorter(census.line);
    const uint64_t nodesBefore = ctx.searchedNodes;
    census.rootPly = loaded.root.ply;
    ctx.expansionObserver = [&census](const Position& n) { census.observe(n); };
    Position root = loaded.root;
    // The path to the starting position, each record without children.
    std::vector<Position> path;
    size_t start = 0;
    if (options.from > 0) {
        const std::vector<std::string> moves = splitMoves(options.move);
        start = size_t(options.from) + (moves.empty() ? 0 : moves.size() - 1);
        if (size_t(options.from) > census.line.size() || start >= size_t(depth)) {
            std::fprintf(stderr,
                         "profile: no search from ply %zu: the line has %zu moves, the search %d plies\n",
                         start, census.line.size(), depth);
            return 2;
        }
        if (!buildPath(ctx, loaded.root, census.line, size_t(options.from), moves, path)) return 2;
        root = path.back();
        census.line.erase(census.line.begin(), census.line.begin() + std::min(start, census.line.size()));
        depth -= static_cast<int>(start);
        census.rootPly = root.ply;
    }
    platform::runWithLargeStack([&] { runSearch(ctx, root, depth); });

    std::sort(census.keys.begin(), census.keys.end());
    // Expansions by how often their position was expanded.
    constexpr uint64_t REPEAT_LIMITS[] = {1, 2, 4, 16, UINT64_MAX};
    constexpr const char* REPEAT_NAMES[] = {"1", "2", "3-4", "5-16", "17+"};
    uint64_t byRepeats[std::size(REPEAT_LIMITS)] = {};
    for (size_t i = 0, j; i < census.keys.size(); i = j) {
        for (j = i; j < census.keys.size() && census.keys[j] == census.keys[i];) ++j;
        const uint64_t times = j - i;
        byRepeats[std::lower_bound(std::begin(REPEAT_LIMITS), std::end(REPEAT_LIMITS), times) -
                  std::begin(REPEAT_LIMITS)] += times;
    }
    const uint64_t distinct =
        static_cast<uint64_t>(std::unique(census.keys.begin(), census.keys.end()) - census.keys.begin());
    std::sort(census.boards.begin(), census.boards.end());
    const uint64_t distinctBoards = static_cast<uint64_t>(
        std::unique(census.boards.begin(), census.boards.end()) - census.boards.begin());
    std::sort(census.keyPlies.begin(), census.keyPlies.end());
    const uint64_t distinctAtPly = static_cast<uint64_t>(
        std::unique(census.keyPlies.begin(), census.keyPlies.end()) - census.keyPlies.begin());
    const double total = census.expansions > 0 ? double(census.expansions) : 1.0;
    auto row = [total](const char* what, const std::string& ply, const std::string& move, uint64_t count) {
        std::printf("%s\t%s\t%s\t%llu\t%.1f\n", what, ply.c_str(), move.c_str(),
                    static_cast<unsigned long long>(count), 100.0 * double(count) / total);
    };
    std::printf("row\tply\tmove\texpansions\tpercent\n");
    row("total", "", "", census.expansions);
    row("distinct", "", "", distinct);
    row("distinct-at-ply", "", "", distinctAtPly);
    row("distinct-boards", "", "", distinctBoards);
    for (size_t i = 0; i < std::size(REPEAT_LIMITS); ++i)
        row("expanded-times", REPEAT_NAMES[i], "", byRepeats[i]);
    row("on-line", "", "", census.onLine);
    row("below-futile-drop", "", "", census.belowFutile);
    constexpr int REMAINING_ROW = 50;
    for (int low = 0; low <= depth; low += REMAINING_ROW) {
        const int high = std::min(depth, low + REMAINING_ROW - 1);
        uint64_t count = 0;
        for (int r = low; r <= high; ++r) count += census.byPly[depth - r];
        if (count > 0) row("remaining", std::to_string(low) + "-" + std::to_string(high), "", count);
    }
    std::vector<std::pair<uint64_t, std::pair<int, Move>>> deviations;
    for (const auto& [where, slot] : census.byDeviation)
        deviations.push_back({slot.second, {where.first, slot.first}});
    std::sort(deviations.begin(), deviations.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    if (deviations.size() > size_t(options.top)) deviations.resize(size_t(options.top));
    // The ply as the console counts it: the first move is ply 1.
    for (const auto& [count, where] : deviations)
        row("deviation", std::to_string(where.first + 1 + start), formatMoveUsi(where.second), count);
    TableKindCounts kinds{};
    const PositionTable& table = *ctx.table;
    for (uint64_t i = 0; i < table.tableSize; ++i) {
        const TableEntry& e = table.entries[i];
        if (!e.isUsed()) continue;
        if (e.isProved()) ++kinds.proved;
        if (e.isDisproved()) ++kinds.disproved;
        if (e.isNonProof() && !e.isDisproved()) ++(e.isLoop() ? kinds.loop : kinds.bounded);
        if (e.isOpen()) ++kinds.open;
    }
    std::fprintf(stderr,
                 "table after the search: %lld proved, %lld disproved, %lld bounded, %lld loop, %lld open\n",
                 static_cast<long long>(kinds.proved), static_cast<long long>(kinds.disproved),
                 static_cast<long long>(kinds.bounded), static_cast<long long>(kinds.loop),
                 static_cast<long long>(kinds.open));
    const std::string from = start > 0 ? "from ply " + std::to_string(start) + " " : "";
    std::fprintf(stderr, "%s: search %sto %d plies %s, %llu nodes\n", options.file.c_str(), from.c_str(),
                 depth, isProved(root) ? "proved" : "not proved",
                 static_cast<unsigned long long>(ctx.searchedNodes - nodesBefore));
    return 0;
}

}  // namespace nagare::bench
