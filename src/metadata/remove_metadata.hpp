#pragma once

#include <expected>
#include <string>

#include "json/json_text.hpp"

namespace lexin {

// The stored generation record of a picture without generated results.
json::Json reset_record();

// Overwrites the picture's stored record with the reset record (its visible
// title, description and keywords stay) and clears its row, under the
// picture's lock; the answer of remove_metadata.
std::expected<json::Json, std::string> remove_metadata(const std::string& path);

}  // namespace lexin
