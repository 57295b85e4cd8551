/*
 * Builds the JSON payloads of the progress events; only progress_payload adds a percentage.
 */
#include "library/progress_payload.hpp"

#include "runtime/progress_percent.hpp"

namespace lexin {

json::Json progress_payload(std::int64_t processed, std::int64_t total) {
    // The helper gets both counts as doubles; the payload keeps the exact integers.
    const auto progress = runtime::progress_percent(static_cast<double>(processed), static_cast<double>(total));
    return {{"processed", processed}, {"progress", progress}, {"total", total}};
}

json::Json completion_payload(std::uint64_t processed, std::uint64_t total) {
    return {{"processed", processed}, {"total", total}};
}

}  // namespace lexin
