/*
 * Repairs a document in two passes. The first turns the bytes into UTF-8 and removes the
 * characters XML forbids; the second scans the result once and rewrites the references. The scan
 * looks only for ASCII markers and copies other bytes one by one, so multi-byte characters pass
 * through whole.
 */
#include "xmp/lenient_xml.hpp"

#include <array>
#include <charconv>
#include <optional>

#include "ordavine/utf8.hpp"
#include "ordavine/xmp.hpp"
#include "xmp/html_entities.hpp"

namespace ordavine::xml {
namespace {

// Windows-1252 at 0x80 to 0x9F; its five unassigned bytes stay as the Latin-1 controls.
constexpr std::array<char32_t, 32> kWindows1252High{
    0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
    0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};

// Decodes byte by byte where UTF-8 fails, so a text may mix both encodings: a valid sequence is
// copied as it is, while a stray 0x93 becomes U+201C and decoding resumes at the very next byte.
std::string utf8_or_windows_1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    if (const auto character = utf8_code_point_at(bytes, at)) {
      out.append(bytes.substr(at, character->length));
      at += character->length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    append_utf8(out, byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t{byte});
  }
  return out;
}

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// What a reference at the start of `text` (which starts with "&") becomes,
// and how many bytes of `text` it takes.
struct Reference {
  std::string replacement;
  std::size_t length;
};

std::optional<Reference> numeric_reference(std::string_view text) {
  if (!text.starts_with("&#")) return std::nullopt;
  const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
  const char* begin = text.data() + (hex ? 3 : 2);
  const char* end = text.data() + text.size();
  std::uint32_t value = 0;
  // On overflow from_chars still moves past all the digits, so "&#99999999999;" gets beyond the
  // syntax check below and is dropped whole, like "&#x1;". Only a reference without digits or
  // semicolon counts as none.
  const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
  if (stop == begin || stop == end || *stop != ';') return std::nullopt;
  const std::size_t length = static_cast<std::size_t>(stop - text.data()) + 1;
  // A reference to a character XML forbids is as ill-formed as the character.
  const bool allowed = error == std::errc() && is_xml_character(value);
  return Reference{allowed ? std::string(text.substr(0, length)) : std::string(), length};
}

Reference mended_reference(std::string_view text) {
  if (auto numeric = numeric_reference(text)) return std::move(*numeric);
  // Names of up to 32 characters are considered, which bounds the look-ahead after each "&".
  std::size_t end = 1;
  while (end < text.size() && end <= 32 && is_name_character(text[end])) ++end;
  if (end > 1 && end < text.size() && text[end] == ';') {
    const std::string_view name = text.substr(1, end - 1);
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") {
      return {std::string(text.substr(0, end + 1)), end + 1};
    }
    if (const auto character = html_entity(name)) {
      std::string replacement;
      append_utf8(replacement, *character);
      return {std::move(replacement), end + 1};
    }
  }
  // Only the "&" is consumed, so what follows is scanned as ordinary text: "AT&T" becomes
  // "AT&amp;T".
  return {"&amp;", 1};
}

// The markup whose content is not parsed for references: its opening and closing.
constexpr std::pair<std::string_view, std::string_view> kUnparsed[] = {
    {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};

}  // namespace

std::string mended(std::string_view document) {
  const std::string text = xml_characters_only(utf8_or_windows_1252(document));
  const std::string_view view(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < view.size();) {
    const std::string_view rest = view.substr(at);
    if (rest.front() == '&') {
      Reference reference = mended_reference(rest);
      out += reference.replacement;
      at += reference.length;
      continue;
    }
    std::size_t copied = 1;
    for (const auto& [open, close] : kUnparsed) {
      if (!rest.starts_with(open)) continue;
      // The search starts behind the opening, so that the dashes of "<!-->" do not also close it.
      // A section left open is copied to the end, for the parser to report.
      const std::size_t closing = rest.find(close, open.size());
      copied = closing == std::string_view::npos ? rest.size() : closing + close.size();
      break;
    }
    out.append(rest.substr(0, copied));
    at += copied;
  }
  return out;
}

}  // namespace ordavine::xml
