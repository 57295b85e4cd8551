/*
 * Checks nests_deeper_than from both sides: a text must not exceed its own depth, yet must exceed
 * one less.
 */
#include "json/nesting_depth.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DepthCase {
    std::string text;
    std::size_t deepest;  // the nesting the text reaches
};

// GoogleTest calls this to print a parameter; the cut keeps the 200000-character case out of the
// test output.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.text.substr(0, 24); }

class NestingDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(NestingDepth, CountsBracketsOutsideStringsOnly) {
    const auto& [text, deepest] = GetParam();
    EXPECT_FALSE(lexin::json::nests_deeper_than(text, deepest)) << text;
    // At depth 0 the unsigned subtraction would wrap round to a huge limit.
    if (deepest > 0) {
        EXPECT_TRUE(lexin::json::nests_deeper_than(text, deepest - 1)) << text;
    }
}

// In "]]]][" the unmatched closing brackets do not count below zero, so the depth is 1.
INSTANTIATE_TEST_SUITE_P(
    Table, NestingDepth,
    ::testing::Values(DepthCase{"1", 0}, DepthCase{"{}", 1}, DepthCase{R"({"a":[1,{"b":[]}]})", 4},
                      DepthCase{R"(["[[[{{{"])", 1}, DepthCase{R"(["\"[[", "x"])", 1},
                      DepthCase{R"(["\\", [2]])", 2}, DepthCase{"]]]][", 1},
                      DepthCase{std::string(100000, '[') + std::string(100000, ']'), 100000}));

}  // namespace
