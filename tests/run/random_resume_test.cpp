// Whole solving runs stopped by the user at random nodes (in the main solve, the search for shorter
// mates or the walk of the solution), saved, and resumed by a new run from the checkpoint: the report
// must hold the findings and the final line of the same run never stopped.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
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
    bool stopAsked = false;  // the user answered yes to a node question
    bool stopped = false;    // the run ended stopped (the root marked aborted)
    int32_t phase = 0;       // the phase it ended in
};

// Whether the user stops the search at a node question, asked with the run as it stands.
using StopRule = std::function<bool(RunState&)>;

// One run of `problemPath` as `nagare FILE` runs it, with the end of input at every question read
// from the keyboard. The user stops the search at the first node question `stop` agrees to (none
// without a rule) and saves; a checkpoint found at the start is resumed.
RunEnd solvingRun(const std::string& problemPath, const StopRule& stop = nullptr) {
    RunState run;
    run.inputPath = problemPath;
    EXPECT_EQ(readProblem(problemPath, run.problem).status, ReadStatus::OK);
    const ProblemRecord& record = run.problem.record;
    setUp(run.root, record.diagram.data(), record.handCounts.data(),
          firstSideToMove(run.problem.rules.genre, record.length));
    SearchContext& ctx = *run.ctx;
    // The questions answered through the context, in turn: resuming a checkpoint (yes), the node
    // questions (no until the rule agrees, then yes) and saving the stopped state (yes).
    bool stopGiven = false;
    ctx.answerYes = [&] {
        if (!stop || stopGiven) return true;
        if (stop(run)) {
            stopGiven = true;
            return true;
        }
        ctx.interruptRequest = true;
        return false;
    };
    ctx.interruptRequest = bool(stop);

    int exitCode = -1;
    {
        const test::EndOfInput keyboard;
        ::testing::internal::CaptureStdout();
        platform::runWithLargeStack([&] { exitCode = runSolving(run); });
        ::testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(exitCode, EXIT_NORMAL) << problemPath;
    return RunEnd{stopGiven, run.root.state == NODE_STATE_ABORTED, ctx.phase};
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

// The reports are compared whole. Where two moves are equally short the line read back depends on
// where the table keeps its proofs, and a resumed table is not laid out as the unstopped one's: on
// mate11-000-004 a resumed run can end with 同飛成 and report 同銀成 as 非限定, the other way round.
// The problems here come out the same.
TEST(RandomResumes, StoppedRunsEndAsUnstoppedOnes) {
    const std::string folder = std::string(NAGARE_TEST_DATA) + "/problems/short/";
    std::mt19937_64 random(20261215);
    const std::vector<int32_t> phases = {PHASE_SOLVE, PHASE_SHORTER, PHASE_VERIFY};
    std::set<int32_t> phasesStopped;
    for (const char* name : {"mate7-000-001.kif", "mate9-000-000.kif", "mate9-000-004.kif",
                             "mate11-000-000.kif", "mate11-000-021.kif"}) {
        const std::string plain = copyOf(folder + name, "plain.kif");
        solvingRun(plain);
        const std::vector<std::string> expected = test::verdictLines(reportOf(plain));
        ASSERT_FALSE(expected.empty()) << name;
        // The node questions of each phase, counted on a run whose user never stops it.
        std::map<int32_t, uint64_t> questionsIn;
        solvingRun(copyOf(folder + name, "counted.kif"), [&](RunState& run) {
            ++questionsIn[run.ctx->phase];
            return false;
        });
        // A stop in each phase, at a random one of its questions, and one more in any phase.
        for (size_t trial = 0; trial <= phases.size(); ++trial) {
            const bool anyPhase = trial == phases.size();
            uint64_t asked = 0;
            for (const auto& [phase, count] : questionsIn)
                if (anyPhase || phase == phases[trial]) asked += count;
            if (asked == 0) continue;
            const uint64_t stopAt = 1 + random() % asked;
            const std::string where =
                std::string(name) + ", stopped at question " + std::to_string(stopAt) +
                (anyPhase ? " of the run" : " of phase " + std::to_string(phases[trial]));
            const std::string path = copyOf(folder + name, "stopped.kif");
            uint64_t questions = 0;
            const RunEnd first = solvingRun(path, [&](RunState& run) {
                if (!anyPhase && run.ctx->phase != phases[trial]) return false;
                return ++questions == stopAt;
            });
            ASSERT_TRUE(first.stopAsked) << where;
            EXPECT_TRUE(first.stopped) << where;
            phasesStopped.insert(first.phase);
            ASSERT_TRUE(std::filesystem::exists(checkpointOf(path))) << where;
            const RunEnd resumed = solvingRun(path);
            EXPECT_FALSE(resumed.stopped) << where;
            EXPECT_EQ(test::verdictLines(reportOf(path)), expected) << where << "\n" << reportOf(path);
        }
    }
    // The stops fell in the main solve, the search for shorter mates and the walk.
    EXPECT_EQ(phasesStopped, (std::set<int32_t>{PHASE_SOLVE, PHASE_SHORTER, PHASE_VERIFY}));
}

// Reading the solution back after the main solve searches again where the table has no proof of a
// position within the plies left: a stop there is offered for saving like any other, and the run
// resumed from it proves the root again from the table, reads the line and ends as one never stopped.
TEST(RandomResumes, AStopWhileTheSolutionIsReadBackIsSaved) {
    const std::string folder = std::string(NAGARE_TEST_DATA) + "/problems/short/";
    for (const char* name : {"mate3-000-001.kif", "mate7-000-001.kif", "mate9-000-004.kif"}) {
        const std::string plain = copyOf(folder + name, "plain.kif");
        solvingRun(plain);
        const std::string path = copyOf(folder + name, "stopped.kif");
        // The first node question once the main solve has proved the root comes from the reading.
        const RunEnd first = solvingRun(path, [](RunState& run) {
            return run.ctx->phase == PHASE_SOLVE && run.table.probeProvenExact(run.root) != nullptr;
        });
        ASSERT_TRUE(first.stopAsked) << name << ": the reading asked nothing";
        EXPECT_TRUE(first.stopped) << name;
        EXPECT_EQ(first.phase, PHASE_SOLVE) << name;
        ASSERT_TRUE(std::filesystem::exists(checkpointOf(path))) << name;
        EXPECT_NE(reportOf(path).find(test::utf8("(中断：求解中)")), std::string::npos) << reportOf(path);
        EXPECT_FALSE(solvingRun(path).stopped) << name;
        EXPECT_EQ(test::verdictLines(reportOf(path)), test::verdictLines(reportOf(plain))) << name;
    }
}

}  // namespace
}  // namespace nagare
