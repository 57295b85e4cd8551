#pragma once

#include <expected>
#include <string>

#include "json/json_text.hpp"

namespace lexin {

// Switches every finished normal-mode result of the library to the target
// language ("cn" Chinese, anything else English) from the record stored with
// it: the picture gets the language's title, description and keywords and
// the record's new flag, then the row follows. Answers false when no row was
// in the other language, true when every selected row was switched or
// skipped (no record, or one that is not a JSON object), and
// {"errors":n, "message":..., "processed":n, "success":false} when a picture
// or row failed: the page shows the two counts. Fails only when the rows cannot be selected.
std::expected<json::Json, std::string> translation(const std::string& target_lang);

}  // namespace lexin
