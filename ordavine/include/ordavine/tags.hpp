#pragma once
// The metadata of one picture as the package exchanges it.
#include <optional>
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

// The title, description and keyword list a save writes, for the older copies
// of them a picture may hold besides its XMP packet (EXIF, IPTC, PNG text):
// those that exist are brought up to date, none is created.
struct TextCopies {
  std::optional<std::string> title = {};
  std::optional<std::string> description = {};
  std::optional<std::vector<std::string>> keywords = {};

  bool empty() const { return !title && !description && !keywords; }
};

}  // namespace ordavine
