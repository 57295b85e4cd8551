#pragma once

#include <string>
#include <string_view>

namespace lexin {

// Upper-cases well-formed UTF-8 text code point by code point (ASCII and the
// one-to-one mappings of the C.UTF-8 locale).
std::string to_upper_text(std::string_view text);

// Lower-cases the same way.
std::string to_lower_text(std::string_view text);

}  // namespace lexin
