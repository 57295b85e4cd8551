#pragma once
// The tags the container fuzz targets write over what they read.
#include "ordavine/tags.hpp"

namespace ordavine::fuzz {

inline constexpr const char* kTitle = "fuzz";

inline TagSet new_tags() {
  TagSet tags;
  tags.xmp["Title"] = tags.iptc["Title"] = kTitle;
  tags.exif["UserComment"] = "{\"k\":1}";
  return tags;
}

inline TagSet with_new_tags(TagSet read) {
  for (const auto& [name, value] : new_tags().xmp) read.xmp[name] = value;
  for (const auto& [name, value] : new_tags().iptc) read.iptc[name] = value;
  for (const auto& [name, value] : new_tags().exif) read.exif[name] = value;
  return read;
}

}  // namespace ordavine::fuzz
