#include "exif/out_tree.hpp"

#include <algorithm>
#include <span>

#include "common/byte_order.hpp"
#include "exif/tag_table.hpp"

namespace ordavine::exif {
namespace {

int exif_ifd_of(OutTree& tree) {
  for (const IfdEntry& entry : tree.ifds[0].entries) {
    if (entry.tag == kExifPointer && entry.child >= 0) return entry.child;
  }
  tree.ifds.emplace_back();
  const int index = static_cast<int>(tree.ifds.size()) - 1;
  tree.ifds[0].entries.push_back(IfdEntry{.tag = kExifPointer, .type = kLong, .count = 1, .child = index});
  return index;
}

// Lays out the block: the header, then each piece (a directory, a value) at
// the next even offset that keeps clear of the reserved ranges (kept bytes
// and fixed values). Pieces are placed in increasing order, so one pass over
// the sorted ranges serves them all.
class Layout {
 public:
  struct Range {
    std::uint64_t from, to;
  };

  // Reserves the kept ranges (sorted, none touching another) and the fixed
  // ones. Returns false when a fixed range overlaps the header, another fixed
  // one or kept bytes it does not lie within (kept bytes already hold it).
  bool reserve(const std::vector<Range>& kept, const std::vector<Range>& fixed) {
    reserved_ = kept;
    for (const Range& range : fixed) {
      if (range.from < kHeaderSize) return false;
      const auto after = std::ranges::upper_bound(kept, range.from, {}, &Range::from);
      if (after != kept.begin() && range.to <= std::prev(after)->to) continue;
      reserved_.push_back(range);
    }
    std::ranges::sort(reserved_, {}, &Range::from);
    for (std::size_t i = 0; i < reserved_.size(); ++i) {
      if (reserved_[i].from < kHeaderSize || (i > 0 && reserved_[i].from < reserved_[i - 1].to)) return false;
      end_ = std::max(end_, reserved_[i].to);
    }
    return true;
  }

  std::uint64_t place(std::uint64_t size) {
    std::uint64_t at = align(cursor_);
    while (next_ < reserved_.size() && reserved_[next_].to <= at) ++next_;
    for (std::size_t i = next_; i < reserved_.size() && reserved_[i].from < at + size; ++i) {
      at = std::max(at, align(reserved_[i].to));
    }
    cursor_ = at + size;
    end_ = std::max(end_, cursor_);
    return at;
  }

  std::uint64_t end() const { return end_; }

  static constexpr std::uint64_t kHeaderSize = 8;

 private:
  static std::uint64_t align(std::uint64_t at) { return at + (at & 1); }

