/*
 * Checks the percentage and the JSON form of progress_payload.
 */
#include "library/progress_payload.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ProgressPayload, PercentInDoublePrecisionTruncated) {
    // 29/100 times 100 is 28.999999999999996 in double precision, hence 28. Zero of zero gives 0,
    // while one of zero is infinite and ends at the largest 32-bit value.
    const struct {
        std::uint64_t processed, total;
        std::int32_t percent;
    } cases[] = {{29, 100, 28}, {100, 100, 100}, {1, 3, 33}, {2, 3, 66}, {0, 0, 0}, {1, 0, 2147483647},
                 {0, 5, 0},     {57, 100, 56},   {250, 250, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(lexin::progress_payload(c.processed, c.total)["progress"], c.percent) << c.processed << "/" << c.total;
    EXPECT_EQ(lexin::json::to_text(lexin::progress_payload(29, 100)), R"({"processed":29,"progress":28,"total":100})");
}

}  // namespace
