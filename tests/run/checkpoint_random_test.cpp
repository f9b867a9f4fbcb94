#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../support/checkpoint_runs.h"

namespace nagare {
namespace {

using test::depthOf;

constexpr uint64_t SLOTS = 1 << 15;

test::QuietTableConsole quietTable;

struct Outcome {
    bool proved = false;
    int length = -1;  // of the root's proof in the table
    uint64_t nodes = 0;
};

Outcome outcomeOf(RunState& run) {
    Outcome o;
    o.proved = isProved(run.root);
    if (TableEntry* e = o.proved ? run.table.probeProven(run.root) : nullptr) o.length = e->depth;
    o.nodes = run.ctx->searchedNodes;
    return o;
}

std::vector<std::string> problems() {
    std::vector<std::string> files;
    for (const auto& f :
         std::filesystem::directory_iterator(std::string(NAGARE_TEST_DATA) + "/problems/short"))
        if (f.path().extension() == ".kif") files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Where the user stops a search: after `first` node questions, then, in each resumed search, after
// the numbers in `later` in turn (1: at the first node the resumed search asks about).
struct Stops {
    uint64_t first;
    std::vector<uint64_t> later;
};

// The short problems searched in the solving phase and in the search for shorter mates, each stopped
// and resumed from its checkpoint at random nodes, some of them more than once and some at once after
// resuming, must end with the verdict of the same search never stopped. A resumed search retraces its
// path from the saved children lists and goes on with the saved table and numbers: a search resumed
// at the wrong depth or from numbers that do not belong to its path shows here as a wrong verdict,
// or as a search that stops again without being asked.
TEST(RandomCheckpoints, ResumedSearchesEndAsUnstoppedOnes) {
    std::mt19937_64 random(20261215);
    int resumes = 0;
    const std::vector<std::string> files = problems();
    // Under the sanitizers every other problem is enough to look for unsafe accesses.
    for (size_t f = 0; f < files.size(); f += NAGARE_SANITIZED ? 2 : 1) {
        const std::string& file = files[f];
        for (int32_t phase : {PHASE_SOLVE, PHASE_SHORTER}) {
            auto plain = test::preparedRun(file, "", SLOTS, quietTable);
            test::searchStoppedAt(*plain, phase, 0);
            const Outcome expected = outcomeOf(*plain);
            if (expected.nodes < 10) continue;
            auto somewhere = [&] { return 1 + random() % (expected.nodes - 1); };
            for (const Stops& stops :
                 {Stops{somewhere(), {1, 1}}, Stops{somewhere(), {somewhere() / 2 + 1}}}) {
                const std::string where = file + (phase == PHASE_SOLVE ? " solving" : " shorter") +
                                          ", first stop at node " + std::to_string(stops.first);
                const std::string path = test::freshCheckpointPath("random.n1s");
                auto run = test::preparedRun(file, path, SLOTS, quietTable);
                test::searchStoppedAt(*run, phase, stops.first);
                for (size_t i = 0; run->root.state == NODE_STATE_ABORTED; ++i) {
                    ASSERT_LE(i, stops.later.size()) << where << ": stopped without being asked";
                    ASSERT_TRUE(test::saveQuietly(*run)) << where;
                    run = test::preparedRun(file, path, SLOTS, quietTable);
                    ASSERT_EQ(test::loadAnswering(*run), CheckpointLoad::RESUMED) << where;
                    ++resumes;
                    run->ctx->resuming = true;
                    test::searchStoppedAt(*run, phase, i < stops.later.size() ? stops.later[i] : 0);
                }
                const Outcome got = outcomeOf(*run);
                EXPECT_EQ(got.proved, expected.proved) << where;
                if (got.proved) {
                    EXPECT_LE(got.length, depthOf(*run, phase)) << where;
                }
                EXPECT_FALSE(run->ctx->resuming) << where;
            }
        }
    }
    EXPECT_GE(resumes, NAGARE_SANITIZED ? 50 : 100);
}

}  // namespace
}  // namespace nagare
