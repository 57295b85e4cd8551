#pragma once
// The directories of an EXIF block as they stand, with values left in the
// block. Damaged input only shortens the tree: offsets and sizes are checked
// in 64 bits, a directory is visited at most once (so pointer loops end), and
// nesting and the work done are bounded by one walk over the whole block.
#include <cstdint>
#include <set>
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
  std::uint64_t at = 0;  // where the directory starts in the block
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

// One walk over a block, shared by everything that follows its offsets: the
// directory tree and what a maker note or a sub-directory pointer reaches.
// Each directory is entered once, whoever leads to it; every entry read and
// every offset read inside a value takes a step from one budget that a sound
// block of this size never spends, so a crafted block costs time in
// proportion to its size, not to the product of its counts.
class BlockWalk {
 public:
  explicit BlockWalk(std::span<const std::uint8_t> block);

  std::span<const std::uint8_t> block() const { return block_; }

  // True the first time the directory at `at` is asked for, when its count
  // lies in the block and the budget still has a step for it.
  bool enter(std::uint64_t at);
  // Takes one step; false, and the walk counts as cut short, when none is left.
  bool step();
  // Takes the bytes of a value larger than its field from the budget for
  // values; false, and cut short, when they would exceed it. Values of a sound
  // block do not overlap, so together they fit in it.
  bool take_value(std::uint64_t size);
  // Records that a part of the block was left unvisited (nesting too deep).
  void cut() { cut_short_ = true; }
  // True when the walk left out a part of the block for lack of budget or
  // depth: what it found is then not all there is.
  bool cut_short() const { return cut_short_; }

  // The entries of the directory at `at` that lie in the block.
  std::uint64_t entry_count(std::uint64_t at, bool big_endian) const;
  // The number of 4-byte offsets a value of `count` offsets at `at` really
  // holds: no more than fit between `at` and the end of the block.
  std::uint64_t offsets_in_block(std::uint64_t at, std::uint64_t count) const;

 private:
  std::span<const std::uint8_t> block_;
  std::set<std::uint64_t> seen_;
  std::uint64_t steps_left_;
  std::uint64_t value_bytes_left_;
  bool cut_short_ = false;
};

// Size of one value of a TIFF type in bytes, 0 for a type the codec does not know.
std::uint32_t unit_size(std::uint16_t type);

IfdTree read_ifd_tree(std::span<const std::uint8_t> block, std::uint32_t offset, bool big_endian, Reach reach);
// The same on a walk that goes on afterwards (the save's).
IfdTree read_ifd_tree(BlockWalk& walk, std::uint32_t offset, bool big_endian, Reach reach);

}  // namespace ordavine::exif
