#pragma once
// The bytes of an old block that must stay where they are: a maker note and
// whatever its own offsets reach, and directories that a tag the writer does
// not know points to. Such offsets are not rewritten when the block is laid
// out anew, so the bytes behind them keep their offset from the TIFF header.
#include <cstdint>
#include <span>
#include <vector>

namespace ordavine::exif {

struct ByteRange {
  std::uint64_t at = 0;
  std::uint64_t size = 0;
};

// The ranges reached by the maker note at `note_at`, the note itself
// included. Its directories are followed by the layouts of the makers that
// are known (Nikon, Olympus, Panasonic, Sony, Fujifilm, Apple, and notes that
// are a plain directory); for any other note the whole region from the note to
// the end of the block, less `owned`: the block's own directories and values,
// which no note shares, so that saving again does not keep them twice.
std::vector<ByteRange> maker_note_reach(std::span<const std::uint8_t> block, std::uint64_t note_at,
                                        std::uint64_t note_size, bool big_endian,
                                        const std::vector<ByteRange>& owned);

// The ranges reached by the directory at `ifd_at`, whose offsets count from
// the TIFF header.
std::vector<ByteRange> sub_ifd_reach(std::span<const std::uint8_t> block, std::uint64_t ifd_at, bool big_endian);

// The union of the ranges, sorted, none touching another.
std::vector<ByteRange> merged(std::vector<ByteRange> ranges);

}  // namespace ordavine::exif
