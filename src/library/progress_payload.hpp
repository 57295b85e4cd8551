#pragma once

#include <cstdint>

#include "json/json_text.hpp"

namespace lexin {

// The progress events of the library's long runs (opening a folder, batch
// generation).

// The percentage of a run done: (processed / total) x 100 in double
// precision, division first, truncated toward zero, clamped to the signed
// 32-bit range; not-a-number (0 of 0) gives 0.
std::int32_t progress_percent(std::uint64_t processed, std::uint64_t total);

// The payload of "processing-progress": {processed, progress, total}.
json::Json progress_payload(std::uint64_t processed, std::uint64_t total);

// The payload of "processing-complete": {processed, total}.
json::Json completion_payload(std::uint64_t processed, std::uint64_t total);

}  // namespace lexin
