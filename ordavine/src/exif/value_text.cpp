/*
 * Turns the raw bytes of one directory entry into display text, chosen by its numeric TIFF type.
 * value_text first drops types it doesn't handle, then answers with an empty string when the value
 * lies outside the block, and so reads bytes only after both checks. Text is decoded, numbers are
 * printed in the block's byte order, and longer binary values shrink to a count such as "12
 * bytes". User comments are the exception, as their first eight bytes name the encoding of the
 * rest.
 */
#include "exif/value_text.hpp"

#include <cstdio>
#include <string_view>

#include "common/byte_order.hpp"
#include "exif/tag_table.hpp"
#include "ordavine/utf8.hpp"

namespace ordavine::exif {
namespace {

// Only NULs at the end go; one in the middle stays part of the text.
std::string strip_trailing_nuls(std::string text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::string ascii_text(std::span<const std::uint8_t> bytes) { return strip_trailing_nuls(decode_utf8_lossy(bytes)); }

std::string count_of(std::uint32_t count, const char* unit) { return std::to_string(count) + unit; }

std::string short_text(const RawEntry& entry, bool big_endian) {
  if (entry.count == 0) return "0 values";
  std::string text;
  for (std::size_t i = 0; i < entry.count; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(read_u16(entry.value, 2 * i, big_endian));
  }
  return text;
}

// Only the first pair is shown, whatever the count. The fraction is not reduced, so 10 and 600
// give "10/600"; a zero denominator leaves the numerator alone.
std::string rational_text(const RawEntry& entry, bool big_endian) {
  if (entry.count == 0) return "";
  const std::uint32_t numerator = read_u32(entry.value, 0, big_endian);
  const std::uint32_t denominator = read_u32(entry.value, 4, big_endian);
  if (denominator == 0) return std::to_string(numerator);
  return std::to_string(numerator) + "/" + std::to_string(denominator);
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    // Two hexadecimal digits and the closing NUL that snprintf writes.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(byte));
    text += digits;
  }
  return text;
}

// UTF-16 code units, always big-endian here; an unpaired surrogate is U+FFFD.
std::string utf16be_text(std::span<const std::uint8_t> bytes) {
  std::string text;
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = read_u16(bytes, 2 * i, true);
    // A high surrogate counts as a pair only if another whole unit follows, which also keeps the
    // read of the low one in bounds.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t low = read_u16(bytes, 2 * i + 2, true);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra increment below
        // skips the low half, which would otherwise come out as U+FFFD.
        append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(text, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  return strip_trailing_nuls(std::move(text));
}

std::string user_comment_text(const RawEntry& entry) {
  const std::string_view prefix(reinterpret_cast<const char*>(entry.value.data()), entry.value.size());
  if (entry.count >= 8 && prefix.starts_with("ASCII")) {
    if (entry.count == 8) return "8 bytes";
    return ascii_text(entry.value.subspan(8));
  }
  // An even count of at least 9 means 10 or more: the eight-byte prefix and at least one whole
  // UTF-16 unit.
  if (entry.count >= 9 && entry.count % 2 == 0 && prefix.starts_with("UNICODE")) {
    return utf16be_text(entry.value.subspan(8));
  }
  return count_of(entry.count, " bytes");
}

std::string bytes_text(const RawEntry& entry) {
  // The size test comes before the tag test, so a user comment of up to four bytes is shown as hex
  // too. The bytes 01 02 03 00 give "01020300".
  if (entry.count <= 4) return hex_text(entry.value.first(entry.count));
  if (entry.tag == kUserComment) return user_comment_text(entry);
  return count_of(entry.count, " bytes");
}

}  // namespace

std::optional<std::string> value_text(const RawEntry& entry, bool big_endian) {
  switch (entry.type) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 9: case 10: break;
    default: return std::nullopt;
  }
  if (!entry.value_in_block) return std::string();
  switch (entry.type) {
    case 2: return ascii_text(entry.value);
    case 3: return short_text(entry, big_endian);
    case 4: return entry.count == 1 ? std::to_string(read_u32(entry.value, 0, big_endian)) : count_of(entry.count, " values");
    case 5: return rational_text(entry, big_endian);
    case 1: case 7: return bytes_text(entry);
    // Types 5 and below have their cases above, so this serves the signed 9 and 10: they are
    // entered with empty text, not skipped.
    default: return std::string();
  }
}

}  // namespace ordavine::exif
