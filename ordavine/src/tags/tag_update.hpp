#pragma once
// What one save writes into a picture.
#include <cstdint>
#include <optional>

#include "ordavine/tags.hpp"

namespace ordavine {

struct TagUpdate {
  // The picture's own tags with the caller's laid over them.
  const TagSet& merged;
  // The caller's tags alone: the fields this save writes, whose other copies
  // in the picture are replaced rather than kept.
  const TagSet& given;
};

// The title, description and keywords among the caller's tags: "Title" and
// "Description" from the xmp, iptc or exif map (the first that has it), the
// keyword list when it is not empty.
TextCopies text_copies(const TagSet& given);

// The print resolution a save writes into EXIF, for the other places a JPEG
// states one: dots per inch or per centimetre, as the EXIF ResolutionUnit says.
struct PrintResolution {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  bool per_centimetre = false;
};

// The merged XResolution and YResolution, rounded, when the caller gives
// either; nothing when the unit is neither inch nor centimetre or a value is
// not a number from 1 to 65535.
std::optional<PrintResolution> print_resolution(const TagUpdate& update);

}  // namespace ordavine
