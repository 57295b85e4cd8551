#pragma once
// The metadata of one picture as the package exchanges it.
#include <string>
#include <unordered_map>
#include <vector>

namespace ordavine {

// Tag name to text; names compare byte for byte, each occurs once.
using TagMap = std::unordered_map<std::string, std::string>;

struct TagSet {
  std::vector<std::string> keyword_list = {};
  TagMap exif = {};
  TagMap iptc = {};
  TagMap xmp = {};
};

}  // namespace ordavine
