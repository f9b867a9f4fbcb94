// What a report says about a problem's solution, for comparing the reports of two runs.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace nagare::test {

// The findings of the walk at each ply and every line written (its moves and the closing "まで N手"),
// from a report in UTF-8.
inline std::vector<std::string> verdictLines(const std::string& reportUtf8) {
    static const std::regex finding(utf8("^(非限定|余詰|迂回)：.*$"));
    static const std::regex closing(utf8("^.*まで [0-9]+手$"));
    std::vector<std::string> lines, block;
    std::istringstream in(reportUtf8);
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, finding)) lines.push_back(line);
        if (line.empty())
            block.clear();
        else
            block.push_back(line);
        if (std::regex_match(line, closing)) lines.insert(lines.end(), block.begin(), block.end());
    }
    return lines;
}

}  // namespace nagare::test
