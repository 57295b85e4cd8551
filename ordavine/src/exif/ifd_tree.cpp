#include "exif/ifd_tree.hpp"

#include <set>

#include "common/byte_order.hpp"
#include "exif/tag_table.hpp"

namespace ordavine::exif {
namespace {

constexpr int kMaxDepth = 8;
constexpr std::size_t kMaxEntries = 20000;

class TreeReader {
 public:
  TreeReader(std::span<const std::uint8_t> block, bool big_endian, Reach reach)
      : block_(block), big_endian_(big_endian), reach_(reach),
        // Values of a sound block do not overlap, so together they fit in it;
        // more than twice that means entries share bytes on purpose.
        value_budget_(2 * static_cast<std::uint64_t>(block.size()) + 4096) {}

  // Reads the IFD at `offset`; returns its index or -1 when it cannot be read.
  int read(std::uint64_t offset, int depth) {
    if (depth > kMaxDepth || offset + 2 > block_.size() || !seen_.insert(offset).second) return -1;
    const int index = static_cast<int>(tree_.ifds.size());
    tree_.ifds.emplace_back();
    const std::uint16_t count = read_u16(block_, offset, big_endian_);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t start = offset + 2 + 12 * i;
      if (start + 12 > block_.size() || entries_read_ >= kMaxEntries) return index;
      ++entries_read_;
      RawEntry entry = read_entry(start);
      if (!within_budget(entry)) return index;
      if (follows(entry.tag)) entry.child = read(read_u32(entry.field, 0, big_endian_), depth + 1);
      tree_.ifds[index].entries.push_back(entry);
    }
    if (reach_ == Reach::Whole && depth == 0) {
      const std::uint64_t next_at = offset + 2 + 12 * static_cast<std::uint64_t>(count);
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

  bool within_budget(const RawEntry& entry) {
    if (entry.value.size() <= 4) return true;
    if (entry.value.size() > value_budget_) return false;
    value_budget_ -= entry.value.size();
    return true;
  }

  bool follows(std::uint16_t tag) const {
    if (tag == kExifPointer) return true;
    return reach_ == Reach::Whole && (tag == kGpsPointer || tag == kInteropPointer);
  }

  std::span<const std::uint8_t> block_;
  bool big_endian_;
  Reach reach_;
  std::uint64_t value_budget_;
  std::size_t entries_read_ = 0;
  std::set<std::uint64_t> seen_;
  IfdTree tree_;
};

}  // namespace

std::uint32_t unit_size(std::uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

IfdTree read_ifd_tree(std::span<const std::uint8_t> block, std::uint32_t offset, bool big_endian, Reach reach) {
  TreeReader reader(block, big_endian, reach);
  reader.read(offset, 0);
  return reader.take();
}

}  // namespace ordavine::exif
