/*
 * Tests code points against the characters XML 1.0 allows and strips the others from UTF-8 text.
 */
#include "ordavine/utf8.hpp"
#include "ordavine/xmp.hpp"

namespace ordavine {

bool is_xml_character(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

std::string xml_characters_only(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto character = utf8_code_point_at(text, at);
    const std::size_t length = character ? character->length : 1;
    // Bytes that do not decode are kept, one at a time; only decoded characters are judged.
    if (!character || is_xml_character(character->value)) out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace ordavine
