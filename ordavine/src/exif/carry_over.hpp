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
// block or whose type is unknown, and pointers that lead nowhere readable.
// The maker note, and what it and any directory pointers the layout does not
// rewrite reach, are kept at their old offsets (kept_reach.hpp).
OutTree carry_over(std::span<const std::uint8_t> block, const IfdTree& old, bool old_big_endian, bool big_endian,
                   const std::set<std::uint16_t>& replaced);

}  // namespace ordavine::exif
