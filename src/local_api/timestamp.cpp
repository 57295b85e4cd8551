/*
 * Splits a time point into the day, the time of day and the rest below a second, and prints each
 * with a fixed width.
 */
#include "local_api/timestamp.hpp"

#include <cstdio>

namespace lexin::local_api {

namespace {

// ".123", ".123456" or ".123456789"; nothing for a whole second.
std::string fraction_text(std::int64_t nanoseconds) {
    if (nanoseconds == 0) return {};
    int digits = 9;
    std::int64_t value = nanoseconds;
    // The coarser unit is tried first, since whole milliseconds are whole microseconds too:
    // 123'456'000 fails the first test and becomes 123456 with 6 digits.
    if (value % 1'000'000 == 0) {
        digits = 3;
        value /= 1'000'000;
    } else if (value % 1'000 == 0) {
        digits = 6;
        value /= 1'000;
    }
    char text[16];
    // The width pads with leading zeros, without which 5'000'000 ns would read ".5" instead of
    // ".005".
    std::snprintf(text, sizeof text, ".%0*lld", digits, static_cast<long long>(value));
    return text;
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto nanos = time_point_cast<nanoseconds>(time);
    // floor rounds towards the past where a cast would round towards zero, so times before 1970
    // work too: one second before the epoch falls on 1969-12-31 at 23:59:59, and the fraction is
    // never negative.
    const auto day = floor<days>(nanos);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(nanos - day)};
    const auto fraction = nanos - floor<seconds>(nanos);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    return text + fraction_text(fraction.count()) + "+00:00";
}

std::string current_timestamp() { return rfc3339_utc(std::chrono::system_clock::now()); }

}  // namespace lexin::local_api
