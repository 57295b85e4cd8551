#pragma once

#include <string>

#include "json/json_text.hpp"

namespace lexin::json {

// How a refusal names the value it found: `string "abc"`, "integer `5`",
// "floating point `1.0`", "null", "boolean `true`", "sequence", "map".
std::string describe_value(const Json& value);

// A double the way refusals print it: shortest round-trip digits, never an
// exponent, always with a decimal point ("1.0", "0.25").
std::string float_digits(double value);

}  // namespace lexin::json
