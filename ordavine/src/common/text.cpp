#include "common/text.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace ordavine {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Second-byte bounds of a sequence by its lead byte (Unicode table 3-7):
// they exclude overlong forms, surrogates and code points above U+10FFFF.
struct LeadRule {
  int length;
  std::uint8_t low, high;
};

LeadRule lead_rule(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}


// Byte length of the next UTF-8 character of text at `at`, or 0 when invalid.
std::size_t char_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) return 1;
  const LeadRule rule = lead_rule(lead);
  if (rule.length == 0 || at + rule.length > text.size()) return 0;
  for (int k = 1; k < rule.length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[at + k]);
    const bool fits = k == 1 ? next >= rule.low && next <= rule.high : next >= 0x80 && next <= 0xBF;
    if (!fits) return 0;
  }
  return static_cast<std::size_t>(rule.length);
}

// Code point of the valid character at `at` whose length is `length`.
char32_t code_point(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(text[at + i])); };
  switch (length) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    const LeadRule rule = lead_rule(lead);
    // A maximal subpart is the longest prefix of a valid sequence; it is
    // replaced by one U+FFFD, and reading resumes at the first byte that broke it.
    std::size_t taken = 1;
    while (rule.length > 0 && taken < static_cast<std::size_t>(rule.length) && i + taken < bytes.size()) {
      const std::uint8_t next = bytes[i + taken];
      const bool fits = taken == 1 ? next >= rule.low && next <= rule.high : next >= 0x80 && next <= 0xBF;
      if (!fits) break;
      ++taken;
    }
    if (rule.length > 0 && taken == static_cast<std::size_t>(rule.length)) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), taken);
    } else {
      out.append(replacement);
    }
    i += taken;
  }
  return out;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  return decode_utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

// Start of the character that ends at `end` (exclusive), or `end` when the
// bytes before it are not a valid character.
std::size_t previous_char_start(std::string_view text, std::size_t end) {
  std::size_t start = end;
  for (int back = 1; back <= 4 && back <= static_cast<int>(end); ++back) {
    start = end - back;
    if ((static_cast<std::uint8_t>(text[start]) & 0xC0) != 0x80) break;
  }
  if (start < end && char_length(text, start) == end - start) return start;
  return end;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = char_length(text, begin);
    if (length == 0 || !is_white_space(code_point(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_char_start(text, end);
    if (start == end || !is_white_space(code_point(text, start, end - start))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = char_length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

namespace {

// The C library's Unicode case tables, independent of the process locale.
locale_t unicode_locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

enum class Case { lower, upper };

std::string map_case(std::string_view text, Case wanted) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = char_length(text, at);
    if (length == 0) return out;
    char32_t c = code_point(text, at, length);
    if (c < 0x80) {
      if (wanted == Case::lower && c >= 'A' && c <= 'Z') c += 'a' - 'A';
      if (wanted == Case::upper && c >= 'a' && c <= 'z') c -= 'a' - 'A';
    } else if (const locale_t locale = unicode_locale()) {
      const auto wide = static_cast<wint_t>(c);
      c = static_cast<char32_t>(wanted == Case::lower ? towlower_l(wide, locale) : towupper_l(wide, locale));
    }
    append_utf8(out, c);
    at += length;
  }
  return out;
}

}  // namespace

std::string lower_case(std::string_view text) { return map_case(text, Case::lower); }

std::string upper_case(std::string_view text) { return map_case(text, Case::upper); }

std::u32string code_points(std::string_view text) {
  const std::string valid = decode_utf8_lossy(text);
  std::u32string out;
  for (std::size_t at = 0; at < valid.size();) {
    const std::size_t length = char_length(valid, at);
    out.push_back(code_point(valid, at, length));
    at += length;
  }
  return out;
}

std::vector<std::string> split_keywords_dropping_empty(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece = trim_white_space(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return pieces;
}

}  // namespace ordavine
