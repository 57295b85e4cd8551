/*
 * Detects UTF-16 or UTF-32 from a packet's first bytes, then reads the text unit by unit and
 * appends each character as UTF-8. Detection fixes the unit size, byte order and mark length that
 * the reader relies on for the rest of the packet.
 */
#include "xmp/packet_encoding.hpp"

#include <algorithm>
#include <initializer_list>

#include "ordavine/utf8.hpp"

namespace ordavine {
namespace {

struct WideEncoding {
  std::size_t unit = 0;  // 2 or 4 bytes
  bool big_endian = false;
  std::size_t mark = 0;  // bytes of byte-order mark before the text
};

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::optional<WideEncoding> wide_encoding(std::span<const std::uint8_t> packet) {
  // UTF-32LE's mark starts with UTF-16LE's, so it is tried first.
  if (starts_with(packet, {0x00, 0x00, 0xFE, 0xFF})) return WideEncoding{4, true, 4};
  if (starts_with(packet, {0xFF, 0xFE, 0x00, 0x00})) return WideEncoding{4, false, 4};
  if (starts_with(packet, {0xFE, 0xFF})) return WideEncoding{2, true, 2};
  if (starts_with(packet, {0xFF, 0xFE})) return WideEncoding{2, false, 2};
  if (starts_with(packet, {0x00, 0x00, 0x00, '<'})) return WideEncoding{4, true, 0};
  // The four-byte patterns come before the two-byte ones: 3C 00 00 00 also begins with 3C 00 and
  // would otherwise pass for UTF-16LE.
  if (starts_with(packet, {'<', 0x00, 0x00, 0x00})) return WideEncoding{4, false, 0};
  if (starts_with(packet, {0x00, '<'})) return WideEncoding{2, true, 0};
  if (starts_with(packet, {'<', 0x00})) return WideEncoding{2, false, 0};
  return std::nullopt;
}

bool is_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Steps through the text in whole units. peek and next do not check bounds, so done must be false
// before either is called.
class UnitReader {
 public:
  UnitReader(std::span<const std::uint8_t> text, const WideEncoding& encoding) : text_(text), encoding_(encoding) {}

  bool done() const { return at_ + encoding_.unit > text_.size(); }
  char32_t peek() const {
    char32_t value = 0;
    for (std::size_t i = 0; i < encoding_.unit; ++i) {
      // Takes the most significant byte first in either order: little-endian 3C 00 is read as 00,
      // then 3C, giving 0x3C.
      const std::size_t byte = encoding_.big_endian ? i : encoding_.unit - 1 - i;
      value = value << 8 | text_[at_ + byte];
    }
    return value;
  }
  char32_t next() {
    const char32_t value = peek();
    at_ += encoding_.unit;
    return value;
  }
  std::span<const std::uint8_t> rest() const { return text_.subspan(at_); }

 private:
  std::span<const std::uint8_t> text_;
  WideEncoding encoding_;
  std::size_t at_ = 0;
};

// The next character of UTF-16 text: a unit, or a pair of surrogates.
char32_t next_utf16(UnitReader& units) {
  const char32_t unit = units.next();
  if (!is_surrogate(unit)) return unit;
  if (unit >= 0xDC00 || units.done()) return U'\xFFFD';
  // The second unit is only peeked at, so one that is no low surrogate stays to be read as a
  // character of its own.
  const char32_t low = units.peek();
  if (low < 0xDC00 || low > 0xDFFF) return U'\xFFFD';
  units.next();
  // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
  return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace

std::optional<std::string> wide_packet_as_utf8(std::span<const std::uint8_t> packet) {
  const auto encoding = wide_encoding(packet);
  if (!encoding) return std::nullopt;
  UnitReader units(packet.subspan(encoding->mark), *encoding);
  std::string out;
  out.reserve(packet.size());
  while (!units.done()) {
    const char32_t c = encoding->unit == 2 ? next_utf16(units) : units.next();
    append_utf8(out, c > 0x10FFFF || is_surrogate(c) ? U'\xFFFD' : c);
  }
  const auto rest = units.rest();
  // At most three bytes are left here; if one is not zero, the cut-off unit shows as a single
  // U+FFFD.
  if (std::any_of(rest.begin(), rest.end(), [](std::uint8_t byte) { return byte != 0; })) append_utf8(out, U'\xFFFD');
  return out;
}

}  // namespace ordavine
