// Whole solving runs stopped by the user at random nodes (in the main solve, the search for shorter
// mates or the walk of the solution), saved, and resumed by a new run from the checkpoint: the report
// must hold the findings and the final line of the same run never stopped.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/checkpoint_runs.h"
#include "../support/report_verdicts.h"
#include "run/solving_run.h"

namespace nagare {
namespace {

struct RunEnd {
    bool stopped = false;        // the user stopped it and saved a checkpoint
    uint64_t searchedNodes = 0;  // of the run's last stretch
    int32_t phase = 0;           // the phase it ended in
};

// One run of `problemPath` as `nagare FILE` runs it, with the end of input at every question read
// from the keyboard. The user stops the search at node question `stopAt` (0: never) and saves; a
// checkpoint found at the start is resumed.
RunEnd solvingRun(const std::string& problemPath, uint64_t stopAt) {
    RunState run;
    run.inputPath = problemPath;
    EXPECT_EQ(readProblem(problemPath, run.problem).status, ReadStatus::OK);
    const ProblemRecord& record = run.problem.record;
    setUp(run.root, record.diagram.data(), record.handCounts.data(),
          firstSideToMove(run.problem.rules.genre, record.length));
    SearchContext& ctx = *run.ctx;
    // The questions answered through the context, in turn: resuming a checkpoint (yes), the node
    // questions (no until `stopAt`, then yes) and saving the stopped state (yes).
    uint64_t nodeQuestions = 0;
    bool stopGiven = false;
    ctx.answerYes = [&] {
        if (stopAt == 0 || stopGiven) return true;
        if (++nodeQuestions == stopAt) {
            stopGiven = true;
            return true;
        }
        ctx.interruptRequest = true;
        return false;
    };
    ctx.interruptRequest = stopAt > 0;

    int exitCode = -1;
    {
        const test::EndOfInput keyboard;
        ::testing::internal::CaptureStdout();
        platform::runWithLargeStack([&] { exitCode = runSolving(run); });
        ::testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(exitCode, EXIT_NORMAL) << problemPath;
    return RunEnd{stopGiven, ctx.searchedNodes, ctx.phase};
}

std::string reportOf(const std::string& problemPath) {
    return test::utf8(test::readFile(problemPath + ".txt"));
}

std::string checkpointOf(const std::string& problemPath) {
    return problemPath.substr(0, problemPath.size() - 4) + ".n1s";
}

// A fresh copy of the problem, without a report or a checkpoint beside it.
std::string copyOf(const std::string& problem, const std::string& name) {
    const std::string path = test::writeTempFile(name, test::readFile(problem));
    std::filesystem::remove(path + ".txt");
    std::filesystem::remove(checkpointOf(path));
    return path;
}

TEST(RandomResumes, StoppedRunsEndAsUnstoppedOnes) {
    const std::string folder = std::string(NAGARE_TEST_DATA) + "/problems/short/";
    std::mt19937_64 random(20261215);
    std::set<int32_t> phasesStopped;
    for (const char* name : {"mate7-000-001.kif", "mate9-000-000.kif", "mate9-000-004.kif",
                             "mate11-000-000.kif", "mate11-000-021.kif"}) {
        const std::string plain = copyOf(folder + name, "plain.kif");
        const RunEnd whole = solvingRun(plain, 0);
        const std::vector<std::string> expected = test::verdictLines(reportOf(plain));
        ASSERT_FALSE(expected.empty()) << name;
        for (int trial = 0; trial < 4; ++trial) {
            const uint64_t stopAt = 1 + random() % whole.searchedNodes;
            const std::string where =
                std::string(name) + ", stopped at node question " + std::to_string(stopAt);
            const std::string path = copyOf(folder + name, "stopped.kif");
            const RunEnd first = solvingRun(path, stopAt);
            if (!first.stopped) continue;
            phasesStopped.insert(first.phase);
            ASSERT_TRUE(std::filesystem::exists(checkpointOf(path))) << where;
            const RunEnd resumed = solvingRun(path, 0);
            EXPECT_FALSE(resumed.stopped) << where;
            EXPECT_EQ(test::verdictLines(reportOf(path)), expected) << where << "\n" << reportOf(path);
        }
    }
    // The stops fell in the main solve, the search for shorter mates and the walk.
    EXPECT_EQ(phasesStopped, (std::set<int32_t>{PHASE_SOLVE, PHASE_SHORTER, PHASE_VERIFY}));
}

}  // namespace
}  // namespace nagare
