#include "exif/carry_over.hpp"

#include <algorithm>
#include <optional>

#include "common/byte_order.hpp"
#include "exif/kept_reach.hpp"
#include "exif/tag_table.hpp"

namespace ordavine::exif {
namespace {

class Carrier {
 public:
  Carrier(BlockWalk& walk, const IfdTree& old, bool old_big_endian, bool big_endian,
          const std::set<std::uint16_t>& replaced)
      : walk_(walk), old_(old), from_(old_big_endian), to_(big_endian), replaced_(replaced), block_(walk.block()) {}

  Result<OutTree> carry() {
    OutTree tree;
    tree.ifds.clear();
    if (old_.ifds.empty()) {
      tree.ifds.emplace_back();
    } else {
      owned_ = merged(owned_ranges());
      copy(tree, 0, Kind::Main);
    }
    if (error_) return std::unexpected(*error_);
    if (walk_.cut_short()) {
      return std::unexpected(MetadataError::InvalidExif("Too many directories or entries to keep them all"));
    }
    // The notes themselves, and what is claimed outside the block's own data.
    std::vector<ByteRange> kept = outside(merged(std::move(claims_)), owned_);
    kept.insert(kept.end(), notes_.begin(), notes_.end());
    for (const ByteRange& range : merged(std::move(kept))) {
      const auto bytes = block_.subspan(range.at, range.size);
      tree.kept.push_back(KeptBytes{static_cast<std::uint32_t>(range.at), {bytes.begin(), bytes.end()}});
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
    const Ifd& old = old_.ifds[old_index];
    for (const RawEntry& raw : old.entries) {
      if (auto entry = carry_entry(tree, raw, old, kind)) tree.ifds[index].entries.push_back(std::move(*entry));
    }
    if (old.next >= 0) {
      const int next = copy(tree, old.next, Kind::Thumbnail);
      tree.ifds[index].next = next;
    }
    return index;
  }

  std::optional<IfdEntry> carry_entry(OutTree& tree, const RawEntry& raw, const Ifd& ifd, Kind kind) {
    if (is_pointer(raw.tag)) {
      if (raw.child < 0) return std::nullopt;
      const int child = copy(tree, raw.child, raw.tag == kExifPointer ? Kind::Main : Kind::Other);
      return IfdEntry{.tag = raw.tag, .type = kLong, .count = 1, .child = child};
    }
    if (kind == Kind::Main && replaced_.contains(raw.tag)) return std::nullopt;
    if (raw.tag == kMakerNote && kind == Kind::Main && !raw.value_in_block && unit_size(raw.type) != 0) {
      if (const auto note = note_in_block(raw)) return carry_entry(tree, *note, ifd, kind);
      error_ = MetadataError::InvalidExif("Maker note lies outside the block");
      return std::nullopt;
    }
    if (!raw.value_in_block || unit_size(raw.type) == 0) return std::nullopt;
    if (kind == Kind::Thumbnail) {
      if (length_tag_of(raw.tag)) return carry_pointed_data(raw, ifd);
    }
    IfdEntry entry{.tag = raw.tag, .type = raw.type, .count = raw.count, .value = converted(raw)};
    if (raw.tag == kMakerNote && kind == Kind::Main && raw.value.size() > 4) {
      entry.fixed_at = read_u32(raw.field, 0, from_);
      notes_.push_back({*entry.fixed_at, raw.value.size()});
      claim(maker_note_reach(walk_, *entry.fixed_at, raw.value.size(), from_));
    } else if (raw.type == kIfdType || (raw.tag == kSubIfds && raw.type == kLong)) {
      // Offsets the writer does not know to rewrite: what they reach stays put.
      claim(sub_ifd_reach(walk_, raw.value, from_));
    }
    return entry;
  }

  void claim(const std::vector<ByteRange>& ranges) { claims_.insert(claims_.end(), ranges.begin(), ranges.end()); }

  // A maker note whose count runs past the block, as what it has there: its
  // bytes up to the end of the block or to the block's own data after it,
  // whichever comes first. Nothing when that leaves no more than its field holds.
  std::optional<RawEntry> note_in_block(const RawEntry& raw) const {
    const std::uint64_t at = read_u32(raw.field, 0, from_);
    std::uint64_t end = block_.size();
    const auto next = std::ranges::upper_bound(owned_, at, {}, &ByteRange::at);
    if (next != owned_.end()) end = std::min(end, next->at);
    const std::uint64_t unit = unit_size(raw.type);
    const std::uint64_t count = at < end ? (end - at) / unit : 0;
    if (count * unit <= 4) return std::nullopt;
    RawEntry note = raw;
    note.count = static_cast<std::uint32_t>(count);
    note.value = block_.subspan(at, count * unit);
    note.value_in_block = true;
    return note;
  }

  // The old block's directories, their values other than the maker note,
  // and the thumbnail.
  std::vector<ByteRange> owned_ranges() const {
    std::vector<ByteRange> owned;
    const auto offset_of = [&](std::span<const std::uint8_t> bytes) {
      return static_cast<std::uint64_t>(bytes.data() - block_.data());
    };
    for (const Ifd& ifd : old_.ifds) {
      owned.push_back(
          {ifd.at, std::min<std::uint64_t>(2 + 12 * std::uint64_t{ifd.entries.size()} + 4, block_.size() - ifd.at)});
      for (const RawEntry& raw : ifd.entries) {
        if (raw.tag != kMakerNote && raw.value.size() > 4) owned.push_back({offset_of(raw.value), raw.value.size()});
      }
      if (const auto thumbnail = pointed_range(ifd)) owned.push_back(*thumbnail);
    }
    return owned;
  }

  static constexpr std::uint16_t kIfdType = 13, kSubIfds = 0x014A;

  static bool is_pointer(std::uint16_t tag) {
    return tag == kExifPointer || tag == kGpsPointer || tag == kInteropPointer;
  }

  // The thumbnail's offset tags and the tags holding their lengths.
  static std::optional<std::uint16_t> length_tag_of(std::uint16_t offset_tag) {
    if (offset_tag == 0x0201) return 0x0202;
    if (offset_tag == 0x0111) return 0x0117;
    return std::nullopt;
  }

  std::optional<std::uint32_t> single_number(const RawEntry& raw) const {
    if (raw.count != 1) return std::nullopt;
    if (raw.type == kShort) return read_u16(raw.value, 0, from_);
    if (raw.type == kLong) return read_u32(raw.value, 0, from_);
    return std::nullopt;
  }

  // The bytes an offset tag and its length tag point to, when they lie in the block.
  std::optional<ByteRange> pointed_range(const Ifd& ifd, std::uint16_t offset_tag = 0x0201) const {
    const auto length_tag = length_tag_of(offset_tag);
    std::optional<std::uint32_t> offset, length;
    for (const RawEntry& entry : ifd.entries) {
      if (entry.tag == offset_tag) offset = single_number(entry);
      if (entry.tag == length_tag) length = single_number(entry);
    }
    if (!offset || !length || *length == 0 || static_cast<std::uint64_t>(*offset) + *length > block_.size()) {
      return std::nullopt;
    }
    return ByteRange{*offset, *length};
  }

  std::optional<IfdEntry> carry_pointed_data(const RawEntry& raw, const Ifd& ifd) {
    const auto range = pointed_range(ifd, raw.tag);
    if (!range) return std::nullopt;
    const auto data = block_.subspan(range->at, range->size);
    return IfdEntry{.tag = raw.tag, .type = kLong, .count = 1, .pointed_data = {data.begin(), data.end()}};
  }

  // The value bytes in the new byte order; an inline value keeps all four
  // bytes of its field.
  std::vector<std::uint8_t> converted(const RawEntry& raw) const {
    std::vector<std::uint8_t> bytes(raw.value.begin(), raw.value.end());
    if (from_ == to_) return bytes;
    const std::size_t size = std::min<std::uint64_t>(bytes.size(), std::uint64_t{unit_size(raw.type)} * raw.count);
    const std::size_t unit = raw.type == kRational || raw.type == kSignedRational ? 4 : unit_size(raw.type);
    for (std::size_t at = 0; unit > 1 && at + unit <= size; at += unit) {
      std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + unit));
    }
    return bytes;
  }

  BlockWalk& walk_;
  const IfdTree& old_;
  bool from_;
  bool to_;
  const std::set<std::uint16_t>& replaced_;
  std::span<const std::uint8_t> block_;
  std::vector<ByteRange> owned_;   // merged
  std::vector<ByteRange> claims_;  // what notes and sub-directory offsets reach
  std::vector<ByteRange> notes_;   // the maker notes' own bytes, kept whatever else claims them
  std::optional<MetadataError> error_;
};

}  // namespace

Result<OutTree> carry_over(BlockWalk& walk, const IfdTree& old, bool old_big_endian, bool big_endian,
                           const std::set<std::uint16_t>& replaced) {
  return Carrier(walk, old, old_big_endian, big_endian, replaced).carry();
}

}  // namespace ordavine::exif
