#pragma once
// Carrying an old block's directories over into a new block.
#include <cstdint>
#include <set>
#include <span>

#include "exif/ifd_tree.hpp"
#include "exif/out_tree.hpp"

namespace ordavine::exif {

// The old block's directories in the new byte order, values copied and
// offsets left to the layout. Entries of IFD0 and the EXIF IFD whose tag is
// in `replaced` are left out; so are entries whose value lies outside the
// block (a maker note of which the block holds nothing included) or whose
// type is unknown, and pointers that lead nowhere readable. The maker note,
// and what it and any directory pointers the layout does not rewrite reach,
// are kept at their old offsets (kept_reach.hpp); a maker note whose count
// runs past the block keeps the bytes it has there, up to the end of the
// block or to the block's own data that follows it, and its count says so;
// what a note cut off so, or one whose reach the end of the block cuts
// through, claims past what the block holds is kept zero. A SubIFDs or
// IFD-typed offset that names one of the block's own directories follows it.
// `old` was read on `walk`, which the carry-over goes on with. Fails with
// InvalidExif when the walk is cut short (the block holds more directories
// and entries than its size allows for, or nests them too deep): what the
// save would keep is then not known.
Result<OutTree> carry_over(BlockWalk& walk, const IfdTree& old, bool old_big_endian, bool big_endian,
                           const std::set<std::uint16_t>& replaced);

}  // namespace ordavine::exif
