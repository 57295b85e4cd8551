#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "json/json_text.hpp"

namespace lexin {

// The text elements of `value` in order when it is an array; other elements
// are skipped, and anything but an array gives the empty list.
std::vector<std::string> text_elements(const json::Json& value);

// The distinct texts of `keywords` (an array), at most `cap` of them, each
// kept where it first occurs so that one answer always yields the same list.
// Texts are equal only byte for byte; non-text elements are dropped.
json::Json dedupe_and_cap(const json::Json& keywords, std::size_t cap);

// The keywords joined with `separator`, as the row's `keywords` column holds them.
std::string join_keywords(const std::vector<std::string>& keywords, std::string_view separator);

}  // namespace lexin
