// nagare-bench refuses, verb by verb, what nagare itself refuses to solve.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../support/program_run.h"
#include "../support/test_files.h"
#include "platform/console.h"

namespace nagare {
namespace {

using test::shellQuoted;

struct BenchRun {
    int exitCode = -1;
    std::string output;  // UTF-8, standard output and standard error together
};

BenchRun runBench(const std::string& arguments) {
    const std::string command =
        "LC_ALL=C.UTF-8 " + shellQuoted(NAGARE_BENCH_BINARY) + " " + arguments + " 2>&1 < /dev/null";
    BenchRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

struct Refusal {
    const char* file;     // under tests/data/run, or written by the test
    const char* message;  // nagare's own message, Shift-JIS
};

TEST(Bench, EveryVerbRefusesWhatNagareRefuses) {
    const std::string zeroLength = test::writeTempFile(
        "zero-length.kif", "手数：0\n" + test::diagramBlock(test::PLAIN_ROWS, "なし", "金"));
    const std::string data = std::string(NAGARE_TEST_DATA) + "/run/";
    const Refusal refusals[] = {
        {"king_in_check.kif", "初形で既に王手が掛かっています"},
        {"two_pawns.kif", "初形に二歩があります"},
        {"bad_hand_count.kif", "持駒数の指定が誤っています"},
        {nullptr, "手数は1手以上、2999手以内を指定してください"},
    };
    for (const Refusal& r : refusals) {
        const std::string file = shellQuoted(r.file != nullptr ? data + r.file : zeroLength);
        for (const std::string& verb :
             {"perft " + file + " 1", "watch " + file, "solve " + file, "profile " + file}) {
            const BenchRun run = runBench(verb);
            EXPECT_EQ(run.exitCode, 1) << verb;
            EXPECT_NE(run.output.find(platform::sjisToUtf8(r.message)), std::string::npos)
                << verb << ": " << run.output;
        }
    }
}

// The profile accounts for every expansion once: on the line or under the ply and move where it left
// the line, and by how often its position was expanded; no more distinct positions than expansions,
// and no more distinct boards than positions; a fresh search and the first search for a shorter mate
// alike, from the root or from a position along the line.
TEST(Bench, ProfileAccountsForEveryExpansion) {
    const std::string file =
        shellQuoted(std::string(NAGARE_TEST_DATA) + "/problems/short/mate11-000-000.kif");
    struct Case {
        std::string options;
        std::string searched;
    };
    // The 11-ply problem, 5c3a 2b3a 6a5a G*4a S*4b ...: a fresh search goes to its length, the
    // shorter one two plies less, and either one from ply P the rest. After 5a4a in place of S*4b at
    // ply 5 the attacker does not mate within the four plies a shorter mate would leave; the line's own
    // moves given as other moves lead where the line does.
    const std::vector<Case> cases = {
        {"", "search to 11 plies proved"},
        {"--shorter ", "search to 9 plies not proved"},
        {"--from 4 ", "search from ply 4 to 7 plies proved"},
        {"--shorter --from 4 ", "search from ply 4 to 5 plies not proved"},
        {"--shorter --from 5 --move 5a4a ", "search from ply 5 to 4 plies not proved"},
        {"--from 5 --move S*4b,3a3b ", "search from ply 6 to 5 plies proved"},
    };
    for (const auto& [options, searched] : cases) {
        const BenchRun run = runBench("profile --top 100000 " + options + file);
        ASSERT_EQ(run.exitCode, 0) << options << run.output;
        unsigned long long total = 0, distinct = 0, boards = 0, onLine = 0, futile = 0, deviations = 0;
        unsigned long long byRepeats = 0, once = 0;
        int deviationRows = 0;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> fields = test::tabFields(line);
            if (fields.size() != 5 || fields[0] == "row") continue;
            const unsigned long long count = std::strtoull(fields[3].c_str(), nullptr, 10);
            if (fields[0] == "total") total = count;
            if (fields[0] == "distinct") distinct = count;
            if (fields[0] == "distinct-boards") boards = count;
            if (fields[0] == "expanded-times") byRepeats += count;
            if (fields[0] == "expanded-times" && fields[1] == "1") once = count;
            if (fields[0] == "on-line") onLine = count;
            if (fields[0] == "below-futile-drop") futile = count;
            if (fields[0] == "deviation") {
                deviations += count;
                ++deviationRows;
            }
        }
        EXPECT_GT(total, 0u) << options << run.output;
        EXPECT_GT(onLine, 0u) << options;
        EXPECT_GT(deviationRows, 0) << options;
        EXPECT_EQ(onLine + deviations, total) << options << run.output;
        EXPECT_LE(distinct, total) << options;
        EXPECT_GT(boards, 0u) << options;
        EXPECT_LE(boards, distinct) << options;
        EXPECT_EQ(byRepeats, total) << options << run.output;
        EXPECT_LE(once, distinct) << options;
        EXPECT_LE(futile, total - onLine) << options;
        EXPECT_NE(run.output.find(searched), std::string::npos) << options << run.output;
    }
    EXPECT_EQ(runBench("profile").exitCode, 2);
    // A start beyond the line, a move the position does not have, a move without a start, a negative
    // count of rows.
    for (const std::string options : {"--from 11 ", "--from 0 ", "--from 3 --move 9a9b ",
                                      "--from 5 --move S*4b,9a9b ", "--move 5a4a ", "--top -1 "}) {
        const BenchRun run = runBench("profile " + options + file);
        EXPECT_EQ(run.exitCode, 2) << options << run.output;
    }
}

// The shorter search's row follows its problem's: two plies less than the line found, in the same
// table, and no mate there for a problem without a shorter one.
TEST(Bench, SolveWithShorterAddsTheFirstShorterSearch) {
    const std::string file =
        shellQuoted(std::string(NAGARE_TEST_DATA) + "/problems/short/mate11-000-000.kif");
    const BenchRun run = runBench("solve --shorter " + file);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) rows.push_back(test::tabFields(line));
    ASSERT_EQ(rows.size(), 4u) << run.output;
    EXPECT_EQ(rows[1][0], "mate11-000-000.kif");
    EXPECT_EQ(rows[1][3], "proved");
    EXPECT_EQ(rows[1][9], "ok");
    EXPECT_EQ(rows[2][0], "mate11-000-000.kif@shorter");
    EXPECT_EQ(rows[2][3], "not-proved");
    EXPECT_GT(std::strtoull(rows[2][5].c_str(), nullptr, 10), 0u);
    const unsigned long long total = std::strtoull(rows[3][5].c_str(), nullptr, 10);
    EXPECT_EQ(total, std::strtoull(rows[1][5].c_str(), nullptr, 10) +
                         std::strtoull(rows[2][5].c_str(), nullptr, 10));
}

// The walk's largest searches come largest first, the same whatever the number asked for, and the last
// row counts and sums them all: no more nodes than the walk took, each row of one of the walk's steps.
TEST(Bench, VerifyListsTheWalksLargestSearches) {
    const std::string file =
        shellQuoted(std::string(NAGARE_TEST_DATA) + "/problems/short/mate11-000-003.kif");
    struct Listing {
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> sums;
        unsigned long long walkNodes = 0;
    };
    auto list = [&](const std::string& top) {
        const BenchRun run = runBench("verify --top " + top + " " + file);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        Listing l;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            if (const size_t at = line.rfind(", walk "); at != std::string::npos)
                l.walkNodes = std::strtoull(line.c_str() + at + 7, nullptr, 10);
            const std::vector<std::string> fields = test::tabFields(line);
            if (fields.size() != 8 || fields[0] != "walk-search" || fields[1] == "ply") continue;
            (fields[1] == "all" ? l.sums : l.rows.emplace_back()) = fields;
        }
        return l;
    };
    auto nodes = [](const std::vector<std::string>& row) {
        return std::strtoull(row[6].c_str(), nullptr, 10);
    };

