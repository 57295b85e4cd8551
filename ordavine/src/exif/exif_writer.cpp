#include <algorithm>
#include <charconv>
#include <set>
#include <string>

#include "common/byte_order.hpp"
#include "exif/ifd_tree.hpp"
#include "exif/tag_table.hpp"
#include "ordavine/exif.hpp"

namespace ordavine {
namespace {

using exif::TagForm;

constexpr std::uint16_t kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7;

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
};

struct OutIfd {
  std::vector<IfdEntry> entries;
  int next = -1;
};

// ifds[0] is IFD0.
struct OutTree {
  std::vector<OutIfd> ifds{1};
};

// An optional "+" and one or more ASCII digits, no larger than `max`.
std::optional<std::uint32_t> parse_unsigned(std::string_view text, std::uint32_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

void append_text(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

Result<IfdEntry> encode_from_text(const exif::TagRow& row, std::string_view text, bool big_endian) {
  IfdEntry entry{.tag = row.tag};
  const auto invalid = [&] { return std::unexpected(MetadataError::InvalidExif("Invalid number: " + std::string(text))); };
  switch (row.form) {
    case TagForm::Long: {
      const auto number = parse_unsigned(text, 0xFFFFFFFFu);
      if (!number) return invalid();
      entry.type = kLong;
      append_u32(entry.value, *number, big_endian);
      break;
    }
    case TagForm::Short: {
      const auto number = parse_unsigned(text, 0xFFFFu);
      if (!number) return invalid();
      entry.type = kShort;
      append_u16(entry.value, static_cast<std::uint16_t>(*number), big_endian);
      break;
    }
    case TagForm::Rational: {
      const std::size_t slash = text.find('/');
      const std::string_view rest = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
      const auto numerator = parse_unsigned(text.substr(0, slash), 0xFFFFFFFFu);
      const auto denominator = slash == std::string_view::npos ? std::nullopt
                                                               : parse_unsigned(rest.substr(0, rest.find('/')), 0xFFFFFFFFu);
      entry.type = kRational;
      append_u32(entry.value, numerator.value_or(0), big_endian);
      append_u32(entry.value, denominator.value_or(1), big_endian);
      break;
    }
    case TagForm::Version:
      entry.type = kUndefined;
      append_text(entry.value, text);
      break;
    case TagForm::UserComment:
      entry.type = kUndefined;
      append_text(entry.value, std::string_view("ASCII\0\0\0", 8));
      append_text(entry.value, text);
      entry.value.push_back(0);
      break;
    case TagForm::Ascii:
      entry.type = kAscii;
      append_text(entry.value, text);
      entry.value.push_back(0);
      break;
  }
  entry.count = entry.type == kShort || entry.type == kLong || entry.type == kRational
                    ? 1
                    : static_cast<std::uint32_t>(entry.value.size());
  return entry;
}

int exif_ifd_of(OutTree& tree) {
  for (const IfdEntry& entry : tree.ifds[0].entries) {
    if (entry.tag == exif::kExifPointer && entry.child >= 0) return entry.child;
  }
  tree.ifds.emplace_back();
  const int index = static_cast<int>(tree.ifds.size()) - 1;
  tree.ifds[0].entries.push_back(IfdEntry{.tag = exif::kExifPointer, .type = kLong, .count = 1, .child = index});
  return index;
}

void place(OutTree& tree, IfdEntry entry) {
  const int index = exif::belongs_to_exif_ifd(entry.tag) ? exif_ifd_of(tree) : 0;
  tree.ifds[index].entries.push_back(std::move(entry));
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

// The names of the map that the writer knows, encoded; `keep` says which
// names stay as they are in an old block instead.
template <class Keep>
Result<std::vector<IfdEntry>> encode_entries(const TagMap& tags, bool big_endian, Keep keep) {
  std::vector<IfdEntry> entries;
  for (const auto& [name, text] : tags) {
    const auto row = exif::row_for_name(name);
    if (!row || keep(name, text)) continue;
    auto entry = encode_from_text(*row, text, big_endian);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}


// Carries an old block's directories over into the new byte order. Entries of
// IFD0 and the EXIF IFD whose tag is in `replaced` are left out; so are
// entries whose value lies outside the block, of unknown type, and pointers
// that lead nowhere readable.
class Carrier {
 public:
  Carrier(const exif::IfdTree& old, bool old_big_endian, bool big_endian, const std::set<std::uint16_t>& replaced,
          std::span<const std::uint8_t> block)
      : old_(old), from_(old_big_endian), to_(big_endian), replaced_(replaced), block_(block) {}

  OutTree carry() {
    OutTree tree;
    tree.ifds.clear();
    if (old_.ifds.empty()) {
      tree.ifds.emplace_back();
    } else {
      copy(tree, 0, Kind::Main);
    }
    return tree;
  }

 private:
  // Main: IFD0 and the EXIF IFD, whose tags the map names. Other: GPS and
  // Interoperability. Thumbnail: IFD1.
  enum class Kind { Main, Other, Thumbnail };

  int copy(OutTree& tree, int old_index, Kind kind) {
    const int index = static_cast<int>(tree.ifds.size());
    tree.ifds.emplace_back();
    const exif::Ifd& old = old_.ifds[old_index];
    for (const exif::RawEntry& raw : old.entries) {
      if (auto entry = carry_entry(tree, raw, old, kind)) tree.ifds[index].entries.push_back(std::move(*entry));
    }
    if (old.next >= 0) {
      const int next = copy(tree, old.next, Kind::Thumbnail);
      tree.ifds[index].next = next;
    }
    return index;
  }

  std::optional<IfdEntry> carry_entry(OutTree& tree, const exif::RawEntry& raw, const exif::Ifd& ifd, Kind kind) {
    if (is_pointer(raw.tag)) {
      if (raw.child < 0) return std::nullopt;
      const int child = copy(tree, raw.child, raw.tag == exif::kExifPointer ? Kind::Main : Kind::Other);
      return IfdEntry{.tag = raw.tag, .type = kLong, .count = 1, .child = child};
    }
    if (kind == Kind::Main && replaced_.contains(raw.tag)) return std::nullopt;
    if (!raw.value_in_block || exif::unit_size(raw.type) == 0) return std::nullopt;
    if (kind == Kind::Thumbnail) {
      if (const auto length_tag = length_tag_of(raw.tag)) return carry_pointed_data(raw, ifd, *length_tag);
    }
    return IfdEntry{.tag = raw.tag, .type = raw.type, .count = raw.count, .value = converted(raw)};
  }

  static bool is_pointer(std::uint16_t tag) {
    return tag == exif::kExifPointer || tag == exif::kGpsPointer || tag == exif::kInteropPointer;
  }

  // The thumbnail's offset tags and the tags holding their lengths.
  static std::optional<std::uint16_t> length_tag_of(std::uint16_t offset_tag) {
    if (offset_tag == 0x0201) return 0x0202;
    if (offset_tag == 0x0111) return 0x0117;
    return std::nullopt;
  }

  std::optional<std::uint32_t> single_number(const exif::RawEntry& raw) const {
    if (raw.count != 1) return std::nullopt;
    if (raw.type == kShort) return read_u16(raw.value, 0, from_);
    if (raw.type == kLong) return read_u32(raw.value, 0, from_);
    return std::nullopt;
  }

  std::optional<IfdEntry> carry_pointed_data(const exif::RawEntry& raw, const exif::Ifd& ifd, std::uint16_t length_tag) {
    const auto offset = single_number(raw);
    std::optional<std::uint32_t> length;
    for (const exif::RawEntry& other : ifd.entries) {
      if (other.tag == length_tag) length = single_number(other);
    }
    if (!offset || !length || *length == 0 || static_cast<std::uint64_t>(*offset) + *length > block_.size()) {
      return std::nullopt;
    }
    const auto data = block_.subspan(*offset, *length);
    return IfdEntry{.tag = raw.tag, .type = kLong, .count = 1, .pointed_data = {data.begin(), data.end()}};
  }

  // The value bytes in the new byte order; an inline value keeps all four
  // bytes of its field.
  std::vector<std::uint8_t> converted(const exif::RawEntry& raw) const {
    std::vector<std::uint8_t> bytes(raw.value.begin(), raw.value.end());
    if (from_ == to_) return bytes;
    const std::size_t size = std::min<std::uint64_t>(bytes.size(), std::uint64_t{exif::unit_size(raw.type)} * raw.count);
    const std::size_t unit = raw.type == kRational || raw.type == 10 ? 4 : exif::unit_size(raw.type);
    for (std::size_t at = 0; unit > 1 && at + unit <= size; at += unit) {
      std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + unit));
    }
    return bytes;
  }

  const exif::IfdTree& old_;
  bool from_;
  bool to_;
  const std::set<std::uint16_t>& replaced_;
  std::span<const std::uint8_t> block_;
};

}  // namespace

Result<std::vector<std::uint8_t>> build_exif_ifd(const TagMap& tags, bool big_endian) {
  auto entries = encode_entries(tags, big_endian, [](const std::string&, const std::string&) { return false; });
  if (!entries) return std::unexpected(entries.error());
  OutTree tree;
  for (IfdEntry& entry : *entries) place(tree, std::move(entry));
  return serialize(std::move(tree), big_endian);
}

Result<std::vector<std::uint8_t>> rewrite_exif_block(std::span<const std::uint8_t> old_block, const TagMap& tags,
                                                     bool big_endian) {
  const auto old = parse_tiff_header(old_block);
  if (!old) return std::unexpected(old.error());
  const auto unchanged = [&](const std::string& name, const std::string& text) {
    const auto it = old->tags.find(name);
    return it != old->tags.end() && it->second == text;
  };
  auto entries = encode_entries(tags, big_endian, unchanged);
  if (!entries) return std::unexpected(entries.error());
  std::set<std::uint16_t> replaced;
  for (const IfdEntry& entry : *entries) replaced.insert(entry.tag);

  const exif::IfdTree old_tree =
      exif::read_ifd_tree(old_block, read_u32(old_block, 4, old->big_endian), old->big_endian, exif::Reach::Whole);
  OutTree tree = Carrier(old_tree, old->big_endian, big_endian, replaced, old_block).carry();
  for (IfdEntry& entry : *entries) place(tree, std::move(entry));
  return serialize(std::move(tree), big_endian);
}

}  // namespace ordavine
