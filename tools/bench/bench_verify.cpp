// nagare-bench verify [--mb N] [--top K] FILE...: solves each problem as a solving run does (the stated
// length, then the shorter mates) and walks the shortest line for 変別, 非限定, 余詰 and 迂回. Prints one
// row per finding and per correction, then the verified line; the walk's console output goes to
// stderr, and after it the times and nodes of each phase and the K searches of the walk that took the
// most nodes (default 5): a walk's time is mostly a few deep searches, and these say where.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_problem.h"
#include "bench_verbs.h"
#include "platform/console.h"
#include "platform/stopwatch.h"
#include "platform/threads.h"
#include "rules/notation.h"
#include "run/solve_setup.h"
#include "search/proof_search.h"
#include "solution/solution_lines.h"
#include "solution/verification.h"
#include "table/position_table.h"

namespace nagare::bench {

namespace {

bool aborted(const Position& p) {
    return p.state == NODE_STATE_ABORTED;
}

// Seconds spent in the main solve (with its extraction), the search for shorter mates and the walk,
// and the nodes each searched (these do not depend on the machine).
struct PhaseTimes {
    double solve = 0;
    double shorter = 0;
    double walk = 0;
    uint64_t solveNodes = 0;
    uint64_t shorterNodes = 0;
    uint64_t walkNodes = 0;
};

struct Row {
    int ply;
    std::string kind;  // Shift-JIS
    std::string move;
};

// What a solving run makes of the problem with every question answered for the full check: the
// solution of the stated length, then the shortest, then the walk along it. False when there is no
// solution; `stopped` when the user stopped a search.
bool verifyProblem(SearchContext& ctx, Position& root, int length, std::vector<Row>& rows, MoveLine& verified,
                   bool& stopped, PhaseTimes& times) {
    const platform::Stopwatch watch;
    const uint64_t nodesBefore = ctx.searchedNodes;
    // Main solve.
    ctx.phase = PHASE_SOLVE;
    ctx.depthLimit = static_cast<int16_t>(length);
    ctx.solutionLength = static_cast<int16_t>(length);
    Position solved = root;
    runSearch(ctx, solved, length);
    if ((stopped = aborted(solved))) return false;
    if (!isProved(solved)) return false;
    ctx.traceOn = false;
    ctx.monitorOn.store(false, std::memory_order_relaxed);
    ctx.workLine = extractLine(ctx, solved, length);
    if ((stopped = aborted(solved))) return true;
    protectLine(ctx, solved, ctx.workLine);

    // Shorter mates.
    times.solve = watch.elapsed();
    times.solveNodes = ctx.searchedNodes - nodesBefore;
    ctx.phase = PHASE_SHORTER;
    ctx.depthLimit = static_cast<int16_t>(shorterSearchDepth(ctx.workLine));
    Position shorter = root;
    while (ctx.depthLimit > 0) {
        const int depth = ctx.depthLimit;
        ctx.table->purgeUnsettled();
        runSearch(ctx, shorter, depth);
        if ((stopped = aborted(shorter))) return true;
        if (!isProved(shorter)) break;
        ctx.monitorOn.store(false, std::memory_order_relaxed);
        MoveLine line = extractLine(ctx, shorter, depth);
        if ((stopped = aborted(shorter))) return true;
        if (line.empty()) break;
        ctx.workLine = std::move(line);
        ctx.solutionLength = static_cast<int16_t>(ctx.workLine.size());
        ctx.depthLimit = static_cast<int16_t>(shorterSearchDepth(ctx.workLine));
    }

    // The walk along the shortest line.
    times.shorter = watch.elapsed() - times.solve;
    times.shorterNodes = ctx.searchedNodes - nodesBefore - times.solveNodes;
    protectLine(ctx, root, ctx.workLine);
    ctx.table->purgeUnsettled();
    ctx.table->recount();
    ctx.phase = PHASE_VERIFY;
    ctx.resuming = false;
    resetSearchFields(root, ctx.nodeRules);
    ctx.traceOn = false;
    ctx.monitorOn.store(false, std::memory_order_relaxed);
    ctx.walkObserver = [&rows](const WalkEvent& event) {
        rows.push_back(Row{event.ply, std::string(findingLabel(event.kind)), formatMoveUsi(event.move)});
    };
    verified = verifyLine(ctx, root, ctx.workLine, false);
    times.walk = watch.elapsed() - times.solve - times.shorter;
    times.walkNodes = ctx.searchedNodes - nodesBefore - times.solveNodes - times.shorterNodes;
    stopped = aborted(root);
    return true;
}

const char* walkSearchKind(int32_t kind) {
    switch (kind) {
        case VERIFY_DEFENCE_CHECK:
            return "defence-check";  // the line's defence against the others (変別)
        case VERIFY_ATTACKS:
            return "attacks";  // an alternative at an attacker's ply, or a cook's line shortened
        case VERIFY_DEFENCES:
            return "defences";  // an alternative at a defender's ply
        default:
            return "other";
    }
}

// The walk's searches that took the most nodes, largest first, then the count and the sums of them
// all; tab-separated, on stderr. The walk's nodes not in the sum are its extractions of lines.
void printLargestSearches(std::vector<WalkSearch> searches, size_t top) {
    if (top == 0 || searches.empty()) return;
    uint64_t nodes = 0;
    double seconds = 0;
    for (const WalkSearch& w : searches) {
        nodes += w.nodes;
        seconds += w.seconds;
    }
    const size_t shown = std::min(top, searches.size());
    std::partial_sort(searches.begin(), searches.begin() + static_cast<std::ptrdiff_t>(shown), searches.end(),
                      [](const WalkSearch& a, const WalkSearch& b) { return a.nodes > b.nodes; });
    std::fprintf(stderr, "walk-search\tply\tmove\tkind\tdepth\tresult\tnodes\tseconds\n");
    for (size_t i = 0; i < shown; ++i) {
        const WalkSearch& w = searches[i];
        std::fprintf(stderr, "walk-search\t%d\t%s\t%s\t%d\t%s\t%llu\t%.3f\n", w.ply,
                     formatMoveUsi(w.move).c_str(), walkSearchKind(w.kind), w.depth,
                     w.proved ? "proved" : "not-proved", static_cast<unsigned long long>(w.nodes), w.seconds);
    }
    std::fprintf(stderr, "walk-search\tall\t%zu\t\t\t\t%llu\t%.3f\n", searches.size(),
                 static_cast<unsigned long long>(nodes), seconds);
}

void printRow(const std::string& file, int ply, const std::string& kindSjis, const std::string& move) {
    std::printf("%s\t%d\t%s\t%s\n", file.c_str(), ply, platform::sjisToUtf8(kindSjis).c_str(), move.c_str());
}

}  // namespace

int verify(int argc, char** argv) {
    constexpr const char* USAGE = "usage: nagare-bench verify [--mb N] [--top K] FILE...\n";
    long megabytes = 0;
    long top = 5;
    std::vector<std::string> files;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc) {
            megabytes = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--top") == 0 && i + 1 < argc) {
            top = std::atol(argv[++i]);
            if (top < 0) {
                std::fprintf(stderr, "%s", USAGE);
                return 2;
            }
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "%s", USAGE);
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    platform::consoleUseStream(platform::ConsoleStream::STANDARD_ERROR);
    std::printf("file\tply\tkind\tmove\n");
    std::fflush(stdout);
    bool refused = false;
    for (const std::string& path : files) {
        LoadedProblem loaded;
        const LoadedProblem::Status status = loaded.load(path, megabytes);
        if (status == LoadedProblem::Status::NO_MEMORY) return 1;
        if (status == LoadedProblem::Status::REFUSED) {
            refused = true;
            continue;
        }
        std::fprintf(stderr, "\n%s\n", path.c_str());
        const platform::Stopwatch watch;
        PhaseTimes times;
        std::vector<Row> rows;
        MoveLine verified;
        bool proved = false, stopped = false;
        std::vector<WalkSearch> searches;
        loaded.ctx->walkSearchObserver = [&searches](const WalkSearch& w) { searches.push_back(w); };
        platform::runWithLargeStack([&] {
            proved = verifyProblem(*loaded.ctx, loaded.root, loaded.problem.record.length, rows, verified,
                                   stopped, times);
        });
        const std::string name = path.substr(path.find_last_of('/') + 1);
        if (!proved) {
            printRow(name, 0, stopped ? "stopped" : "not-proved", "");
        } else {
            for (const Row& r : rows) printRow(name, r.ply, r.kind, r.move);
            if (stopped) printRow(name, 0, "stopped", "");
            printRow(name, 0, "line", formatLineUsi(verified));
        }
        std::fflush(stdout);
        std::fprintf(stderr,
                     "\n%s: %.3f s (solve %.3f, shorter mates %.3f, walk %.3f); nodes solve %llu, "
                     "shorter mates %llu, walk %llu\n",
                     name.c_str(), watch.elapsed(), times.solve, times.shorter, times.walk,
                     static_cast<unsigned long long>(times.solveNodes),
                     static_cast<unsigned long long>(times.shorterNodes),
                     static_cast<unsigned long long>(times.walkNodes));
        printLargestSearches(std::move(searches), static_cast<size_t>(top));
    }
    return refused ? 1 : 0;
}

}  // namespace nagare::bench
