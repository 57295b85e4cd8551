#include "exif/kept_reach.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>

#include "common/byte_order.hpp"
#include "exif/ifd_tree.hpp"

namespace ordavine::exif {
namespace {

constexpr int kMaxDepth = 6;
constexpr std::size_t kMaxEntries = 20000;
constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint16_t kIfdType = 13;
constexpr std::uint16_t kDataOffset = 0x0201, kDataLength = 0x0202;

constexpr std::array<std::uint16_t, 1> kNikonSubIfds{0x0011};  // the preview directory
constexpr std::array<std::uint16_t, 9> kOlympusSubIfds{0x2010, 0x2020, 0x2030, 0x2031, 0x2040,
                                                       0x2050, 0x3000, 0x4000, 0x5000};

// Where a known note's first directory lies and what its offsets count from.
struct NoteStart {
  std::uint64_t ifd_at = 0;
  std::uint64_t base = 0;
  bool big_endian = false;
  std::span<const std::uint16_t> sub_ifd_tags = {};
};

class ReachWalker {
 public:
  explicit ReachWalker(std::span<const std::uint8_t> block) : block_(block) {}

  void add(std::uint64_t at, std::uint64_t size) {
    const std::uint64_t from = std::max(at, kHeaderSize);
    const std::uint64_t to = std::min<std::uint64_t>(at + size, block_.size());
    if (from < to) ranges_.push_back({from, to - from});
  }

  void walk(std::uint64_t at, const NoteStart& start, int depth) {
    if (depth > kMaxDepth || at + 2 > block_.size() || !seen_.insert(at).second) return;
    const bool order = start.big_endian;
    const std::uint64_t count = std::min<std::uint64_t>(read_u16(block_, at, order), (block_.size() - at - 2) / 12);
    add(at, 2 + 12 * count + 4);
    std::optional<std::uint64_t> data_at, data_length;
    for (std::uint64_t i = 0; i < count && entries_++ < kMaxEntries; ++i) {
      const std::uint64_t entry = at + 2 + 12 * i;
      const std::uint16_t tag = read_u16(block_, entry, order);
      const std::uint16_t type = read_u16(block_, entry + 2, order);
      const std::uint32_t number = read_u32(block_, entry + 4, order);
      const std::uint64_t size = std::uint64_t{unit_size(type)} * number;
      const std::uint64_t value_at = size > 4 ? start.base + read_u32(block_, entry + 8, order) : entry + 8;
      if (size > 4) add(value_at, size);
      if (type == kIfdType || std::ranges::find(start.sub_ifd_tags, tag) != start.sub_ifd_tags.end()) {
        if (type == 4 || type == kIfdType) {
          for (std::uint64_t k = 0; k < number && value_at + 4 * k + 4 <= block_.size(); ++k) {
            walk(start.base + read_u32(block_, value_at + 4 * k, order), start, depth + 1);
          }
        } else if (size > 4) {
          walk(value_at, start, depth + 1);  // the directory is the value itself
        }
      }
      if (number == 1 && (type == 3 || type == 4) && (tag == kDataOffset || tag == kDataLength)) {
        const std::uint32_t value = type == 3 ? read_u16(block_, entry + 8, order) : read_u32(block_, entry + 8, order);
        (tag == kDataOffset ? data_at : data_length) = tag == kDataOffset ? start.base + value : value;
      }
    }
    if (data_at && data_length) add(*data_at, *data_length);
  }

  std::vector<ByteRange> take() { return merged(std::move(ranges_)); }

 private:
  std::span<const std::uint8_t> block_;
  std::vector<ByteRange> ranges_;
  std::set<std::uint64_t> seen_;
  std::size_t entries_ = 0;
};

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin(), [](char a, std::uint8_t b) {
           return static_cast<std::uint8_t>(a) == b;
         });
}

std::optional<bool> order_mark(std::span<const std::uint8_t> note, std::size_t at) {
  if (starts_with(note.subspan(std::min(at, note.size())), "II")) return false;
  if (starts_with(note.subspan(std::min(at, note.size())), "MM")) return true;
  return std::nullopt;
}

