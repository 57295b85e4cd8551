/*
 * Collects the byte ranges that offsets inside a maker note or a sub-directory lay claim to. For a
 * maker note, note_start matches the opening bytes to a layout, in_directory_order checks the
 * directory found there and settles its byte order, and ReachWalker follows it; when either of the
 * first two finds nothing, the block from the note's end on is claimed instead. sub_ifd_reach
 * starts the same walker straight at the given offsets. The BlockWalk passed in carries its
 * visited directories and budgets across calls, so a directory entered earlier adds no claims
 * again.
 */
#include "exif/kept_reach.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "common/byte_order.hpp"
#include "exif/ifd_tree.hpp"

namespace ordavine::exif {
namespace {

constexpr int kMaxDepth = 6;
constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint16_t kIfdType = 13;
constexpr std::uint16_t kDataOffset = 0x0201, kDataLength = 0x0202;

constexpr std::array<std::uint16_t, 1> kNikonSubIfds{0x0011};  // the preview directory
constexpr std::array<std::uint16_t, 9> kOlympusSubIfds{0x2010, 0x2020, 0x2030, 0x2031, 0x2040,
                                                       0x2050, 0x3000, 0x4000, 0x5000};

// Where a known note's first directory lies and what its offsets count from.
struct NoteStart {
  std::uint64_t ifd_at = 0;
  // Added to the offsets read from the directories; 0 when they count from the TIFF header.
  std::uint64_t base = 0;
  bool big_endian = false;
  std::span<const std::uint16_t> sub_ifd_tags = {};
};

class ReachWalker {
 public:
  explicit ReachWalker(BlockWalk& walk) : walk_(walk), block_(walk.block()) {}

  // A claim is never believed over the TIFF header.
  void add(std::uint64_t at, std::uint64_t size) {
    // A claim of 10 bytes at 4 becomes 6 bytes at 8; one that is empty or ends within the header
    // is dropped.
    const std::uint64_t from = std::max(at, kHeaderSize);
    if (from < at + size) ranges_.push_back({from, at + size - from});
  }

  void walk(std::uint64_t at, const NoteStart& start, int depth) {
    if (depth > kMaxDepth) {
      walk_.cut();
      return;
    }
    // Tested before enter, which would refuse this offset and leave the claim unmade.
    if (at + 2 > block_.size()) {
      // Past the end of a cut-off block: while its count and next offset
      // read as zero there, a reader finds an empty directory.
      add(at, 2 + 4);
      return;
    }
    if (!walk_.enter(at)) return;
    const bool order = start.big_endian;
    const std::uint64_t count = walk_.entry_count(at, order);
    // All the entries the directory counts, also those past the block's end.
    add(at, 2 + 12 * std::uint64_t{read_u16(block_, at, order)} + 4);
    std::optional<std::uint64_t> data_at, data_length;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!walk_.step()) return;
      const std::uint64_t entry = at + 2 + 12 * i;
      const std::uint16_t tag = read_u16(block_, entry, order);
      const std::uint16_t type = read_u16(block_, entry + 2, order);
      const std::uint32_t number = read_u32(block_, entry + 4, order);
      const std::uint64_t size = std::uint64_t{unit_size(type)} * number;
      // Three values of type 4 take 12 bytes and lie at base plus the offset in the field; a
      // single one takes 4 and lies in the field itself, at entry + 8.
      const std::uint64_t value_at = size > 4 ? start.base + read_u32(block_, entry + 8, order) : entry + 8;
      if (size > 4) add(value_at, size);
      if (type == kIfdType || std::ranges::find(start.sub_ifd_tags, tag) != start.sub_ifd_tags.end()) {
        if (type == 4 || type == kIfdType) {
          const std::uint64_t offsets = walk_.offsets_in_block(value_at, number);
          for (std::uint64_t k = 0; k < offsets && walk_.step(); ++k) {
            walk(start.base + read_u32(block_, value_at + 4 * k, order), start, depth + 1);
          }
        } else if (size > 4) {
          walk(value_at, start, depth + 1);  // the directory is the value itself
        }
      }
      if (number == 1 && (type == 3 || type == 4) && (tag == kDataOffset || tag == kDataLength)) {
        // A 16-bit value fills the first two bytes of the field: 500 in big-endian order is 01 F4
        // 00 00, which read as 32 bits would give 32768000.
        const std::uint32_t value = type == 3 ? read_u16(block_, entry + 8, order) : read_u32(block_, entry + 8, order);
        (tag == kDataOffset ? data_at : data_length) = tag == kDataOffset ? start.base + value : value;
      }
    }
    // The offset and the length come from two entries, so the range is known only after the loop,
    // and one without the other claims nothing.
    if (data_at && data_length) add(*data_at, *data_length);
  }

  std::vector<ByteRange> take() { return merged(std::move(ranges_)); }

