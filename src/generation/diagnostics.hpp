#pragma once

#include <cstddef>
#include <string>

namespace lexin {

// At most `max_bytes` of `text`, shortened to end on a character boundary.
std::string utf8_prefix(const std::string& text, std::size_t max_bytes);

}  // namespace lexin
