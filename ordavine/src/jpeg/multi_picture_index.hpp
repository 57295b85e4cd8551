#pragma once
// The Multi-Picture index that cameras put in an APP2 segment ("MPF", zero):
// each picture's length and its offset from the index's own TIFF header. The
// pictures after the first lie after the first one's end, in the part of the
// file a rebuild copies unchanged.
#include <cstdint>
#include <span>

namespace ordavine {

bool is_multi_picture_app2(std::span<const std::uint8_t> payload);

// Where the index's TIFF header and the unchanged rest of the file lay in the
// old file and lie in the rebuilt one.
struct MovedIndex {
  std::uint64_t old_header = 0;
  std::uint64_t new_header = 0;
  std::uint64_t old_rest = 0;
  std::uint64_t new_rest = 0;
};

// Brings the index in `payload` (an APP2 payload, changed in place) up to date
// for the rebuilt file: the offset of every picture in the unchanged rest, and
// the length of the first picture, which ends there. An index that cannot be
// read, or an entry that points elsewhere, is left as it is.
void update_multi_picture_index(std::span<std::uint8_t> payload, const MovedIndex& moved);

}  // namespace ordavine
