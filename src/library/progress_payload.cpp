#include "library/progress_payload.hpp"

#include <cmath>
#include <limits>

namespace lexin {

std::int32_t progress_percent(std::uint64_t processed, std::uint64_t total) {
    const double percent = static_cast<double>(processed) / static_cast<double>(total) * 100.0;
    if (std::isnan(percent)) return 0;
    const double truncated = std::trunc(percent);
    if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(truncated);
}

json::Json progress_payload(std::uint64_t processed, std::uint64_t total) {
    return {{"processed", processed}, {"progress", progress_percent(processed, total)}, {"total", total}};
}

json::Json completion_payload(std::uint64_t processed, std::uint64_t total) {
    return {{"processed", processed}, {"total", total}};
}

}  // namespace lexin
