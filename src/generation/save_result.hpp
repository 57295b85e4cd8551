#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "json/json_text.hpp"

namespace lexin {

// Saves one keyword result: writes the chosen title, description and
// keywords and the generation record into the picture, then updates its row.
// Answers {"writefile":"success"}, or {"writefile":"error: ..."} when the
// picture could not be written (the row then stays as it was); fails with
// the database's text when the row update failed after the picture was
// written. The picture's lock is held across both writes.
std::expected<json::Json, std::string> save_single_image(std::int32_t method, const std::string& path,
                                                         const json::Json& result);

// Whether a save reply reports success.
bool save_succeeded(const json::Json& reply);

}  // namespace lexin