 private:
  BlockWalk& walk_;
  std::span<const std::uint8_t> block_;
  std::vector<ByteRange> ranges_;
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

// A directory whose entries all fit `bytes` and have types TIFF defines.
bool looks_like_directory(std::span<const std::uint8_t> bytes, bool big_endian) {
  if (bytes.size() < 2) return false;
  const std::uint16_t count = read_u16(bytes, 0, big_endian);
  if (count == 0 || count > 1000 || 2 + 12 * std::size_t{count} > bytes.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    // At most one byte order can pass: the known types are 1 to 13, and type 3 read the other way
    // round is 768, for which unit_size gives 0.
    const std::uint16_t type = read_u16(bytes, 2 + 12 * i + 2, big_endian);
    if (unit_size(type) == 0) return false;
  }
  return true;
}

// The prefixes are tested before the plain directory. A known prefix that lacks the order mark its
// layout needs gives nothing, and the caller then treats the note as unknown.
std::optional<NoteStart> note_start(std::span<const std::uint8_t> note, std::uint64_t note_at, bool block_order) {
  using namespace std::string_view_literals;
  if (starts_with(note, "Nikon\0\x02"sv)) {
    // A TIFF header of its own after ten bytes; offsets count from it.
    const auto order = order_mark(note, 10);
    if (!order || note.size() < 18) return std::nullopt;
    const std::uint64_t base = note_at + 10;
    // For a note at 500 whose own header gives offset 8, the base is 510 and the directory lies at
    // 518.
    return NoteStart{base + read_u32(note, 14, *order), base, *order, kNikonSubIfds};
  }
  if (starts_with(note, "Nikon\0\x01"sv)) return NoteStart{note_at + 8, 0, block_order};
  for (const auto& [prefix, header] : {std::pair{"OLYMPUS\0"sv, 8}, std::pair{"OM SYSTEM\0\0\0"sv, 12}}) {
    if (!starts_with(note, prefix)) continue;
    const auto order = order_mark(note, header);
    if (!order) return std::nullopt;
    // The directory follows the two mark bytes and two more, so it lies 12 or 16 bytes into the
    // note, and offsets count from the note's start.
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
  // Either order will do here, since in_directory_order later picks the one that fits; the entries
  // must lie within the note itself.
  if (looks_like_directory(note, block_order) || looks_like_directory(note, !block_order)) {
    return NoteStart{note_at, 0, block_order};
  }
  return std::nullopt;
}

// The start with the byte order its first directory reads in: converters
// leave some notes in the order the camera wrote while the block around them
// takes another. Nothing when the directory reads as one in neither order,
// so that nothing it seems to say is believed.
std::optional<NoteStart> in_directory_order(std::span<const std::uint8_t> block, NoteStart start) {
  const auto directory = block.subspan(std::min<std::uint64_t>(start.ifd_at, block.size()));
  if (looks_like_directory(directory, start.big_endian)) return start;
  if (!looks_like_directory(directory, !start.big_endian)) return std::nullopt;
  start.big_endian = !start.big_endian;
  return start;
}

}  // namespace

std::vector<ByteRange> maker_note_reach(BlockWalk& walk, std::uint64_t note_at, std::uint64_t note_size,
                                        bool big_endian) {
  const auto block = walk.block();
  if (note_at >= block.size()) return {};
  auto start = note_start(block.subspan(note_at, std::min<std::uint64_t>(note_size, block.size() - note_at)), note_at,
                          big_endian);
  if (start) start = in_directory_order(block, *start);
  ReachWalker walker(walk);
  if (start) {
    walker.walk(start->ifd_at, *start, 0);
  } else {
    // For a note of 300 bytes at 500 in a block of 2000, the claim is 1200 bytes at 800.
    const std::uint64_t end = note_at + note_size;
    walker.add(end, block.size() > end ? block.size() - end : 0);
  }
  return walker.take();
}

std::vector<ByteRange> sub_ifd_reach(BlockWalk& walk, std::span<const std::uint8_t> offsets, bool big_endian) {
  ReachWalker walker(walk);
  // Trailing bytes that do not fill an offset are ignored, and when the steps run out the claims
  // gathered so far are still returned.
  for (std::size_t at = 0; at + 4 <= offsets.size() && walk.step(); at += 4) {
    const std::uint64_t ifd_at = read_u32(offsets, at, big_endian);
    walker.walk(ifd_at, NoteStart{ifd_at, 0, big_endian}, 0);
  }
  return walker.take();
}

std::vector<ByteRange> merged(std::vector<ByteRange> ranges) {
  std::ranges::sort(ranges, {}, &ByteRange::at);
  std::vector<ByteRange> out;
  for (const ByteRange& range : ranges) {
    // Touching ranges join, so 5 bytes at 10 and 5 at 15 become 10 at 10. The maximum keeps a
    // range that lies inside the previous one from shrinking it.
    if (!out.empty() && range.at <= out.back().at + out.back().size) {
      out.back().size = std::max(out.back().size, range.at + range.size - out.back().at);
    } else {
      out.push_back(range);
    }
  }
  return out;
}

std::vector<ByteRange> outside(const std::vector<ByteRange>& ranges, const std::vector<ByteRange>& taken) {
  std::vector<ByteRange> out;
  std::size_t t = 0;
  for (const ByteRange& range : ranges) {
    std::uint64_t at = range.at;
    const std::uint64_t end = range.at + range.size;
    while (t < taken.size() && taken[t].at + taken[t].size <= at) ++t;
    // The scan has its own index and leaves t in place, since a taken range may reach into the
    // next range too. For 20 bytes at 10, with 8 taken at 5 and 4 at 20, what remains is 7 at 13
    // and 6 at 24.
    for (std::size_t i = t; i < taken.size() && taken[i].at < end; ++i) {
      if (taken[i].at > at) out.push_back({at, taken[i].at - at});
      at = std::max(at, taken[i].at + taken[i].size);
    }
    if (at < end) out.push_back({at, end - at});
  }
  return out;
}

}  // namespace ordavine::exif
