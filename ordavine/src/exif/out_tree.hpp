#pragma once
// An EXIF block being written: its directories with entries ready to encode,
// laid out as header, directories, then the value area.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ordavine/errors.hpp"

namespace ordavine::exif {

constexpr std::uint16_t kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7, kSignedRational = 10;

// One directory entry before encoding. A pointer entry (child set) gets the
// offset of that IFD as its value; an entry with pointed data (a thumbnail)
// gets the offset at which that data lands.
struct IfdEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::vector<std::uint8_t> value = {};
  int child = -1;
  std::vector<std::uint8_t> pointed_data = {};
  // Where a value longer than 4 bytes must stay: a maker note's own offsets
  // count from the block's start, so its bytes keep their old place.
  std::optional<std::uint32_t> fixed_at = {};
  // 4-byte offsets in the value (at these byte positions) that name IFDs of
  // the tree (these indexes), as a SubIFDs entry may name IFD1: they get the
  // offsets at which those IFDs land.
  std::vector<std::pair<std::size_t, int>> ifd_offsets = {};
};

struct OutIfd {
  std::vector<IfdEntry> entries;
  int next = -1;
};

// Bytes of the old block written again at their old offset, or zeros kept
// where a cut-off maker note claims bytes it lost.
struct KeptBytes {
  std::uint32_t at = 0;
  std::vector<std::uint8_t> bytes;
};

// ifds[0] is IFD0.
struct OutTree {
  std::vector<OutIfd> ifds{1};
  std::vector<KeptBytes> kept = {};  // sorted, none overlapping another
};

// Adds an entry to IFD0 or, for a tag of the EXIF range, to the EXIF IFD,
// which is made (with its pointer in IFD0) when missing.
void place(OutTree& tree, IfdEntry entry);

// The finished block in the given byte order; every directory's entries
// sorted by tag. Directories and values start at even offsets, in the order
// they are written, around the kept bytes and the fixed values; a fixed value
// that overlaps the header or another fixed value (other than by lying within
// kept bytes) is InvalidExif.
Result<std::vector<std::uint8_t>> serialize(OutTree tree, bool big_endian);

}  // namespace ordavine::exif
