#pragma once
// The directories of an EXIF block as they stand, with values left in the
// block. Damaged input only shortens the tree: offsets and sizes are checked
// in 64 bits, an IFD is read at most once (so pointer loops end), nesting and
// the number of entries are bounded.
#include <cstdint>
#include <span>
#include <vector>

namespace ordavine::exif {

struct RawEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::span<const std::uint8_t> field;  // the 4-byte value field
  std::span<const std::uint8_t> value;  // the value bytes: `field` when they fit in it
  bool value_in_block = true;           // false: the value's offset runs past the block
  int child = -1;                       // index of the IFD a pointer entry leads to
};

struct Ifd {
  std::vector<RawEntry> entries;
  int next = -1;  // index of the IFD the next-IFD offset leads to (IFD0 to IFD1 only)
};

enum class Reach {
  ExifOnly,  // IFD0 and the EXIF pointer: what the tag reader visits
  Whole,     // also the GPS and Interoperability pointers and IFD1
};

struct IfdTree {
  std::vector<Ifd> ifds;  // ifds[0] is the first IFD read, when there is one
};

// Size of one value of a TIFF type in bytes, 0 for a type the codec does not know.
std::uint32_t unit_size(std::uint16_t type);

IfdTree read_ifd_tree(std::span<const std::uint8_t> block, std::uint32_t offset, bool big_endian, Reach reach);

}  // namespace ordavine::exif
