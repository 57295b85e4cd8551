#include "runtime/os_error.hpp"

#include <cstring>

namespace lexin {

std::string os_error_text(int error) {
    char buffer[256];
    // GNU strerror_r: gives either `buffer` or a static text.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(error) + ")";
}

}  // namespace lexin
