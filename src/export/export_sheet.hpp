#pragma once

#include <string>
#include <vector>

#include "json/json_text.hpp"

namespace lexin {


// The column names a sheet takes from a row object: its keys in ascending
// byte order (the order of the program's own JSON objects, not the page's).
std::vector<std::string> header_of(const json::Json& object);

}  // namespace lexin
