#pragma once

#include <string_view>

namespace lexin::local_api {

// Header values compare their names and hosts without regard to ASCII letter
// case; no other character is folded, so nothing outside ASCII can pass for
// a letter of the names compared against.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The value without the blanks (space, tab) around it.
std::string_view trim_blanks(std::string_view value);

}  // namespace lexin::local_api