  std::vector<Range> reserved_;  // sorted by `from`, none overlapping another
  std::size_t next_ = 0;         // the first that may lie at or after the cursor
  std::uint64_t cursor_ = kHeaderSize;
  std::uint64_t end_ = kHeaderSize;
};

// The bytes a value takes outside its entry, if any.
const std::vector<std::uint8_t>* outside_value(const IfdEntry& entry) {
  if (entry.child >= 0) return nullptr;
  if (!entry.pointed_data.empty()) return &entry.pointed_data;
  if (entry.fixed_at) return &entry.value;
  return entry.value.size() > 4 ? &entry.value : nullptr;
}

void put(std::vector<std::uint8_t>& out, std::uint64_t at, std::span<const std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

void layout_order(const OutTree& tree, int index, std::vector<int>& order) {
  order.push_back(index);
  for (const IfdEntry& entry : tree.ifds[index].entries) {
    if (entry.child >= 0) layout_order(tree, entry.child, order);
  }
  if (tree.ifds[index].next >= 0) layout_order(tree, tree.ifds[index].next, order);
}

}  // namespace

void place(OutTree& tree, IfdEntry entry) {
  const int index = belongs_to_exif_ifd(entry.tag) ? exif_ifd_of(tree) : 0;
  tree.ifds[index].entries.push_back(std::move(entry));
}

Result<std::vector<std::uint8_t>> serialize(OutTree tree, bool big_endian) {
  for (OutIfd& ifd : tree.ifds) {
    std::stable_sort(ifd.entries.begin(), ifd.entries.end(),
                     [](const IfdEntry& a, const IfdEntry& b) { return a.tag < b.tag; });
  }
  std::vector<int> order;
  layout_order(tree, 0, order);

  Layout layout;
  std::vector<Layout::Range> kept, fixed;
  for (const KeptBytes& bytes : tree.kept) kept.push_back({bytes.at, bytes.at + std::uint64_t{bytes.bytes.size()}});
  for (const int index : order) {
    for (const IfdEntry& entry : tree.ifds[index].entries) {
      const auto* value = outside_value(entry);
      if (value && entry.fixed_at) fixed.push_back({*entry.fixed_at, *entry.fixed_at + std::uint64_t{value->size()}});
    }
  }
  if (!layout.reserve(kept, fixed))
    return std::unexpected(MetadataError::InvalidExif("Maker note cannot keep its place"));
  std::vector<std::uint64_t> directory_at(tree.ifds.size(), 0);
  for (const int index : order) directory_at[index] = layout.place(2 + 12 * std::uint64_t{tree.ifds[index].entries.size()} + 4);
  for (OutIfd& ifd : tree.ifds) {
    for (IfdEntry& entry : ifd.entries) {
      for (const auto& [at, child] : entry.ifd_offsets) {
        std::vector<std::uint8_t> offset;
        append_u32(offset, static_cast<std::uint32_t>(directory_at[child]), big_endian);
        std::copy(offset.begin(), offset.end(), entry.value.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
  }
  // Where each value outside its entry lands, in the order the entries are written.
  std::vector<std::vector<std::uint64_t>> value_at(tree.ifds.size());
  for (const int index : order) {
    for (const IfdEntry& entry : tree.ifds[index].entries) {
      const auto* value = outside_value(entry);
      value_at[index].push_back(!value ? 0 : entry.fixed_at ? *entry.fixed_at : layout.place(value->size()));
    }
  }
  if (layout.end() > 0xFFFFFFFFu) return std::unexpected(MetadataError::InvalidExif("Data too large"));

  std::vector<std::uint8_t> out(layout.end(), 0);
  const auto order_mark = static_cast<std::uint8_t>(big_endian ? 'M' : 'I');
  std::vector<std::uint8_t> header{order_mark, order_mark};
  append_u16(header, 42, big_endian);
  append_u32(header, static_cast<std::uint32_t>(directory_at[0]), big_endian);
  put(out, 0, header);
  for (const KeptBytes& kept : tree.kept) put(out, kept.at, kept.bytes);
  for (const int index : order) {
    const OutIfd& ifd = tree.ifds[index];
    std::vector<std::uint8_t> directory;
    append_u16(directory, static_cast<std::uint16_t>(ifd.entries.size()), big_endian);
    for (std::size_t i = 0; i < ifd.entries.size(); ++i) {
      const IfdEntry& entry = ifd.entries[i];
      append_u16(directory, entry.tag, big_endian);
      append_u16(directory, entry.type, big_endian);
      append_u32(directory, entry.count, big_endian);
      if (entry.child >= 0) {
        append_u32(directory, static_cast<std::uint32_t>(directory_at[entry.child]), big_endian);
      } else if (const auto* value = outside_value(entry)) {
        append_u32(directory, static_cast<std::uint32_t>(value_at[index][i]), big_endian);
        put(out, value_at[index][i], *value);
      } else {
        // A value of up to 4 bytes stands left-justified in the entry.
        std::uint8_t field[4] = {0, 0, 0, 0};
        std::copy(entry.value.begin(), entry.value.end(), field);
        directory.insert(directory.end(), field, field + 4);
      }
    }
    append_u32(directory, ifd.next >= 0 ? static_cast<std::uint32_t>(directory_at[ifd.next]) : 0, big_endian);
    put(out, directory_at[index], directory);
  }
  return out;
}

}  // namespace ordavine::exif
