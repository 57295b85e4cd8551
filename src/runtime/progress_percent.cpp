/*
 * Computes in doubles and settles each value an int32 cannot hold before the cast, which would
 * otherwise be undefined behaviour.
 */
#include "runtime/progress_percent.hpp"

#include <cmath>
#include <limits>

namespace lexin::runtime {

std::int32_t progress_percent(double processed, double total) {
    const double percent = processed / total * 100.0;
    // NaN fails both comparisons below, so it is caught first; 5 of 0 is infinity and clamps to
    // highest.
    if (std::isnan(percent)) return 0;
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    if (percent <= static_cast<double>(lowest)) return lowest;
    if (percent >= static_cast<double>(highest)) return highest;
    return static_cast<std::int32_t>(percent);  // truncates toward zero
}

}  // namespace lexin::runtime
