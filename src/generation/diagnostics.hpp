#pragma once

#include <string_view>

namespace lexin {

// One diagnostic line of the generation code, written whole.
void debug_line(std::string_view line);

}  // namespace lexin
