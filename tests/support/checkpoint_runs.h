// Runs that are stopped, saved to a checkpoint and resumed, as a user does it, for tests: a run
// prepared as the solving run prepares it, a search the user stops at a chosen node question, the
// checkpoint saved and loaded with the console's questions answered, and a keyboard with nothing
// more to type.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/file_replacement.h"
#include "platform/threads.h"
#include "run/checkpoint.h"
#include "run/run_driver.h"
#include "run/solve_setup.h"
#include "search/proof_search.h"
#include "solve_support.h"
#include "test_files.h"

namespace nagare::test {

// `name` in the temporary folder, with no checkpoint (nor a half-written one) there yet.
inline std::string freshCheckpointPath(std::string_view name) {
    const std::string path = tempPath(name);
    std::filesystem::remove(path);
    std::filesystem::remove(platform::FileReplacement::temporaryPathFor(path));
    return path;
}

// A run of `problem` prepared as the solving run prepares it, with a table of `slots` slots and its
// checkpoint at `checkpoint`; the table's console text goes to `console`.
inline std::unique_ptr<RunState> preparedRun(const std::string& problem, const std::string& checkpoint,
                                             uint64_t slots, TableConsole& console) {
    auto run = std::make_unique<RunState>();
    run->inputPath = problem;
    EXPECT_EQ(readProblem(problem, run->problem).status, ReadStatus::OK);
    setUp(run->root, run->problem.record.diagram.data(), run->problem.record.handCounts.data(),
          firstSideToMove(run->problem.rules.genre, run->problem.record.length));
    EXPECT_TRUE(run->table.createSlots(slots));
    run->table.console = &console;
    run->table.checkpointPath = checkpoint;
    prepareContext(*run->ctx, run->problem, run->table);
    prepareRoot(run->root);
    return run;
}

// The depth the solving run searches in `phase`: the stated length, then two plies less.
inline int depthOf(const RunState& run, int32_t phase) {
    return phase == PHASE_SOLVE ? run.problem.record.length : run.problem.record.length - 2;
}

// Searches the root in `phase` (the context's `resuming` says whether it goes on from a checkpoint);
// when `stopAt` > 0 the user presses ESC before the search starts and answers every interruption
// question "N" until question `stopAt`, answered "Y".
inline void searchStoppedAt(RunState& run, int32_t phase, uint64_t stopAt) {
    SearchContext& ctx = *run.ctx;
    ctx.phase = phase;
    uint64_t questions = 0;
    ctx.answerYes = [&] {
        if (++questions == stopAt) return true;
        ctx.interruptRequest = true;
        return false;
    };
    ctx.interruptRequest = stopAt > 0;
    ::testing::internal::CaptureStdout();
    platform::runWithLargeStack([&] { runSearch(ctx, run.root, depthOf(run, phase)); });
    ::testing::internal::GetCapturedStdout();
    ctx.answerYes = nullptr;
    ctx.interruptRequest = false;
}

// While it lives, standard input is at its end: every key and every answer read from the keyboard
// meets the end of input.
class EndOfInput {
  public:
    EndOfInput() : keyboard_(dup(STDIN_FILENO)) {
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        close(nothing);
        platform::consoleInputLineEnded();
    }
    ~EndOfInput() {
        dup2(keyboard_, STDIN_FILENO);
        close(keyboard_);
        std::clearerr(stdin);
    }
    EndOfInput(const EndOfInput&) = delete;
    EndOfInput& operator=(const EndOfInput&) = delete;

  private:
    int keyboard_;
};

// Loads with the resume question answered `yes`; the console output in `printed`. Any key the loader
// waits for meets the end of input.
inline CheckpointLoad loadAnswering(RunState& run, std::string* printed = nullptr, bool yes = true) {
    run.ctx->answerYes = [yes] { return yes; };
    std::string out;
    CheckpointLoad result;
    {
        const EndOfInput keyboard;
        ::testing::internal::CaptureStdout();
        result = loadCheckpoint(run);
        out = ::testing::internal::GetCapturedStdout();
    }
    run.ctx->answerYes = nullptr;
    if (printed != nullptr) *printed = out;
    return result;
}

// Saves the run's checkpoint; the console output in `printed`.
inline bool saveQuietly(RunState& run, std::string* printed = nullptr) {
    platform::consoleInputLineEnded();
    ::testing::internal::CaptureStdout();
    const bool ok = saveCheckpoint(run);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (printed != nullptr) *printed = out;
    return ok;
}

}  // namespace nagare::test
