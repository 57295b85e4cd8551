#pragma once
// The tags the container fuzz targets write over what they read.
#include "ordavine/tags.hpp"

namespace ordavine::fuzz {

inline constexpr const char* kTitle = "fuzz";

inline TagSet with_new_tags(TagSet read) {
  read.xmp["Title"] = read.iptc["Title"] = kTitle;
  read.exif["UserComment"] = "{\"k\":1}";
  return read;
}

}  // namespace ordavine::fuzz
