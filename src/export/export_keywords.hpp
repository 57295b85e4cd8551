#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lexin {

// `text` without the Unicode White_Space characters (U+0020, the ASCII
// controls U+0009 to U+000D, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000) at either end. Bytes that are not
// valid UTF-8 count as text.
std::string_view trim_white_space(std::string_view text);

// The stored keyword text as a list: split at every ",", each piece trimmed;
// empty pieces stay, so "" gives one empty keyword and "a,,b" three.
std::vector<std::string> split_keywords(std::string_view joined);

}  // namespace lexin
