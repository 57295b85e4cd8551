#include "generation/diagnostics.hpp"

#include <cstdio>
#include <string>

namespace lexin {

// Both streams go to standard error for now, so that tools whose standard
// output carries replies (command-runner) stay readable.
void debug_line(DebugStream, std::string_view line) {
    std::string whole(line);
    whole += '\n';
    std::fwrite(whole.data(), 1, whole.size(), stderr);
}

std::string utf8_prefix(const std::string& text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace lexin
