#pragma once

#include <string>

namespace lexin {

// The operating system's wording of an error number, as the page shows it:
// "No such file or directory (os error 2)".
std::string os_error_text(int error);

}  // namespace lexin
