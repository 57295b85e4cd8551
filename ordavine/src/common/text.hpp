#pragma once
// Text helpers shared by the containers and codecs.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ordavine/text.hpp"

namespace ordavine {

// Bytes as UTF-8, each maximal invalid subpart replaced by U+FFFD.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);
std::string decode_utf8_lossy(std::string_view bytes);

// The characters of a text, each invalid sequence taken as U+FFFD.
std::u32string code_points(std::string_view text);

// Appends one code point encoded as UTF-8.
void append_utf8(std::string& out, char32_t c);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace ordavine
