/*
 * Pins the text that rfc3339_utc gives for a moment, from the number of fraction digits to dates
 * on a leap day and before 1970.
 */
#include "local_api/timestamp.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

TEST(Timestamp, ShowsTheFractionWithTheFewestOfThreeSixOrNineDigits) {
    const sys_days day = 2026y / January / 5;
    const auto base = day + 8h + 9min + 10s;
    struct Case {
        nanoseconds fraction;
        const char* text;
    };
    // Digits come in groups of three, so 100ms keeps its zeros as .100 and 100us needs six digits,
    // .000100.
    for (const Case& c : {Case{0ns, "2026-01-05T08:09:10+00:00"},
                          Case{123ms, "2026-01-05T08:09:10.123+00:00"},
                          Case{100ms, "2026-01-05T08:09:10.100+00:00"},
                          Case{1ms, "2026-01-05T08:09:10.001+00:00"},
                          Case{123456us, "2026-01-05T08:09:10.123456+00:00"},
                          Case{100us, "2026-01-05T08:09:10.000100+00:00"},
                          Case{123456789ns, "2026-01-05T08:09:10.123456789+00:00"},
                          Case{1ns, "2026-01-05T08:09:10.000000001+00:00"},
                          Case{999999999ns, "2026-01-05T08:09:10.999999999+00:00"}}) {
        // The sum counts nanoseconds, which may be finer than the clock's own duration, and such a
        // conversion has to be asked for.
        EXPECT_EQ(lexin::local_api::rfc3339_utc(time_point_cast<system_clock::duration>(base + c.fraction)), c.text);
    }
}

TEST(Timestamp, CountsDaysAcrossTheCalendar) {
    EXPECT_EQ(lexin::local_api::rfc3339_utc(system_clock::time_point{}), "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(lexin::local_api::rfc3339_utc(sys_days{2024y / February / 29} + 23h + 59min + 59s),
              "2024-02-29T23:59:59+00:00");
    // This is half a second before the epoch, a negative count, so the seconds must round down to
    // 59 for the fraction to come out as .500.
    EXPECT_EQ(lexin::local_api::rfc3339_utc(sys_days{1969y / December / 31} + 23h + 59min + 59s + 500ms),
              "1969-12-31T23:59:59.500+00:00");
}

}  // namespace
