#pragma once

#include <cstdint>

#include "json/json_text.hpp"

namespace lexin {

// The progress events of the library's long runs (opening a folder, batch
// generation).

// The payload of "processing-progress": {processed, progress, total}; the
// local API's debug endpoint passes counts of either sign through.
json::Json progress_payload(std::int64_t processed, std::int64_t total);

// The payload of "processing-complete": {processed, total}.
json::Json completion_payload(std::uint64_t processed, std::uint64_t total);

}  // namespace lexin
