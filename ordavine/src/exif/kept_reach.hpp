#pragma once
// The bytes of an old block that must stay where they are: a maker note and
// whatever its own offsets reach, and directories that a tag the writer does
// not know points to. Such offsets are not rewritten when the block is laid
// out anew, so the bytes behind them keep their offset from the TIFF header.
// The functions here say what the offsets claim; the caller keeps a claim
// only where it lies in the block and outside the block's own directories and
// values, which are laid out anew (so that saving again does not keep them
// twice), and keeps zero what a maker note claims past the end of a cut-off
// block.
#include <cstdint>
#include <span>
#include <vector>

#include "exif/ifd_tree.hpp"

namespace ordavine::exif {

struct ByteRange {
  std::uint64_t at = 0;
  std::uint64_t size = 0;
};

// The ranges claimed by the maker note at `note_at`, the note itself not
// included. Its directories are followed by the layouts of the makers that
// are known (Nikon, Olympus, Panasonic, Sony, Fujifilm, Apple, and notes that
// are a plain directory), in whichever byte order the directory reads as one;
// for any other note the claim is the whole region from the note's end to the
// end of the block. A claim may run past the end of the block, where a
// cut-off block lost what it claims (a directory wholly past it claims its
// count and next offset).
std::vector<ByteRange> maker_note_reach(BlockWalk& walk, std::uint64_t note_at, std::uint64_t note_size,
                                        bool big_endian);

// The ranges claimed by the directories at the offsets `offsets` holds, whose
// own offsets count from the TIFF header.
std::vector<ByteRange> sub_ifd_reach(BlockWalk& walk, std::span<const std::uint8_t> offsets, bool big_endian);

// The union of the ranges, sorted, none touching another.
std::vector<ByteRange> merged(std::vector<ByteRange> ranges);

// The parts of `ranges` outside `taken`; both sorted and none touching another.
std::vector<ByteRange> outside(const std::vector<ByteRange>& ranges, const std::vector<ByteRange>& taken);

}  // namespace ordavine::exif
