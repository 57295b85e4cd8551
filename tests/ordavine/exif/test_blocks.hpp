/*
 * Lays out small blocks from lists of entries, so tests can set each tag, type and count directly.
 * make_block is the short form of make_layout_block, which fixes the directory offsets from entry
 * counts, then writes the directories while collecting long values, and last appends those values
 * and the thumbnail. Entries are written in the order given, with no check that count matches
 * value.
 */
#pragma once
// Hand-made EXIF blocks for the codec tests: IFD0 at offset 8, then the EXIF
// IFD when given (with a pointer entry appended to IFD0), then the values
// that do not fit in their entries.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/byte_order.hpp"

namespace ordavine::test {

struct TestEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::vector<std::uint8_t> value;  // in the block's byte order; 4 bytes or less go inline
};

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline std::vector<std::uint8_t> shorts(bool big_endian, std::initializer_list<std::uint16_t> values) {
  std::vector<std::uint8_t> out;
  for (const auto v : values) append_u16(out, v, big_endian);
  return out;
}

inline std::vector<std::uint8_t> longs(bool big_endian, std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> out;
  for (const auto v : values) append_u32(out, v, big_endian);
  return out;
}

// The directories of a hand-made block; pointer entries for the EXIF and GPS
// IFDs, IFD1's place and the thumbnail's offset and length entries are added.
struct TestLayout {
  std::vector<TestEntry> ifd0 = {}, exif = {}, gps = {}, ifd1 = {};
  std::vector<std::uint8_t> thumbnail = {};
};

inline std::vector<std::uint8_t> make_layout_block(bool big_endian, TestLayout layout) {
  const auto directory_size = [](std::size_t n) { return static_cast<std::uint32_t>(2 + 12 * n + 4); };
  // Comes before the sizes are taken, since these two entries may be what makes IFD1 exist. The
  // offset stays 0 until the thumbnail's place is known.
  if (!layout.thumbnail.empty()) {
    layout.ifd1.push_back({0x0201, 4, 1, longs(big_endian, {0})});
    layout.ifd1.push_back({0x0202, 4, 1, longs(big_endian, {static_cast<std::uint32_t>(layout.thumbnail.size())})});
  }
  // Counts the pointer entries before they are added, because exif_at depends on IFD0's final
  // size. One given entry plus an EXIF IFD makes 2 entries, 30 bytes, so exif_at is 38.
  const std::size_t ifd0_count = layout.ifd0.size() + !layout.exif.empty() + !layout.gps.empty();
  const std::uint32_t exif_at = 8 + directory_size(ifd0_count);
  const std::uint32_t gps_at = exif_at + (layout.exif.empty() ? 0 : directory_size(layout.exif.size()));
  const std::uint32_t ifd1_at = gps_at + (layout.gps.empty() ? 0 : directory_size(layout.gps.size()));
  const std::uint32_t data_at = ifd1_at + (layout.ifd1.empty() ? 0 : directory_size(layout.ifd1.size()));
  if (!layout.exif.empty()) layout.ifd0.push_back({0x8769, 4, 1, longs(big_endian, {exif_at})});
  if (!layout.gps.empty()) layout.ifd0.push_back({0x8825, 4, 1, longs(big_endian, {gps_at})});

  std::vector<std::uint8_t> out = bytes_of(big_endian ? "MM" : "II");
  append_u16(out, 42, big_endian);
  append_u32(out, 8, big_endian);
  std::vector<std::uint8_t> data;
  std::size_t thumbnail_field = 0;
  const auto directory = [&](const std::vector<TestEntry>& entries, std::uint32_t next) {
    append_u16(out, static_cast<std::uint16_t>(entries.size()), big_endian);
    for (const TestEntry& e : entries) {
      append_u16(out, e.tag, big_endian);
      append_u16(out, e.type, big_endian);
      append_u32(out, e.count, big_endian);
      if (e.tag == 0x0201) thumbnail_field = out.size();
      if (e.value.size() > 4) {
        // The size before the insert is where this value starts. Values lie end to end without
        // padding.
        append_u32(out, static_cast<std::uint32_t>(data_at + data.size()), big_endian);
        data.insert(data.end(), e.value.begin(), e.value.end());
      } else {
        std::vector<std::uint8_t> field = e.value;
        // Short values sit at the front of the field in either byte order: a big-endian SHORT 6
        // becomes 0, 6, 0, 0.
        field.resize(4, 0);
        out.insert(out.end(), field.begin(), field.end());
      }
    }
    append_u32(out, next, big_endian);
  };
  // The calls must keep the order in which the offsets were computed. IFD0 alone can link to a
  // next directory; zero ends the chain.
  directory(layout.ifd0, layout.ifd1.empty() ? 0 : ifd1_at);
  if (!layout.exif.empty()) directory(layout.exif, 0);
  if (!layout.gps.empty()) directory(layout.gps, 0);
  if (!layout.ifd1.empty()) directory(layout.ifd1, 0);
  out.insert(out.end(), data.begin(), data.end());
  if (!layout.thumbnail.empty()) {
    // Only now, with the values appended, is out.size() the thumbnail's offset. Overwriting the 4
    // placeholder bytes shifts nothing.
    std::vector<std::uint8_t> offset;
    append_u32(offset, static_cast<std::uint32_t>(out.size()), big_endian);
    std::copy(offset.begin(), offset.end(), out.begin() + static_cast<std::ptrdiff_t>(thumbnail_field));
    out.insert(out.end(), layout.thumbnail.begin(), layout.thumbnail.end());
  }
  return out;
}

inline std::vector<std::uint8_t> make_block(bool big_endian, std::vector<TestEntry> ifd0,
                                            std::vector<TestEntry> exif_ifd = {}) {
  return make_layout_block(big_endian, {.ifd0 = std::move(ifd0), .exif = std::move(exif_ifd)});
}

}  // namespace ordavine::test
