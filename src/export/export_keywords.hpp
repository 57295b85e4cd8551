#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lexin {

// The stored keyword text as a list: split at every ",", each piece trimmed
// of Unicode White_Space; empty pieces stay, so "" gives one empty keyword
// and "a,,b" three.
std::vector<std::string> split_keywords_keeping_empty(std::string_view joined);

}  // namespace lexin
