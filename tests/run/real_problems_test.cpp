// Real problems read against their indexes, which describe each position in SFEN.
#include "../support/real_problems.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "run/problem_file.h"
#include "run/run_driver.h"

namespace nagare {
namespace {

// Compares a read problem with its index row: the board and the hand counts against the parsed
// SFEN, the stated length against the "length" column, and the side that the genre and length put
// first to move against the SFEN's side to move. Every failure names the problem's path.
void expectAsIndexed(const test::IndexedProblem& indexed, const Problem& problem) {
    test::Diagram sfen = test::parseSfen(indexed.columns.at("sfen"));
    EXPECT_EQ(problem.record.diagram, sfen.cells) << indexed.path;
    EXPECT_EQ(problem.record.handCounts, sfen.hands) << indexed.path;
    EXPECT_EQ(problem.record.length, std::stoi(indexed.columns.at("length"))) << indexed.path;
    EXPECT_EQ(firstSideToMove(problem.rules.genre, problem.record.length), sfen.side) << indexed.path;
}

// Game positions and the classics, all 最善詰.
TEST(RealProblems, MatePositionsReadAsTheirSfen) {
    // Each of the two folders must list at least one problem; every one of them must read without
    // error and come out as 最善詰.
    for (const char* folder : {"short", "long"}) {
        std::vector<test::IndexedProblem> problems = test::indexedProblems(folder);
        ASSERT_FALSE(problems.empty()) << folder;
        for (const test::IndexedProblem& indexed : problems) {
            Problem problem;
            ASSERT_EQ(readProblem(indexed.path, problem).status, ReadStatus::OK) << indexed.path;
            expectAsIndexed(indexed, problem);
            EXPECT_EQ(problem.rules.genre, GENRE_BEST_MATE);
        }
    }
}

TEST(RealProblems, FairyPositionsReadWithTheirGenres) {
    std::vector<test::IndexedProblem> problems = test::indexedProblems("fairy");
    ASSERT_FALSE(problems.empty());
    for (const test::IndexedProblem& indexed : problems) {
        Problem problem;
        ASSERT_EQ(readProblem(indexed.path, problem).status, ReadStatus::OK) << indexed.path;
        expectAsIndexed(indexed, problem);
        // The index writes the genre in hexadecimal, hence base 16 for std::stoi.
        EXPECT_EQ(problem.rules.genre, std::stoi(indexed.columns.at("genre"), nullptr, 16)) << indexed.path;
        // The index (UTF-8) gives the classification line as the file writes it.
        const std::string& written = indexed.columns.at("classification");
        // The classification is kept in Shift-JIS, so it is converted before the comparison, and
        // only the end of the written column must match it.
        EXPECT_TRUE(written.ends_with(platform::sjisToUtf8(problem.record.classification))) << indexed.path;
    }
}

}  // namespace
}  // namespace nagare