    const Listing all = list("100000");
    ASSERT_FALSE(all.rows.empty());
    ASSERT_FALSE(all.sums.empty());
    EXPECT_EQ(std::strtoull(all.sums[2].c_str(), nullptr, 10), all.rows.size());
    unsigned long long sum = 0;
    for (size_t i = 0; i < all.rows.size(); ++i) {
        const std::vector<std::string>& row = all.rows[i];
        sum += nodes(row);
        if (i > 0) {
            EXPECT_GE(nodes(all.rows[i - 1]), nodes(row));
        }
        EXPECT_TRUE(row[3] == "defence-check" || row[3] == "attacks" || row[3] == "defences") << row[3];
        EXPECT_TRUE(row[5] == "proved" || row[5] == "not-proved") << row[5];
    }
    EXPECT_EQ(sum, nodes(all.sums));
    EXPECT_GT(all.walkNodes, 0u);
    EXPECT_LE(sum, all.walkNodes);

    const Listing three = list("3");
    ASSERT_EQ(three.rows.size(), std::min<size_t>(3, all.rows.size()));
    for (size_t i = 0; i < three.rows.size(); ++i) EXPECT_EQ(nodes(three.rows[i]), nodes(all.rows[i]));
    EXPECT_EQ(nodes(three.sums), sum);
    EXPECT_TRUE(list("0").rows.empty());
    EXPECT_EQ(runBench("verify --top -1 " + file).exitCode, 2);
}

}  // namespace
}  // namespace nagare
