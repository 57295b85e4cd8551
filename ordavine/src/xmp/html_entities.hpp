#pragma once
// The named character references of HTML 4 ("&nbsp;", "&eacute;"), which
// some programs write into XMP packets although XML knows only five.
#include <optional>
#include <string_view>

namespace ordavine {

// The character an HTML entity name stands for ("nbsp" gives U+00A0); case matters.
std::optional<char32_t> html_entity(std::string_view name);

}  // namespace ordavine
