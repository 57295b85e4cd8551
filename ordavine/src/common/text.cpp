/*
 * Trims white space, maps letter case and splits keyword lists in UTF-8 text, working on whole
 * characters rather than bytes. Trimming and case mapping both decode through utf8_code_point_at;
 * at the end of a text, trimming first steps back to where the last character starts. Splitting
 * trims its pieces the same way, and both case functions share one loop and one locale.
 */
#include "ordavine/text.hpp"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>

#include "ordavine/utf8.hpp"

namespace ordavine {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// The well-formed character that ends at `end` (exclusive), if there is one.
std::optional<Utf8CodePoint> code_point_before(std::string_view text, std::size_t end) {
  std::size_t start = end;
  // A UTF-8 character has at most four bytes, so the search for a byte that is not a continuation
  // byte (10xxxxxx) goes back no further.
  for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
    start = end - back;
    if ((static_cast<std::uint8_t>(text[start]) & 0xC0) != 0x80) break;
  }
  if (start == end) return std::nullopt;
  const auto character = utf8_code_point_at(text, start);
  // The character has to end exactly at `end`: with the bytes 61 80 the search stops at 61, which
  // decodes to one byte where two were stepped over, so nothing is returned.
  if (!character || character->length != end - start) return std::nullopt;
  return character;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto character = utf8_code_point_at(text, begin);
    if (!character || !is_white_space(character->value)) break;
    begin += character->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const auto character = code_point_before(text, end);
    if (!character || !is_white_space(character->value)) break;
    end -= character->length;
  }
  return text.substr(begin, end - begin);
}

namespace {

// The C library's Unicode case tables, independent of the process locale.
locale_t unicode_locale() {
  // Created on first use and kept from then on. When newlocale fails this is null, and map_case
  // leaves non-ASCII characters as they are.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

enum class Case { lower, upper };

std::string map_case(std::string_view text, Case wanted) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto character = utf8_code_point_at(text, at);
    if (!character) return out;
    char32_t c = character->value;
    if (c < 0x80) {
      if (wanted == Case::lower && c >= 'A' && c <= 'Z') c += 'a' - 'A';
      if (wanted == Case::upper && c >= 'a' && c <= 'z') c -= 'a' - 'A';
    } else if (const locale_t locale = unicode_locale()) {
      const auto wide = static_cast<wint_t>(c);
      c = static_cast<char32_t>(wanted == Case::lower ? towlower_l(wide, locale) : towupper_l(wide, locale));
    }
    append_utf8(out, c);
    at += character->length;
  }
  return out;
}

}  // namespace

std::string lower_case(std::string_view text) { return map_case(text, Case::lower); }

std::string upper_case(std::string_view text) { return map_case(text, Case::upper); }

std::vector<std::string> split_keywords_dropping_empty(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece = trim_white_space(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    // A piece of nothing but white space is empty after trimming, so "a, ,b" gives "a" and "b".
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return pieces;
}

}  // namespace ordavine
