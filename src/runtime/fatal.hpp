#pragma once

#include <string_view>

namespace lexin::runtime {

// Writes the message to standard error and ends the whole process at once,
// from any thread. For must-succeed steps only (cells, start-up).
[[noreturn]] void fatal(std::string_view message);

}  // namespace lexin::runtime
