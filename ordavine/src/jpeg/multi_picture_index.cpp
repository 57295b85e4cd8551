/*
 * Patches the picture index of an APP2 payload in place, so the payload keeps its size. The update
 * follows the TIFF header to its directory, finds the entry list there, and shifts one field in
 * each 16-byte entry that refers to the moved part. Every bounds check comes before the first
 * write, so an index that fails one keeps all its bytes.
 */
#include "jpeg/multi_picture_index.hpp"

#include <limits>
#include <optional>
#include <string_view>

#include "common/byte_order.hpp"

namespace ordavine {
namespace {

// The explicit length keeps the zero byte, at which a view made from the bare literal would stop.
constexpr std::string_view kIdentifier{"MPF\0", 4};
constexpr std::uint16_t kEntryListTag = 0xB002;
constexpr std::uint16_t kUndefined = 7;
constexpr std::size_t kEntrySize = 16;

void put_u32(std::span<std::uint8_t> data, std::size_t at, std::uint32_t value, bool big_endian) {
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t shift = big_endian ? 8 * (3 - i) : 8 * i;
    data[at + i] = static_cast<std::uint8_t>(value >> shift);
  }
}

// The value moved by `by`, if it still fits an offset.
std::optional<std::uint32_t> moved_by(std::uint32_t value, std::int64_t by) {
  // The sum is made in 64 signed bits, so a result below zero or past 32 bits is seen instead of
  // wrapping.
  const std::int64_t moved = static_cast<std::int64_t>(value) + by;
  if (moved < 0 || moved > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(moved);
}

}  // namespace

bool is_multi_picture_app2(std::span<const std::uint8_t> payload) {
  return payload.size() >= kIdentifier.size() &&
         std::string_view(reinterpret_cast<const char*>(payload.data()), kIdentifier.size()) == kIdentifier;
}

void update_multi_picture_index(std::span<std::uint8_t> payload, const MovedIndex& moved) {
  if (!is_multi_picture_app2(payload)) return;
  const std::span<std::uint8_t> tiff = payload.subspan(kIdentifier.size());
  if (tiff.size() < 8 || (tiff[0] != tiff[1]) || (tiff[0] != 'M' && tiff[0] != 'I')) return;
  const bool big_endian = tiff[0] == 'M';
  // Held in 64 bits so that the bounds sums below cannot wrap for an offset near 4 GiB.
  const std::uint64_t directory = read_u32(tiff, 4, big_endian);
  if (directory + 2 > tiff.size()) return;
  const std::uint16_t count = read_u16(tiff, directory, big_endian);
  if (directory + 2 + 12 * std::uint64_t{count} > tiff.size()) return;
  for (std::uint64_t entry = directory + 2; entry < directory + 2 + 12 * std::uint64_t{count}; entry += 12) {
    if (read_u16(tiff, entry, big_endian) != kEntryListTag || read_u16(tiff, entry + 2, big_endian) != kUndefined) continue;
    const std::uint64_t size = read_u32(tiff, entry + 4, big_endian);
    const std::uint64_t list = read_u32(tiff, entry + 8, big_endian);
    // A value longer than four bytes lies outside its directory entry, so the entry's last field
    // is the list's offset from the TIFF header.
    if (size < kEntrySize || size % kEntrySize != 0 || list + size > tiff.size()) return;
    // What lay at old_rest and beyond now lies at new_rest and beyond.
    const auto rest_shift = static_cast<std::int64_t>(moved.new_rest) - static_cast<std::int64_t>(moved.old_rest);
    // Offsets count from the header, which moves too. With the header going from 1000 to 1200 and
    // the rest from 5000 to 5300, offset 9000 becomes 9100, while the first picture's length grows
    // by 300.
    const auto header_shift = static_cast<std::int64_t>(moved.new_header) - static_cast<std::int64_t>(moved.old_header);
    for (std::uint64_t at = list; at < list + size; at += kEntrySize) {
      const std::uint32_t length = read_u32(tiff, at + 4, big_endian), offset = read_u32(tiff, at + 8, big_endian);
      std::optional<std::uint32_t> updated;
      std::size_t field = at + 8;
      if (offset == 0) {
        // The first picture, from the start of the file.
        if (length >= moved.old_rest) updated = moved_by(length, rest_shift);
        field = at + 4;
      } else if (moved.old_header + offset >= moved.old_rest) {
        updated = moved_by(offset, rest_shift - header_shift);
      }
      // A moved value that does not fit 32 bits leaves the old one standing.
      if (updated) put_u32(tiff, field, *updated, big_endian);
    }
    return;
  }
}

}  // namespace ordavine