// A directory whose entries all fit the note and have types TIFF defines.
bool looks_like_directory(std::span<const std::uint8_t> note, bool big_endian) {
  if (note.size() < 2) return false;
  const std::uint16_t count = read_u16(note, 0, big_endian);
  if (count == 0 || count > 1000 || 2 + 12 * std::size_t{count} > note.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t type = read_u16(note, 2 + 12 * i + 2, big_endian);
    if (unit_size(type) == 0) return false;
  }
  return true;
}

std::optional<NoteStart> note_start(std::span<const std::uint8_t> note, std::uint64_t note_at, bool block_order) {
  using namespace std::string_view_literals;
  if (starts_with(note, "Nikon\0\x02"sv)) {
    // A TIFF header of its own after ten bytes; offsets count from it.
    const auto order = order_mark(note, 10);
    if (!order || note.size() < 18) return std::nullopt;
    const std::uint64_t base = note_at + 10;
    return NoteStart{base + read_u32(note, 14, *order), base, *order, kNikonSubIfds};
  }
  if (starts_with(note, "Nikon\0\x01"sv)) return NoteStart{note_at + 8, 0, block_order};
  for (const auto& [prefix, header] : {std::pair{"OLYMPUS\0"sv, 8}, std::pair{"OM SYSTEM\0\0\0"sv, 12}}) {
    if (!starts_with(note, prefix)) continue;
    const auto order = order_mark(note, header);
    if (!order) return std::nullopt;
    return NoteStart{note_at + header + 4, note_at, *order, kOlympusSubIfds};
  }
  for (const std::string_view prefix : {"OLYMP\0"sv, "EPSON\0"sv}) {
    if (starts_with(note, prefix)) return NoteStart{note_at + 8, 0, block_order, kOlympusSubIfds};
  }
  for (const std::string_view prefix : {"Panasonic\0\0\0"sv, "SONY DSC \0\0\0"sv, "SONY CAM \0\0\0"sv}) {
    if (starts_with(note, prefix)) return NoteStart{note_at + prefix.size(), 0, block_order};
  }
  if (starts_with(note, "FUJIFILM"sv) && note.size() >= 12) return NoteStart{note_at + read_u32(note, 8, false), note_at, false};
  if (starts_with(note, "Apple iOS\0"sv)) return NoteStart{note_at + 14, note_at, true};
  if (looks_like_directory(note, block_order)) return NoteStart{note_at, 0, block_order};
  return std::nullopt;
}

}  // namespace

std::vector<ByteRange> maker_note_reach(std::span<const std::uint8_t> block, std::uint64_t note_at,
                                        std::uint64_t note_size, bool big_endian,
                                        const std::vector<ByteRange>& owned) {
  ReachWalker walker(block);
  if (note_at >= block.size()) return {};
  const auto start = note_start(block.subspan(note_at, std::min<std::uint64_t>(note_size, block.size() - note_at)),
                                note_at, big_endian);
  if (start) {
    walker.add(note_at, note_size);
    walker.walk(start->ifd_at, *start, 0);
    return walker.take();
  }
  // The region less what is owned, the note itself never counted as owned.
  std::uint64_t at = note_at + note_size;
  for (const ByteRange& taken : merged(owned)) {
    if (taken.at + taken.size <= at) continue;
    walker.add(at, taken.at > at ? taken.at - at : 0);
    at = std::max(at, taken.at + taken.size);
  }
  walker.add(at, block.size() > at ? block.size() - at : 0);
  walker.add(note_at, note_size);
  return walker.take();
}

std::vector<ByteRange> sub_ifd_reach(std::span<const std::uint8_t> block, std::uint64_t ifd_at, bool big_endian) {
  ReachWalker walker(block);
  walker.walk(ifd_at, NoteStart{ifd_at, 0, big_endian}, 0);
  return walker.take();
}

std::vector<ByteRange> merged(std::vector<ByteRange> ranges) {
  std::ranges::sort(ranges, {}, &ByteRange::at);
  std::vector<ByteRange> out;
  for (const ByteRange& range : ranges) {
    if (!out.empty() && range.at <= out.back().at + out.back().size) {
      out.back().size = std::max(out.back().size, range.at + range.size - out.back().at);
    } else {
      out.push_back(range);
    }
  }
  return out;
}

}  // namespace ordavine::exif
