#pragma once

#include "json/json_text.hpp"

namespace lexin {

// Makes the answer's three agency categories ones the agencies' upload forms
// accept: `zovirud_category` (a pair, one of whose elements must be a known
// Chinese category), `adobe_category` and `shutterstock_category` (one known
// name each). A member that does not qualify is replaced by the agency's
// fallback, created when missing. Names compare byte for byte. `answer` is
// an object.
void normalize_categories(json::Json& answer);

}  // namespace lexin
