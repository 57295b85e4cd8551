#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lexin {

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

struct Utf8CodePoint {
    char32_t value;
    std::size_t length;  // in bytes
};

// The well-formed UTF-8 sequence that starts at byte `from` (< text.size()),
// if there is one. Surrogates are not refused: callers only compare code
// points with characters that are none.
std::optional<Utf8CodePoint> utf8_code_point_at(std::string_view text, std::size_t from);

}  // namespace lexin
