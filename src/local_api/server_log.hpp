#pragma once

#include <string_view>

namespace lexin::local_api {

// One diagnostic line, written whole: the server's progress on standard
// output, its failures on standard error.
void log_line(std::string_view text);
void log_error_line(std::string_view text);

}  // namespace lexin::local_api
