#pragma once
// What one save writes into a picture.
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

}  // namespace ordavine
