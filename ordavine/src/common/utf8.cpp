/*
 * Decodes, checks, encodes and cuts UTF-8. Decoding and checking rest on subpart_at, which takes
 * the longest acceptable run of bytes at a position and says whether it is a whole character;
 * callers then move on by its length, which is at least one, so their loops always end. The two
 * cutting functions do not validate: they only tell continuation bytes from the rest.
 */
#include "ordavine/utf8.hpp"

namespace ordavine {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Second-byte bounds of a sequence by its lead byte (Unicode table 3-7):
// they exclude overlong forms, surrogates and code points above U+10FFFF.
struct LeadRule {
  std::size_t length;
  std::uint8_t low, high;
};

// A length of 0 marks a byte that cannot start a character: 80 to C1 and F5 to FF. The bounds
// narrow only the second byte; ED, for instance, stops at 9F because ED A0 would begin a
// surrogate.
LeadRule lead_rule(std::uint8_t lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// The bytes from `at` that belong to one sequence: a whole well-formed
// character, or else its maximal subpart (the longest prefix of a
// well-formed sequence, at least one byte), which counts as one U+FFFD.
struct Subpart {
  std::size_t length;
  bool whole;
};

// `at` must be inside the bytes, since the lead byte is read unchecked. For E2 82 41 the lead asks
// for three bytes, 82 fits and 41 does not, so the result is length 2 and not whole; the 41 is
// left to start the next step. Input that ends early gives the same kind of result.
Subpart subpart_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  const LeadRule rule = lead_rule(bytes[at]);
  if (rule.length == 0) return {1, false};
  std::size_t taken = 1;
  while (taken < rule.length && at + taken < bytes.size()) {
    const std::uint8_t next = bytes[at + taken];
    const bool fits = taken == 1 ? next >= rule.low && next <= rule.high : next >= 0x80 && next <= 0xBF;
    if (!fits) break;
    ++taken;
  }
  return {taken, taken == rule.length};
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Call this only for a subpart found whole, as no byte is checked here. E2 82 AC gives 2 << 12, 2
// << 6 and 2C, together U+20AC.
char32_t value_of(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(bytes[at + i]); };
  switch (length) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

}  // namespace

std::optional<Utf8CodePoint> utf8_code_point_at(std::string_view text, std::size_t at) {
  const auto bytes = as_bytes(text);
  const Subpart subpart = subpart_at(bytes, at);
  if (!subpart.whole) return std::nullopt;
  return Utf8CodePoint{value_of(bytes, at, subpart.length), subpart.length};
}

bool is_valid_utf8(std::string_view text) {
  const auto bytes = as_bytes(text);
  for (std::size_t at = 0; at < bytes.size();) {
    const Subpart subpart = subpart_at(bytes, at);
    if (!subpart.whole) return false;
    at += subpart.length;
  }
  return true;
}

// The inverse of value_of. The value is not checked, so callers pass a Unicode scalar value.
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

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Subpart subpart = subpart_at(bytes, at);
    if (subpart.whole) {
      out.append(reinterpret_cast<const char*>(bytes.data() + at), subpart.length);
    } else {
      // One replacement takes three bytes, so the output can outgrow the space reserved for it.
      out.append(replacement);
    }
    at += subpart.length;
  }
  return out;
}

std::string decode_utf8_lossy(std::string_view bytes) { return decode_utf8_lossy(as_bytes(bytes)); }

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte left out. If it is a continuation byte, the cut falls inside a
  // character, and `end` moves back to that character's lead byte: "a" followed by C3 A9, cut at 2
  // bytes, leaves just "a".
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string_view utf8_first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
    // Takes one byte whatever it is, then the continuation bytes behind it, which together count
    // as one character.
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

std::u32string code_points(std::string_view text) {
  const auto bytes = as_bytes(text);
  std::u32string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const Subpart subpart = subpart_at(bytes, at);
    // Steps exactly as decode_utf8_lossy does, so both give the same number of U+FFFD for the same
    // bytes.
    out.push_back(subpart.whole ? value_of(bytes, at, subpart.length) : U'\xFFFD');
    at += subpart.length;
  }
  return out;
}

}  // namespace ordavine
