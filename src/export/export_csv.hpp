#pragma once

#include <string>
#include <vector>

#include "json/json_text.hpp"

namespace lexin {

// The CSV text of the page's rows; `rows` is not empty and its first element
// is an object, whose keys make the header. Every element that is an object
// gives one line with one field per header key (empty for a missing key);
// other elements give nothing. A string is written as it is, any other value
// as its compact JSON text. A field (header names included) that holds a
// comma, a double quote, a line feed or a carriage return is enclosed in
// double quotes with inner ones doubled, so no value can split a row or a
// line. UTF-8 without a byte-order mark; every line ends with one line feed.
std::string csv_text(const std::vector<json::Json>& rows);

}  // namespace lexin
