#include "exif/carry_over.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "common/byte_order.hpp"
#include "exif/kept_reach.hpp"
#include "exif/tag_table.hpp"

namespace ordavine::exif {
namespace {

// The largest EXIF block a JPEG segment holds (65535 bytes less the length
// field and the "Exif" identifier): a maker note's claim that runs past it is
// never read whole from a JPEG.
constexpr std::uint64_t kLargestJpegBlock = 65535 - 2 - 6;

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
      for (std::size_t i = 0; i < old_.ifds.size(); ++i) ifd_at_.emplace(old_.ifds[i].at, static_cast<int>(i));
      copy(tree, 0, Kind::Main);
      for (OutIfd& ifd : tree.ifds) {
        for (IfdEntry& entry : ifd.entries) {
          for (auto& [at, child] : entry.ifd_offsets) child = copied_as_[child];
        }
      }
    }
    if (walk_.cut_short()) {
      return std::unexpected(MetadataError::InvalidExif("Too many directories or entries to keep them all"));
    }
    // The notes themselves, and what is claimed outside the block's own data;
    // then zeros where a maker note claims what the block lost.
    std::vector<ByteRange> kept = outside(merged(std::move(claims_)), owned_);
    kept.insert(kept.end(), notes_.begin(), notes_.end());
    kept = merged(std::move(kept));
    for (const ByteRange& range : kept) {
      const auto bytes = block_.subspan(range.at, range.size);
      tree.kept.push_back(KeptBytes{static_cast<std::uint32_t>(range.at), {bytes.begin(), bytes.end()}});
    }
    for (const ByteRange& range : outside(merged(std::move(zeros_)), kept)) {
      tree.kept.push_back(KeptBytes{static_cast<std::uint32_t>(range.at), std::vector<std::uint8_t>(range.size, 0)});
    }
    std::ranges::sort(tree.kept, {}, &KeptBytes::at);
    return tree;
  }

 private:
  // Main: IFD0 and the EXIF IFD, whose tags the map names. Other: GPS and
  // Interoperability. Thumbnail: IFD1.
  enum class Kind { Main, Other, Thumbnail };

  int copy(OutTree& tree, int old_index, Kind kind) {
    const int index = static_cast<int>(tree.ifds.size());
    tree.ifds.emplace_back();
    copied_as_[old_index] = index;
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
    if (raw.tag == kMakerNote && kind == Kind::Main && unit_size(raw.type) != 0 &&
        (!raw.value_in_block || raw.value.size() > 4)) {
      return carry_maker_note(raw);
    }
    if (!raw.value_in_block || unit_size(raw.type) == 0) return std::nullopt;
    if (kind == Kind::Thumbnail) {
      if (length_tag_of(raw.tag)) return carry_pointed_data(raw, ifd);
    }
    IfdEntry entry{.tag = raw.tag, .type = raw.type, .count = raw.count, .value = converted(raw)};
    if (raw.type == kIfdType || (raw.tag == kSubIfds && raw.type == kLong)) {
      // Offsets the layout does not rewrite: what they reach stays put. One
      // that names a directory of the block itself (IFD1, say) is rewritten
      // to follow that directory, which is laid out anew.
      claim(sub_ifd_reach(walk_, raw.value, from_));
      for (std::size_t at = 0; at + 4 <= raw.value.size(); at += 4) {
        const auto named = ifd_at_.find(read_u32(raw.value, at, from_));
        if (named != ifd_at_.end()) entry.ifd_offsets.emplace_back(at, named->second);
      }
    }
    return entry;
  }

  // The maker note keeps its place, since its own offsets count from the
  // block's start, and so does what they reach. A note cut off by the end of
  // the block (or by the block's own data) keeps what the block holds of it,
  // and its count then says so. What a cut-off note claims past what the
  // block holds of it (its own lost bytes, values and directories its
  // offsets name) is kept zero, so that no value a reader takes from it comes
  // from the bytes the save writes; so is what a note claims past the end of
  // the block when the end cuts through what it reaches. A note of which the
  // block holds nothing beyond its entry's field is dropped, as any value
  // outside the block.
  std::optional<IfdEntry> carry_maker_note(const RawEntry& raw) {
    const std::uint64_t at = read_u32(raw.field, 0, from_);
    const std::uint64_t size = std::uint64_t{unit_size(raw.type)} * raw.count;
    const std::optional<RawEntry> cut = raw.value_in_block ? std::nullopt : note_in_block(raw);
    if (!raw.value_in_block && !cut) return std::nullopt;
    const RawEntry& note = cut ? *cut : raw;
    notes_.push_back({at, note.value.size()});
    const std::vector<ByteRange> reach = maker_note_reach(walk_, at, size, from_);
    for (const ByteRange& range : reach) add_clipped(claims_, range, 0, block_.size());
    if (cut) {
      keep_zero({at, size}, at + note.value.size());
      for (const ByteRange& range : reach) keep_zero(range, at + note.value.size());
    } else if (cut_through(reach, {at, size})) {
      for (const ByteRange& range : reach) keep_zero(range, block_.size());
    }
    return IfdEntry{.tag = raw.tag,
                    .type = note.type,
                    .count = note.count,
                    .value = converted(note),
                    .fixed_at = static_cast<std::uint32_t>(at)};
  }

  // What a maker note claims from `lost_from` on stays zero. A claim that
  // runs past the largest block a JPEG segment holds (a count that is no
  // count) is never read whole, so it needs none.
  void keep_zero(const ByteRange& range, std::uint64_t lost_from) {
    if (range.at + range.size <= kLargestJpegBlock) add_clipped(zeros_, range, lost_from, kLargestJpegBlock);
  }

  // Whether the end of the block cuts through what a note and its reach
  // claim together (allowing for the byte that aligns a value), as when a
  // segment was cut short; a claim wholly past the end is then a part of
  // what was lost, where otherwise it is only an offset that leads nowhere.
  bool cut_through(std::vector<ByteRange> claimed, const ByteRange& note) const {
    claimed.push_back(note);
    return std::ranges::any_of(merged(std::move(claimed)), [&](const ByteRange& range) {
      return range.at <= block_.size() + 1 && range.at + range.size > block_.size() &&
             range.at + range.size <= kLargestJpegBlock;
    });
  }

  // The part of `range` from `from` up to `to`, if any.
  static void add_clipped(std::vector<ByteRange>& ranges, const ByteRange& range, std::uint64_t from,
                          std::uint64_t to) {
    const std::uint64_t start = std::max(range.at, from), end = std::min(range.at + range.size, to);
    if (start < end) ranges.push_back({start, end - start});
  }

  void claim(const std::vector<ByteRange>& ranges) {
    for (const ByteRange& range : ranges) add_clipped(claims_, range, 0, block_.size());
  }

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
  std::vector<ByteRange> owned_;         // merged
  std::vector<ByteRange> claims_;        // what notes and sub-directory offsets reach
  std::vector<ByteRange> notes_;         // the maker notes' own bytes, kept whatever else claims them
  std::vector<ByteRange> zeros_;         // what notes claim past what the block holds of them
  std::map<std::uint64_t, int> ifd_at_;  // the old IFDs by where they start
  std::map<int, int> copied_as_;         // the new index of each old IFD
};

}  // namespace

Result<OutTree> carry_over(BlockWalk& walk, const IfdTree& old, bool old_big_endian, bool big_endian,
                           const std::set<std::uint16_t>& replaced) {
  return Carrier(walk, old, old_big_endian, big_endian, replaced).carry();
}

}  // namespace ordavine::exif
