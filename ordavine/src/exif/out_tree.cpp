#include "exif/out_tree.hpp"

#include <algorithm>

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

// Appends the 12-byte entry; a value longer than 4 bytes goes to the value area
// and the entry holds its offset.
void encode_ifd_entry(bool big_endian, std::vector<std::uint8_t>& out, const IfdEntry& entry,
                      std::vector<std::uint8_t>& value_area, std::uint64_t value_area_base) {
  append_u16(out, entry.tag, big_endian);
  append_u16(out, entry.type, big_endian);
  append_u32(out, entry.count, big_endian);
  if (entry.value.size() > 4) {
    append_u32(out, static_cast<std::uint32_t>(value_area_base + value_area.size()), big_endian);
    value_area.insert(value_area.end(), entry.value.begin(), entry.value.end());
    return;
  }
  std::uint8_t field[4] = {0, 0, 0, 0};
  std::copy(entry.value.begin(), entry.value.end(), field);
  out.insert(out.end(), field, field + 4);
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

// Header, every directory (IFD0 first, each sub-IFD after its parent), then
// the value area with the values in the order their entries are written.
Result<std::vector<std::uint8_t>> serialize(OutTree tree, bool big_endian) {
  for (OutIfd& ifd : tree.ifds) {
    std::stable_sort(ifd.entries.begin(), ifd.entries.end(),
                     [](const IfdEntry& a, const IfdEntry& b) { return a.tag < b.tag; });
  }
  std::vector<int> order;
  layout_order(tree, 0, order);
  std::vector<std::uint64_t> directory_at(tree.ifds.size(), 0);
  std::uint64_t at = 8;
  for (const int index : order) {
    directory_at[index] = at;
    at += 2 + 12 * static_cast<std::uint64_t>(tree.ifds[index].entries.size()) + 4;
  }
  const std::uint64_t base = at;

  std::vector<std::uint8_t> out;
  out.insert(out.end(), {static_cast<std::uint8_t>(big_endian ? 'M' : 'I'), static_cast<std::uint8_t>(big_endian ? 'M' : 'I')});
  append_u16(out, 42, big_endian);
  append_u32(out, 8, big_endian);
  std::vector<std::uint8_t> value_area;
  for (const int index : order) {
    const OutIfd& ifd = tree.ifds[index];
    append_u16(out, static_cast<std::uint16_t>(ifd.entries.size()), big_endian);
    for (IfdEntry& entry : tree.ifds[index].entries) {
      if (entry.child >= 0) {
        entry.value.clear();
        append_u32(entry.value, static_cast<std::uint32_t>(directory_at[entry.child]), big_endian);
      } else if (!entry.pointed_data.empty()) {
        entry.value.clear();
        append_u32(entry.value, static_cast<std::uint32_t>(base + value_area.size()), big_endian);
        value_area.insert(value_area.end(), entry.pointed_data.begin(), entry.pointed_data.end());
      }
      encode_ifd_entry(big_endian, out, entry, value_area, base);
    }
    append_u32(out, ifd.next >= 0 ? static_cast<std::uint32_t>(directory_at[ifd.next]) : 0, big_endian);
  }
  if (base + value_area.size() > 0xFFFFFFFFu) return std::unexpected(MetadataError::InvalidExif("Data too large"));
  out.insert(out.end(), value_area.begin(), value_area.end());
  return out;
}

}  // namespace ordavine::exif
