#pragma once
// UTF-8 decoding, validation and encoding, shared by the package and its users.
// Well-formed means what Unicode allows: no overlong forms, no surrogates,
// nothing above U+10FFFF.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ordavine {

struct Utf8CodePoint {
  char32_t value;
  std::size_t length;  // in bytes
};

// The well-formed character that starts at byte `at` (< text.size()), if
// there is one.
std::optional<Utf8CodePoint> utf8_code_point_at(std::string_view text, std::size_t at);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
void append_utf8(std::string& out, char32_t c);

// Bytes as UTF-8, each maximal invalid subpart replaced by U+FFFD.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);
std::string decode_utf8_lossy(std::string_view bytes);

// At most `max_bytes` of `text`, cut back so that it never ends inside a
// character: for previews of texts that must stay UTF-8.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// The first `count` characters of `text` (all of it when it has fewer): a
// character is a byte other than a continuation byte with the continuation
// bytes after it.
std::string_view utf8_first_characters(std::string_view text, std::size_t count);

// The characters of a text, each maximal invalid subpart taken as U+FFFD.
std::u32string code_points(std::string_view text);

}  // namespace ordavine
