/*
 * Compares and trims header text byte by byte, independent of the locale.
 */
#include "local_api/header_text.hpp"

#include <algorithm>

namespace lexin::local_api {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string_view trim_blanks(std::string_view value) {
    const auto first = value.find_first_not_of(" \t");
    if (first == value.npos) return {};
    // A non-blank exists here, so the backward search succeeds: for " a b\t" it finds 3, first is
    // 1, and the length is 3.
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

}  // namespace lexin::local_api
