/*
 * Tests that a stopped search's state survives a round trip through the checkpoint file and that
 * bad or failing checkpoints are handled without harm. Most tests start from stoppedRun, which
 * searches one problem until a fixed node question stops it, then save the state through the save
 * helper and load it into a newly prepared run answering the resume question. The loaded run is
 * compared field by field, read at fixed byte offsets, or searched on to the verdict of a search
 * never stopped. Other cases change the run's rules or memory, damage the file's bytes, refuse to
 * create or grow the file, or kill a child process during a save. In each of those cases the
 * expected console text is checked, along with a run left as prepared or an earlier checkpoint
 * left as it was.
 */
#include "run/checkpoint.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../support/checkpoint_runs.h"
#include "../support/solve_support.h"
#include "../support/test_files.h"
#include "platform/console.h"
#include "platform/dialogue.h"
#include "platform/file_replacement.h"
#include "platform/system_services.h"
#include "platform/threads.h"
#include "rules/notation.h"
#include "run/solve_setup.h"
#include "search/proof_search.h"

namespace nagare {
namespace {

// Every test here uses this one problem: CheckpointResume expects it proved in the solving phase
// and not proved in the phase that looks for a shorter mate.
const std::string PROBLEM = std::string(NAGARE_TEST_DATA) + "/problems/short/mate11-000-004.kif";
// 65536 slots; the Memory mismatch case prepares twice as many, and the byte-layout test reads
// this count back from offset 18.
constexpr uint64_t SLOTS = 1 << 16;
// Must come late enough that the stopped path has at least three records, which stoppedRun checks
// and several tests need when they index into it.
constexpr int STOP_AT_QUESTION = 350;

test::QuietTableConsole quietTable;

// What the console shows for Shift-JIS text.
std::string shown(const std::string& sjis) {
    return platform::toConsoleEncoding(sjis);
}

// The checkpoint's path for this test, with no file there yet.
std::string checkpointPath() {
    return test::freshCheckpointPath("p.n1s");
}

// A run prepared as the solving run prepares it, with its checkpoint at `checkpoint`.
std::unique_ptr<RunState> preparedRun(const std::string& checkpoint, uint64_t slots = SLOTS) {
    // The slot count is a parameter so that a mismatch test can load a checkpoint into a table of
    // a different size.
    return test::preparedRun(PROBLEM, checkpoint, slots, quietTable);
}

using test::depthOf;

// A stop of 0 lets the search run to its end, as the reference searches use it.
void search(RunState& run, int32_t phase, int stopAt = 0) {
    test::searchStoppedAt(run, phase, static_cast<uint64_t>(stopAt));
}

// Compared as a whole with the defaulted ==; proofLength stays -1 when the root is not proved.
struct Verdict {
    bool proved = false;
    int proofLength = -1;
    bool operator==(const Verdict&) const = default;
};

Verdict verdictOf(RunState& run) {
    Verdict v;
    v.proved = isProved(run.root);
    // Only a proved root has a proven table entry, and that entry's depth is taken as the proof
    // length; if the probe finds nothing, the length stays -1.
    if (TableEntry* e = v.proved ? run.table.probeProven(run.root) : nullptr) v.proofLength = e->depth;
    return v;
}

// By default the resume question is answered yes; pass false to decline it.
CheckpointLoad load(RunState& run, std::string* printed = nullptr, bool yes = true) {
    return test::loadAnswering(run, printed, yes);
}

bool save(RunState& run, std::string* printed = nullptr) {
    return test::saveQuietly(run, printed);
}

// A search stopped by the user in `phase`, its state ready to be saved.
std::unique_ptr<RunState> stoppedRun(const std::string& checkpoint, int32_t phase = PHASE_SOLVE) {
    auto run = preparedRun(checkpoint);
    search(*run, phase, STOP_AT_QUESTION);
    EXPECT_EQ(run->root.state, NODE_STATE_ABORTED);
    // Three records are needed because tests read resumePath[1], savedChildren[1] and workLine[2];
    // EXPECT rather than ASSERT so the run is still returned to the caller.
    EXPECT_GE(run->ctx->resumePath.size(), 3u) << "the stop should come deep in the tree";
    return run;
}

// A node's file image, its links left out.
std::vector<uint8_t> imageOf(Position p) {
    // Link pointers differ from one run to the next, so they are cleared to let images of a saved
    // node and its restored copy compare byte for byte.
    p.children = nullptr;
    p.parent = nullptr;
    std::vector<uint8_t> image(POSITION_IMAGE_SIZE);
    writePositionImage(p, image.data());
    return image;
}

// Every field the checkpoint carries is equal in the two runs.
void expectSameState(const RunState& a, const RunState& b) {
    EXPECT_EQ(a.elapsedSeconds, b.elapsedSeconds);
    const PositionTable& ta = a.table;
    const PositionTable& tb = b.table;
    ASSERT_EQ(ta.tableSize, tb.tableSize);
    // The whole entries array must match byte for byte, not just the counters that follow.
    EXPECT_EQ(std::memcmp(ta.entries.get(), tb.entries.get(), ta.tableSize * sizeof(TableEntry)), 0);
    EXPECT_EQ(ta.usedCount, tb.usedCount);
    EXPECT_EQ(ta.peakCount, tb.peakCount);
    EXPECT_EQ(ta.openProbeMax, tb.openProbeMax);
    EXPECT_EQ(ta.provenProbeMax, tb.provenProbeMax);
    EXPECT_EQ(ta.nonProofProbeMax, tb.nonProofProbeMax);
    EXPECT_EQ(ta.finalDepthBound, tb.finalDepthBound);
    EXPECT_EQ(ta.openPlyBound, tb.openPlyBound);
    EXPECT_EQ(ta.generation, tb.generation);
    EXPECT_EQ(ta.previousGeneration, tb.previousGeneration);

    const SearchContext& ca = *a.ctx;
    const SearchContext& cb = *b.ctx;
    EXPECT_EQ(ca.phase, cb.phase);
    EXPECT_EQ(ca.verifyKind, cb.verifyKind);
    EXPECT_EQ(ca.interruptPly, cb.interruptPly);
    EXPECT_EQ(ca.interruptMove, cb.interruptMove);
    EXPECT_EQ(ca.verifyStopPly, cb.verifyStopPly);
    EXPECT_EQ(ca.verifyStopMove, cb.verifyStopMove);
    EXPECT_EQ(ca.searchedNodes, cb.searchedNodes);
    EXPECT_EQ(ca.maxPly, cb.maxPly);
    EXPECT_EQ(ca.solutionLength, cb.solutionLength);
    EXPECT_EQ(ca.maxPn, cb.maxPn);
    EXPECT_EQ(ca.maxDn, cb.maxDn);
    EXPECT_EQ(ca.maxTreeExp, cb.maxTreeExp);
    EXPECT_EQ(ca.workLine, cb.workLine);
    EXPECT_EQ(ca.givenLineMode, cb.givenLineMode);
    EXPECT_EQ(imageOf(ca.givenLineFailure), imageOf(cb.givenLineFailure));
    ASSERT_EQ(ca.resumePath.size(), cb.resumePath.size());
    for (size_t i = 0; i < ca.resumePath.size(); ++i) {
        const ResumeRecord& x = ca.resumePath[i];
        const ResumeRecord& y = cb.resumePath[i];
        // A record counts as restored only when its move, both numbers and both thresholds all
        // match.
        EXPECT_TRUE(x.move == y.move && x.pn == y.pn && x.dn == y.dn && x.pnThr == y.pnThr &&
                    x.dnThr == y.dnThr)
            << "record " << i;
    }
    // ASSERT so that the inner loops never index past the shorter of the two lists.
    ASSERT_EQ(ca.savedChildren.size(), cb.savedChildren.size());
    for (size_t i = 0; i < ca.savedChildren.size(); ++i) {
        ASSERT_EQ(ca.savedChildren[i].size(), cb.savedChildren[i].size()) << "list " << i;
        for (size_t j = 0; j < ca.savedChildren[i].size(); ++j)
            EXPECT_EQ(imageOf(ca.savedChildren[i][j]), imageOf(cb.savedChildren[i][j]))
                << "list " << i << " child " << j;
    }
}

// The `bytes`-byte little-endian number at `at` in a checkpoint file's bytes.
uint64_t littleEndianAt(const std::string& file, size_t at, int bytes) {
    uint64_t v = 0;
    // The char is cast to uint8_t first so that a byte of 0x80 or more does not sign-extend; for
    // example, the bytes 0x34 0x12 read with bytes = 2 give 0x1234.
    for (int i = 0; i < bytes; ++i) v |= uint64_t(uint8_t(file[at + i])) << (8 * i);
    return v;
}

// The moves of the stopped path from the root: a legal line as long as the path.
std::vector<Move> pathMoves(const SearchContext& ctx) {
    std::vector<Move> moves;
    // Record 0 is skipped, so a path of 4 records gives a line of 3 moves.
    for (size_t i = 1; i < ctx.resumePath.size(); ++i) moves.push_back(ctx.resumePath[i].move);
    return moves;
}

// --- the round trip ---

TEST(CheckpointFile, RestoresEveryFieldOfAStoppedSearch) {
    const std::string path = checkpointPath();
    auto stopped = stoppedRun(path);
    SearchContext& ctx = *stopped->ctx;
    // Give every field a value of its own, as a stop in the verification leaves them.
    ctx.phase = PHASE_VERIFY;
    ctx.verifyKind = VERIFY_ATTACKS;
    ctx.workLine = pathMoves(ctx);
    ctx.verifyStopPly = 2;
    ctx.verifyStopMove = ctx.workLine[2];
    ctx.solutionLength = 11;
    ctx.givenLineMode = true;
    // Relies on the second saved children list being non-empty.
    ctx.givenLineFailure = ctx.savedChildren[1].back();
    stopped->table.finalDepthBound = 9;
    stopped->table.openPlyBound = 2;
    stopped->elapsedSeconds = 1234;
    // Restarting the clock now means the save adds at most about a second to the 1234 already
    // counted.
    stopped->startTime = platform::wallClockSeconds();
    ASSERT_TRUE(save(*stopped));
    EXPECT_TRUE(stopped->checkpointSaved);
    // The save goes through a temporary file that replaces the target, and after a successful save
    // no temporary file is left beside it.
    EXPECT_FALSE(std::filesystem::exists(platform::FileReplacement::temporaryPathFor(path)));

    auto resumed = preparedRun(path);
    ASSERT_EQ(load(*resumed), CheckpointLoad::RESUMED);
    EXPECT_TRUE(resumed->elapsedRestored);
    expectSameState(*stopped, *resumed);

    // Saved again, the restored state gives the same file byte for byte, but for the time solved,
    // which counts the second that may tick over between restarting the clock and saving.
    const std::string first = test::readFile(path);
    resumed->startTime = platform::wallClockSeconds();
    // Both saves start from the same count, so only the seconds since the restart can make the
    // files differ.
    resumed->elapsedSeconds = stopped->elapsedSeconds;
    ASSERT_TRUE(save(*resumed));
    EXPECT_LE(resumed->elapsedSeconds - stopped->elapsedSeconds, 1);
    const std::string again = test::readFile(path);
    ASSERT_EQ(again.size(), first.size());
    // The first 8 bytes hold the elapsed seconds (offset 0, read below), and they are the only
    // bytes allowed to differ.
    EXPECT_EQ(again.substr(8), first.substr(8));
    EXPECT_EQ(littleEndianAt(again, 0, 8), uint64_t(resumed->elapsedSeconds));
}

TEST(CheckpointFile, TheFieldsStandInTheirOrder) {
    const std::string path = checkpointPath();
    auto run = stoppedRun(path);
    // Every one of the 8 bytes of this value differs from the others, so any mistake in byte order
    // or field width shows as a mismatch.
    run->elapsedSeconds = 0x0102030405060708 - 1;
    run->startTime = platform::wallClockSeconds();
    ASSERT_TRUE(save(*run));
    const std::string file = test::readFile(path);
    const SearchContext& ctx = *run->ctx;
    auto number = [&](size_t at, int bytes) { return littleEndianAt(file, at, bytes); };
    EXPECT_EQ(number(0, 8), uint64_t(run->elapsedSeconds));
    EXPECT_EQ(number(8, 4), uint64_t(GENRE_BEST_MATE));
    // The problem's check-required flag is stored as a single byte.
    EXPECT_EQ(number(16, 1), 1u);  // check required
    EXPECT_EQ(number(18, 4), SLOTS);
    EXPECT_EQ(number(22, 4), run->table.usedCount);
    EXPECT_EQ(number(54, 4), uint64_t(PHASE_SOLVE));
    EXPECT_EQ(number(62, 2), uint64_t(ctx.interruptPly));
    EXPECT_EQ(number(74, 8), ctx.searchedNodes);
    // The main solve keeps no moves of its work line, only their number.
    EXPECT_EQ(number(98, 8), 0u);
    const size_t records = ctx.resumePath.size();
    EXPECT_EQ(number(108, 8), records);
    // The count of children lists follows the records, at 20 bytes each: with 5 records it sits at
    // 116 + 100 = 216.
    EXPECT_EQ(number(116 + 20 * records, 8), ctx.savedChildren.size());
    const uint64_t tableBytes = SLOTS * sizeof(TableEntry);
    // The table entries fill the end of the file: the last SLOTS * sizeof(TableEntry) bytes.
    EXPECT_EQ(std::memcmp(file.data() + file.size() - tableBytes, run->table.entries.get(), tableBytes), 0);
}

// A search stopped in a phase, saved, and resumed by a new run from the file reaches the verdict of
// the same search never stopped.
class CheckpointResume : public ::testing::TestWithParam<int32_t> {};

TEST_P(CheckpointResume, ReachesTheVerdictOfAnUnstoppedSearch) {
    const int32_t phase = GetParam();
    // The reference search is never saved, so its checkpoint path is never written.
    auto plain = preparedRun(test::tempPath("unused.n1s"));
    search(*plain, phase);
    const Verdict expected = verdictOf(*plain);
    EXPECT_EQ(expected.proved, phase == PHASE_SOLVE) << "mate in 11 and not in 9";

    const std::string path = checkpointPath();
    auto stopped = stoppedRun(path, phase);
    ASSERT_TRUE(save(*stopped));

    auto resumed = preparedRun(path);
    ASSERT_EQ(load(*resumed), CheckpointLoad::RESUMED);
    EXPECT_EQ(resumed->ctx->phase, phase);
    // Makes runSearch retrace the saved path before it searches further; the search must clear the
    // flag itself, as checked below.
    resumed->ctx->resuming = true;
    ::testing::internal::CaptureStdout();
    // Output is captured only to keep the test quiet, and the search runs on the larger stack that
    // it needs.
    platform::runWithLargeStack([&] { runSearch(*resumed->ctx, resumed->root, depthOf(*resumed, phase)); });
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(verdictOf(*resumed), expected);
    EXPECT_FALSE(resumed->ctx->resuming);
    // A resumed search that ends normally leaves the root no longer marked as aborted.
    EXPECT_EQ(resumed->root.state, NODE_STATE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Phases, CheckpointResume, ::testing::Values(PHASE_SOLVE, PHASE_SHORTER));

TEST(CheckpointFile, TheMainSolveKeepsOnlyTheLengthOfItsLine) {
    const std::string path = checkpointPath();
    auto stopped = stoppedRun(path);
    const std::vector<Move> given = pathMoves(*stopped->ctx);
    // The line is set here only to show that the main solve does not write its moves.
    stopped->ctx->workLine = given;
    ASSERT_TRUE(save(*stopped));

    auto fresh = preparedRun(path);
    ASSERT_EQ(load(*fresh), CheckpointLoad::RESUMED);
    EXPECT_TRUE(fresh->ctx->workLine.empty());

    // Steered along the given sequence, the main solve takes it back from the problem file.
    stopped->ctx->givenLineMode = true;
    ASSERT_TRUE(save(*stopped));
    auto steered = preparedRun(path);
    // The line is supplied before loading, and the loader takes the saved number of moves from it.
    steered->ctx->inputLine = given;
    ASSERT_EQ(load(*steered), CheckpointLoad::RESUMED);
    EXPECT_EQ(steered->ctx->workLine, given);

    // Only the moves of the list that the run could play were steered along: as many as were saved.
    std::vector<Move> listed = given;
    // An extra move past the saved length, which the loader must leave out.
    listed.push_back(Move{0x11, 0x12, SENTE + PAWN, 0});
    auto longer = preparedRun(path);
    longer->ctx->inputLine = listed;
    ASSERT_EQ(load(*longer), CheckpointLoad::RESUMED);
    EXPECT_EQ(longer->ctx->workLine, given);
}

// Resuming the verification names the ply and the move at which it stopped.
TEST(CheckpointFile, ResumingTheVerificationSaysWhereItGoesOn) {
    const std::string path = checkpointPath();
    auto stopped = stoppedRun(path);
    SearchContext& ctx = *stopped->ctx;
    ctx.phase = PHASE_VERIFY;
    ctx.workLine = pathMoves(ctx);
    ASSERT_GE(ctx.workLine.size(), 3u);

    Position atStop = stopped->root;
    // The position after the first two plies is needed so that formatMove writes the third move as
    // it stands there.
    makeMove(atStop, ctx.workLine[0]);
    makeMove(atStop, ctx.workLine[1]);
    ctx.verifyStopPly = 2;
    ctx.verifyStopMove = ctx.workLine[2];
    ASSERT_TRUE(save(*stopped));
    std::string printed;
    ASSERT_EQ(load(*preparedRun(path), &printed), CheckpointLoad::RESUMED);
    // The ply shown is verifyStopPly + 1, so a stop at ply 2 prints 3, followed by the move at
    // which the verification stopped.
    EXPECT_EQ(
        printed,
        shown("\n待避ファイルがあります。これを使って再開しますか？（Y/N）\n待避ファイルから再開します。\n"
              "\n3手目" +
              formatMove(atStop, ctx.workLine[2]) + "から再開\n"));

    // Stopped before any move was examined: the ply alone.
    ctx.verifyStopPly = 0;
    // An empty move means no move was examined, so only the ply number is printed.
    ctx.verifyStopMove = Move{};
    ASSERT_TRUE(save(*stopped));
    ASSERT_EQ(load(*preparedRun(path), &printed), CheckpointLoad::RESUMED);
    EXPECT_NE(printed.find(shown("\n1手目から再開\n")), std::string::npos) << printed;
}

// --- time ---

TEST(CheckpointFile, ASaveCountsTheTimeSinceTheStartOnce) {
    const std::string path = checkpointPath();
    auto run = stoppedRun(path);
    const int64_t before = platform::wallClockSeconds();
    // The search started 100 seconds ago after 50 counted seconds, so the save must count at least
    // 150.
    run->startTime = before - 100;
    run->elapsedSeconds = 50;
    ASSERT_TRUE(save(*run));
    const int64_t after = platform::wallClockSeconds();
    EXPECT_GE(run->elapsedSeconds, 150);
    EXPECT_LE(run->elapsedSeconds, 150 + (after - before));
    // The save restarts the clock at the moment it saves, which is why startTime falls between
    // before and after.
    EXPECT_GE(run->startTime, before);
    EXPECT_LE(run->startTime, after);
    // A second save at once adds only the time since the first one restarted the clock (a second
    // boundary may fall between that restart and `after`, so measure from the restart itself).
    const int64_t counted = run->elapsedSeconds;
    const int64_t restarted = run->startTime;
    ASSERT_TRUE(save(*run));
    EXPECT_LE(run->elapsedSeconds - counted, platform::wallClockSeconds() - restarted);

    auto resumed = preparedRun(path);
    ASSERT_EQ(load(*resumed), CheckpointLoad::RESUMED);
    // The loader restores the count of the last save, not the first one.
    EXPECT_EQ(resumed->elapsedSeconds, run->elapsedSeconds);
}

// --- the question ---

struct OfferCase {
    const char* name;
    // The answer given to the save question.
    bool yes;
    // Whether a non-empty line is handed to offerSave.
    bool lineGiven;
    // Whether a checkpoint file should exist afterwards.
    bool saved;
};

class OfferSave : public ::testing::TestWithParam<OfferCase> {};

TEST_P(OfferSave, SavesOnYesWithTheLineHandedOver) {
    const OfferCase& c = GetParam();
    const std::string path = checkpointPath();
    auto run = stoppedRun(path);
    run->ctx->phase = PHASE_SHORTER;
    // A one-move line that is distinct from the handed line, so the test can tell which of the two
    // ends up in workLine.
    const std::vector<Move> earlier = {run->ctx->resumePath[1].move};
    run->ctx->workLine = earlier;
    const MoveLine handed = c.lineGiven ? pathMoves(*run->ctx) : MoveLine{};
    // Replaces the console's yes/no reading with the case's answer.
    run->ctx->answerYes = [&] { return c.yes; };
    platform::consoleInputLineEnded();
    ::testing::internal::CaptureStdout();
    offerSave(*run, handed);
    const std::string printed = ::testing::internal::GetCapturedStdout();

    // rfind at position 0 checks that the output starts with the question.
    EXPECT_EQ(printed.rfind(shown("\n現在の状態を保存しますか？（Y/N）："), 0), 0u) << printed;
    EXPECT_EQ(std::filesystem::exists(path), c.saved);
    EXPECT_EQ(run->checkpointSaved, c.saved);
    // The handed line replaces workLine only on a yes with a non-empty line; on a yes with an
    // empty line, the earlier line is what gets saved.
    EXPECT_EQ(run->ctx->workLine, c.yes && c.lineGiven ? handed : earlier);
    if (c.saved) {
        auto resumed = preparedRun(path);
        ASSERT_EQ(load(*resumed), CheckpointLoad::RESUMED);
        // The saved line, whichever it was, comes back on load.
        EXPECT_EQ(resumed->ctx->workLine, run->ctx->workLine);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, OfferSave,
                         ::testing::Values(OfferCase{"YesWithALine", true, true, true},
                                           OfferCase{"YesWithAnEmptyLine", true, false, true},
                                           OfferCase{"No", false, true, false}),
                         [](const ::testing::TestParamInfo<OfferCase>& info) {
                             // Gives each instantiated case its readable name.
                             return std::string(info.param.name);
                         });

TEST(CheckpointFile, WithoutAFileOrAYesNothingIsRestored) {
    const std::string path = checkpointPath();
    auto none = preparedRun(path);
    std::string printed;
    // With no file there, the load asks nothing and prints nothing.
    EXPECT_EQ(load(*none, &printed), CheckpointLoad::NONE);
    EXPECT_EQ(printed, "");

    auto stopped = stoppedRun(path);
    ASSERT_TRUE(save(*stopped));
    const std::string file = test::readFile(path);
    auto declined = preparedRun(path);
    // The third argument declines the resume question.
    EXPECT_EQ(load(*declined, &printed, false), CheckpointLoad::NONE);
    EXPECT_EQ(printed, shown("\n待避ファイルがあります。これを使って再開しますか？（Y/N）"));
    EXPECT_EQ(declined->table.usedCount, 0u);
    EXPECT_TRUE(declined->ctx->resumePath.empty());
    EXPECT_FALSE(declined->elapsedRestored);
    // Declining leaves the checkpoint file exactly as it was.
    EXPECT_EQ(test::readFile(path), file);
}

// --- refusals ---

// Nothing of a refused checkpoint reaches the run.
void expectUntouched(const RunState& run) {
    // These are the values of a freshly prepared run, so any partial restore before a refusal
    // would show here.
    EXPECT_EQ(run.table.usedCount, 0u);
    EXPECT_EQ(run.table.peakCount, 0u);
    const TableEntry* e = run.table.entries.get();
    bool allFresh = true;
    // The scan stops at the first entry that is not virgin.
    for (uint64_t i = 0; i < run.table.tableSize && allFresh; ++i) allFresh = e[i].isVirgin();
    EXPECT_TRUE(allFresh);
    EXPECT_EQ(run.ctx->phase, PHASE_SOLVE);
    EXPECT_EQ(run.ctx->searchedNodes, 0u);
    EXPECT_TRUE(run.ctx->resumePath.empty());
    EXPECT_TRUE(run.ctx->savedChildren.empty());
    EXPECT_FALSE(run.elapsedRestored);
}

// The first part of the output of any load answered yes: the question followed by the reply.
const char* const RESUMING =
    "\n待避ファイルがあります。これを使って再開しますか？（Y/N）\n待避ファイルから再開します。\n";
// Printed after every refusal message.
const char* const ENDING = "\nEnterキーを押して終了してください...";

struct MismatchCase {
    const char* name;
    // Applied to the prepared run's problem, or nullptr to leave the problem as it is.
    void (*change)(Problem&);
    // Table slots for the loading run; any value other than SLOTS differs from the saved count.
    uint64_t slots;
    const char* message;
};

class CheckpointMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(CheckpointMismatch, EndsTheRunWithItsMessage) {
    const MismatchCase& c = GetParam();
    const std::string path = checkpointPath();
    ASSERT_TRUE(save(*stoppedRun(path)));
    auto run = preparedRun(path, c.slots);
    // Changed after preparing the run and before loading, so the run's rules differ from the ones
    // in the file.
    if (c.change != nullptr) c.change(run->problem);
    std::string printed;
    EXPECT_EQ(load(*run, &printed), CheckpointLoad::REFUSED);
    // The whole output must be the resume text, a blank line, the message and the ending, and
    // nothing else.
    EXPECT_EQ(printed, shown(std::string(RESUMING) + "\n" + c.message + ENDING));
    expectUntouched(*run);
}

// GenreBeforeMemory changes both the genre and the memory and expects the genre message, so the
// rules must be compared before the slot count.
INSTANTIATE_TEST_SUITE_P(
    Differences, CheckpointMismatch,
    ::testing::Values(MismatchCase{"Genre", [](Problem& p) { p.rules.genre = GENRE_WORST_MATE; }, SLOTS,
                                   "エラー：待避ファイルと現ファイルでルールが異なります"},
                      MismatchCase{"MoveRule", [](Problem& p) { p.rules.moveRule = MOVE_RULE_KINYOKU; },
                                   SLOTS, "エラー：待避ファイルと現ファイルで条件が異なります"},
                      MismatchCase{"CheckObligation", [](Problem& p) { p.rules.checkRequired = false; },
                                   SLOTS, "エラー：待避ファイルと現ファイルで王手義務の条件が異なります"},
                      MismatchCase{"PawnDrop", [](Problem& p) { p.rules.pawnDropMate = true; }, SLOTS,
                                   "エラー：待避ファイルと現ファイルで「打歩」の条件が異なります"},
                      MismatchCase{"Memory", nullptr, SLOTS * 2,
                                   "エラー：待避ファイルと現ファイルでメモリ指定が異なります"},
                      // The first difference is the one named.
                      MismatchCase{"GenreBeforeMemory", [](Problem& p) { p.rules.genre = GENRE_BEST_WIN; },
                                   SLOTS * 2, "エラー：待避ファイルと現ファイルでルールが異なります"}),
    [](const ::testing::TestParamInfo<MismatchCase>& info) { return std::string(info.param.name); });

// Layout of a saved main solve without a given sequence: the head, n, the two flags, the records.
constexpr size_t PHASE_AT = 54;
// The 4-byte count of used slots, which follows the 4-byte slot count at 18.
constexpr size_t USED_COUNT_AT = 22;
constexpr size_t RECORDS_AT = 108;
size_t listsAt(size_t records) {
    // The 8-byte record count at 108 is followed by 20 bytes per record; with 5 records the lists
    // start at 108 + 8 + 100 = 216.
    return RECORDS_AT + 8 + 20 * records;
}

void putNumber(std::string& file, size_t at, uint64_t value, int bytes) {
    // Writes in place, low byte first, as littleEndianAt reads; it never changes the file's
    // length.
    for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
}

// Each kind has its own message in faultText.
enum class Fault { TRUNCATED, TOO_LONG, DAMAGED };

struct DamageCase {
    const char* name;
    void (*damage)(std::string& file, size_t records);
    Fault fault;
};

const char* faultText(Fault f) {
    switch (f) {
        case Fault::TRUNCATED:
            return "エラー：待避ファイルが途中で切れています";
        case Fault::TOO_LONG:
            return "エラー：待避ファイルが記録された内容より長くなっています";
        case Fault::DAMAGED:
            return "エラー：待避ファイルの内容がありえない値になっています";
    }
    return "";
}

class DamagedCheckpoint : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedCheckpoint, IsRefusedBeforeAnythingIsRestored) {
    const DamageCase& c = GetParam();
    const std::string path = checkpointPath();
    auto stopped = stoppedRun(path);
    ASSERT_TRUE(save(*stopped));
    std::string file = test::readFile(path);
    // The record count lets a damage case find where the children lists start in this file.
    c.damage(file, stopped->ctx->resumePath.size());
    // The damaged bytes replace the whole file, so a shortened image leaves a shorter file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;

    auto run = preparedRun(path);
    std::string printed;
    EXPECT_EQ(load(*run, &printed), CheckpointLoad::REFUSED);
    // Only the start is checked exactly, since the text after the message is not fixed here; the
    // ending is looked for separately.
    EXPECT_EQ(printed.rfind(shown(std::string(RESUMING) + "\n" + faultText(c.fault)), 0), 0u) << printed;
    EXPECT_NE(printed.find(shown(ENDING)), std::string::npos);
    expectUntouched(*run);
}

// At the lists' start come the number of lists and then the first list's child count, with its
// children beginning 16 bytes in; the cases cut the file or write values past what the loader
// accepts at each of these places, or replace the file with the problem's text.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedCheckpoint,
    ::testing::Values(
        DamageCase{"Empty", [](std::string& f, size_t) { f.clear(); }, Fault::TRUNCATED},
        DamageCase{"CutInTheHead", [](std::string& f, size_t) { f.resize(40); }, Fault::TRUNCATED},
        DamageCase{"CutInTheChildren", [](std::string& f, size_t r) { f.resize(listsAt(r) + 8 + 1000); },
                   Fault::TRUNCATED},
        DamageCase{"LastByteMissing", [](std::string& f, size_t) { f.pop_back(); }, Fault::TRUNCATED},
        DamageCase{"OneByteTooMany", [](std::string& f, size_t) { f.push_back('\0'); }, Fault::TOO_LONG},
        DamageCase{"UnknownPhase", [](std::string& f, size_t) { putNumber(f, PHASE_AT, 3, 4); },
                   Fault::DAMAGED},
        DamageCase{"MoreUsedSlotsThanSlots",
                   [](std::string& f, size_t) { putNumber(f, USED_COUNT_AT, SLOTS + 1, 4); }, Fault::DAMAGED},
        DamageCase{"PathLongerThanAnySearch",
                   [](std::string& f, size_t) { putNumber(f, RECORDS_AT, uint64_t(1) << 40, 8); },
                   Fault::DAMAGED},
        DamageCase{"MoreChildrenThanMoves",
                   [](std::string& f, size_t r) { putNumber(f, listsAt(r) + 8, 100000, 8); }, Fault::DAMAGED},
        DamageCase{"ChildOffTheBoard",
                   // a piece code on the wall around the board of the first saved child
                   [](std::string& f, size_t r) { f[listsAt(r) + 16 + 2] = 17; }, Fault::DAMAGED},
        DamageCase{"ChildWithAStaleKey", [](std::string& f, size_t r) { f[listsAt(r) + 16 + 1896] ^= 1; },
                   Fault::DAMAGED},
        DamageCase{"ForeignText", [](std::string& f, size_t) { f = test::readFile(PROBLEM); },
                   Fault::DAMAGED}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// --- saving safely ---

TEST(CheckpointSave, AFileThatCannotBeCreatedIsReported) {
    // The folder does not exist, so the file cannot be created.
    auto run = stoppedRun(test::tempPath("missing-folder") + "/p.n1s");
    std::string printed;
    EXPECT_FALSE(save(*run, &printed));
    EXPECT_EQ(printed, shown("待避用のファイルが開けません"));
    EXPECT_FALSE(run->checkpointSaved);
}

TEST(CheckpointSave, ATableTooLargeForTheFormatIsNotSaved) {
    const std::string path = checkpointPath();
    auto run = stoppedRun(path);
    const uint64_t slots = run->table.tableSize;
    // The slot count is stored in 4 bytes (offset 18), so at most 2^32 - 1 slots fit in the
    // format.
    run->table.tableSize = uint64_t(1) << 32;  // only the size is read before the refusal
    std::string printed;
    EXPECT_FALSE(save(*run, &printed));
    // Put back right away so that the rest of the run matches its real entries array.
    run->table.tableSize = slots;
    EXPECT_NE(printed.find(shown("局面表が大きすぎて待避ファイルに保存できません")), std::string::npos)
        << printed;
    EXPECT_FALSE(run->checkpointSaved);
    // The refusal comes before anything is written, not even the file.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Files of this process may grow to `bytes` at most while it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Only the soft limit is lowered; the hard limit is kept, so the destructor may raise it
        // back again.
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

  private:
    rlimit saved_{};
};

TEST(CheckpointSave, AFailedWriteKeepsTheEarlierCheckpoint) {
    const std::string path = checkpointPath();
    auto run = stoppedRun(path);
    ASSERT_TRUE(save(*run));
    const std::string earlier = test::readFile(path);

    // Cleared so the test can see whether a failed save sets it.
    run->checkpointSaved = false;
    ++run->ctx->searchedNodes;  // the new state differs from the saved one
    std::string printed;
    bool saved = true;
    {
        // Past the limit a write fails (with SIGXFSZ ignored) as it does on a full disk.
        struct sigaction ignore {
        }, previous{};
        ignore.sa_handler = SIG_IGN;
        // By default SIGXFSZ ends the process; ignored, a write past the limit fails with an error
        // instead.
        sigaction(SIGXFSZ, &ignore, &previous);
        // Half the earlier file's size, so the new file of about the same size fails partway
        // through.
        const FileSizeLimit limit(earlier.size() / 2);
        saved = save(*run, &printed);
        sigaction(SIGXFSZ, &previous, nullptr);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(run->checkpointSaved);
    EXPECT_NE(printed.find(shown("エラー：待避ファイルを書き込めませんでした")), std::string::npos)
        << printed;
    // The earlier checkpoint is still there, byte for byte, and no temporary file is left behind.
    EXPECT_EQ(test::readFile(path), earlier);
    EXPECT_FALSE(std::filesystem::exists(platform::FileReplacement::temporaryPathFor(path)));
}

// How a save is cut short in a child process once half the file is written.
enum class Cut { KILL, SECOND_CTRL_C };

// Set before fork so that the child and its signal handler see them.
RunState* childRun = nullptr;
Cut childCut = Cut::KILL;

// Installed for SIGXFSZ in the child, so it runs when the save first writes past the size limit,
// about halfway through the file.
extern "C" void cutTheSave(int) {
    if (childCut == Cut::KILL) raise(SIGKILL);
    // The first Ctrl-C only asks the user to use ESC; the second ends the process.
    raise(SIGINT);
    raise(SIGINT);
}

class KilledSave : public ::testing::TestWithParam<Cut> {};

TEST_P(KilledSave, LeavesTheEarlierCheckpointIntact) {
    const std::string path = checkpointPath();
    auto run = stoppedRun(path);
    ASSERT_TRUE(save(*run));
    const std::string earlier = test::readFile(path);
    ++run->ctx->searchedNodes;

    childRun = run.get();
    childCut = GetParam();
    // Flushed before fork so that buffered output is not printed twice.
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's output is discarded.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        // The program's own handler, so SIGINT behaves as it does in a real run.
        platform::installInterruptHandler();
        struct sigaction cut {};
        cut.sa_handler = cutTheSave;
        sigaction(SIGXFSZ, &cut, nullptr);
        const FileSizeLimit limit(earlier.size() / 2);
        // Called directly, not through the save helper, so nothing in the child catches the cut.
        saveCheckpoint(*childRun);
        // _exit ends the child without running the parent's exit handlers; reaching it means the
        // save was not cut, which the check below reports.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save should have been cut short";
    EXPECT_EQ(WTERMSIG(status), GetParam() == Cut::KILL ? SIGKILL : SIGINT);
    EXPECT_EQ(test::readFile(path), earlier);
    // What the cut save left behind is never read, and the next save starts it anew.
    ASSERT_TRUE(save(*run));
    auto resumed = preparedRun(path);
    ASSERT_EQ(load(*resumed), CheckpointLoad::RESUMED);
    EXPECT_EQ(resumed->ctx->searchedNodes, run->ctx->searchedNodes);
    EXPECT_FALSE(std::filesystem::exists(platform::FileReplacement::temporaryPathFor(path)));
}

INSTANTIATE_TEST_SUITE_P(Cuts, KilledSave, ::testing::Values(Cut::KILL, Cut::SECOND_CTRL_C),
                         [](const ::testing::TestParamInfo<Cut>& info) {
                             // Gives each parameter value a readable test name.
                             return std::string(info.param == Cut::KILL ? "Kill" : "SecondCtrlC");
                         });

}  // namespace
}  // namespace nagare
