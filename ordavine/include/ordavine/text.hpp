#pragma once
// Unicode white space, case mapping and keyword lists, shared by the package and its users.
#include <string>
#include <string_view>
#include <vector>

namespace ordavine {

// Whether a code point has the Unicode White_Space property: U+0009 to
// U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// Valid UTF-8 text with every character lower-cased, or upper-cased, by its
// one-to-one Unicode mapping (ASCII alone should the C.UTF-8 locale be missing).
std::string lower_case(std::string_view text);
std::string upper_case(std::string_view text);

// Unicode White_Space removed from both ends (the text is UTF-8). Bytes that
// are not valid UTF-8 count as text.
std::string_view trim_white_space(std::string_view text);

// The text split at every ",", each piece trimmed, empty pieces left out.
std::vector<std::string> split_keywords_dropping_empty(std::string_view text);

}  // namespace ordavine
