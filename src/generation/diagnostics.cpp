/*
 * Passes diagnostic lines to the log and shortens text without splitting a character.
 */
#include "generation/diagnostics.hpp"

#include "runtime/log_line.hpp"

namespace lexin {

void debug_line(DebugStream stream, std::string_view line) {
    log_line(stream == DebugStream::out ? LogStream::out : LogStream::err, line);
}

std::string utf8_prefix(const std::string& text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // With "a" plus a three-byte character and max_bytes 3, end steps 3, 2, 1.
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace lexin
