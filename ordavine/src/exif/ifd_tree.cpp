/*
 * Turns the offsets of an EXIF block into a flat list of directories that refer to each other by
 * index. Values stay as spans into the block, so the block must outlive the tree. TreeReader
 * descends depth first and asks a BlockWalk before going on: enter for a directory, step for an
 * entry, take_value for a value too large for its field. A refusal leaves the directory out or
 * ends it with the entries read so far. The walk holds the visited offsets and both budgets, so
 * trees read on one walk share them.
 */
#include "exif/ifd_tree.hpp"

#include <algorithm>

#include "common/byte_order.hpp"
#include "exif/tag_table.hpp"

namespace ordavine::exif {
namespace {

constexpr int kMaxDepth = 8;
// Every 12-byte entry and every 4-byte offset of a sound block is one step;
// half a step per byte leaves room for both. The cap keeps a huge PNG eXIf
// chunk, which has no 64 KiB limit, to a fraction of a second.
constexpr std::uint64_t kMaxSteps = std::uint64_t{1} << 18;

class TreeReader {
 public:
  TreeReader(BlockWalk& walk, bool big_endian, Reach reach)
      : walk_(walk), block_(walk.block()), big_endian_(big_endian), reach_(reach) {}

  // Reads the IFD at `offset`; returns its index or -1 when it cannot be read.
  int read(std::uint64_t offset, int depth) {
    if (depth > kMaxDepth) {
      walk_.cut();
      return -1;
    }
    if (!walk_.enter(offset)) return -1;
    const int index = static_cast<int>(tree_.ifds.size());
    // The directory is reached by index from here on, since the recursive reads below append to
    // the same vector and may move its elements.
    tree_.ifds.emplace_back().at = offset;
    const std::uint64_t count = walk_.entry_count(offset, big_endian_);
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!walk_.step()) return index;
      // entry_count has cut the count to entries that lie whole in the block, so read_entry needs
      // no bounds check for these 12 bytes.
      RawEntry entry = read_entry(offset + 2 + 12 * i);
      if (entry.value.size() > 4 && !walk_.take_value(entry.value.size())) return index;
      if (follows(entry.tag)) entry.child = read(read_u32(entry.field, 0, big_endian_), depth + 1);
      tree_.ifds[index].entries.push_back(entry);
    }
    if (reach_ == Reach::Whole && depth == 0) {
      const std::uint64_t next_at = offset + 2 + 12 * count;
      if (next_at + 4 <= block_.size()) {
        const std::uint32_t next = read_u32(block_, next_at, big_endian_);
        if (next != 0) tree_.ifds[index].next = read(next, depth + 1);
      }
    }
    return index;
  }

  IfdTree take() { return std::move(tree_); }

 private:
  RawEntry read_entry(std::uint64_t start) const {
    RawEntry entry;
    entry.tag = read_u16(block_, start, big_endian_);
    entry.type = read_u16(block_, start + 2, big_endian_);
    entry.count = read_u32(block_, start + 4, big_endian_);
    entry.field = block_.subspan(start + 8, 4);
    // The widest unit is 8 bytes and the count has 32 bits, so 64 bits hold the product. An
    // unknown type gives size 0 and keeps the raw field as its value.
    const std::uint64_t size = static_cast<std::uint64_t>(unit_size(entry.type)) * entry.count;
    if (size <= 4) {
      entry.value = entry.field;
      return entry;
    }
    const std::uint64_t at = read_u32(entry.field, 0, big_endian_);
    if (at + size > block_.size()) {
      entry.value_in_block = false;
    } else {
      entry.value = block_.subspan(at, size);
    }
    return entry;
  }

  bool follows(std::uint16_t tag) const {
    if (tag == kExifPointer) return true;
    return reach_ == Reach::Whole && (tag == kGpsPointer || tag == kInteropPointer);
  }

  BlockWalk& walk_;
  std::span<const std::uint8_t> block_;
  bool big_endian_;
  Reach reach_;
  IfdTree tree_;
};

}  // namespace

// A block of 1000 bytes gets 500 + 4096 = 4596 steps and 2000 + 4096 = 6096 value bytes.
BlockWalk::BlockWalk(std::span<const std::uint8_t> block)
    : block_(block),
      steps_left_(std::min<std::uint64_t>(block.size() / 2 + 4096, kMaxSteps)),
      value_bytes_left_(2 * static_cast<std::uint64_t>(block.size()) + 4096) {}

bool BlockWalk::enter(std::uint64_t at) {
  // A directory already seen is refused before it costs a step. Neither that nor an offset outside
  // the block marks the walk as cut short.
  if (at + 2 > block_.size() || seen_.contains(at) || !step()) return false;
  seen_.insert(at);
  return true;
}

bool BlockWalk::step() {
  if (steps_left_ == 0) {
    cut_short_ = true;
    return false;
  }
  --steps_left_;
  return true;
}

bool BlockWalk::take_value(std::uint64_t size) {
  if (size > value_bytes_left_) {
    cut_short_ = true;
    return false;
  }
  value_bytes_left_ -= size;
  return true;
}

std::uint64_t BlockWalk::entry_count(std::uint64_t at, bool big_endian) const {
  if (at + 2 > block_.size()) return 0;
  // With a block of 100 bytes and a directory at 8, a stored count of 20 becomes (100 - 8 - 2) /
  // 12 = 7.
  return std::min<std::uint64_t>(read_u16(block_, at, big_endian), (block_.size() - at - 2) / 12);
}

std::uint64_t BlockWalk::offsets_in_block(std::uint64_t at, std::uint64_t count) const {
  if (at >= block_.size()) return 0;
  return std::min<std::uint64_t>(count, (block_.size() - at) / 4);
}

std::uint32_t unit_size(std::uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// A first offset that cannot be entered, such as one this walk has already seen, gives a tree with
// no directories.
IfdTree read_ifd_tree(BlockWalk& walk, std::uint32_t offset, bool big_endian, Reach reach) {
  TreeReader reader(walk, big_endian, reach);
  reader.read(offset, 0);
  return reader.take();
}

IfdTree read_ifd_tree(std::span<const std::uint8_t> block, std::uint32_t offset, bool big_endian, Reach reach) {
  BlockWalk walk(block);
  return read_ifd_tree(walk, offset, big_endian, reach);
}

}  // namespace ordavine::exif
