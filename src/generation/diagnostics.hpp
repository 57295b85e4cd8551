#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lexin {

// The stream a diagnostic line belongs on, as each line's rule names it.
enum class DebugStream { out, err };

// One diagnostic line of the generation code, written whole.
void debug_line(DebugStream stream, std::string_view line);

// At most `max_bytes` of `text`, shortened to end on a character boundary.
std::string utf8_prefix(const std::string& text, std::size_t max_bytes);

}  // namespace lexin
