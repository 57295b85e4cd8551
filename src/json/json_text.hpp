#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace lexin::json {

using Json = nlohmann::json;  // objects are std::map: keys in ascending byte order
// For typed records whose members keep their declared order.
using OrderedJson = nlohmann::ordered_json;

// Compact JSON text: no white space, keys in ascending byte order, non-ASCII
// written as UTF-8, invalid UTF-8 replaced by U+FFFD. Never throws.
std::string to_text(const Json& value);
std::string to_text(const OrderedJson& value);

}  // namespace lexin::json
