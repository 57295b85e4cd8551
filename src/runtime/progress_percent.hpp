#pragma once

#include <cstdint>

namespace lexin::runtime {

// The `progress` of a progress event: processed / total * 100 in double
// precision, truncated toward zero and clamped to the signed 32-bit range;
// not-a-number (0 of 0) gives 0, so a total of 0 gives the range's ends for
// counts of either sign.
std::int32_t progress_percent(double processed, double total);

}  // namespace lexin::runtime
