#pragma once

#include <string>
#include <string_view>

#include "json/json_text.hpp"
#include "library/sqlite_service_rows.hpp"

namespace lexin {

// Whether a stored record's marker member names one of the program's own records.
bool is_marker_key(std::string_view value);

// The library row of a picture worked out from its path alone: what the
// import shows at once, and keeps when the metadata cannot be read.
NewFileRecord placeholder_row(const std::string& path);

// The library row of a picture from its tags (read_metadata_from_file's
// answer); a stored generation record of the program's own gives the flags.
NewFileRecord row_from_tags(const std::string& path, const json::Json& tags);

}  // namespace lexin
