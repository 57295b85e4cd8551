#include "tags/tag_update.hpp"

namespace ordavine {
namespace {

std::optional<std::string> first_of(const TagSet& tags, const std::string& name) {
  for (const TagMap* map : {&tags.xmp, &tags.iptc, &tags.exif}) {
    if (const auto found = map->find(name); found != map->end()) return found->second;
  }
  return std::nullopt;
}

}  // namespace

TextCopies text_copies(const TagSet& given) {
  TextCopies copies{first_of(given, "Title"), first_of(given, "Description"), std::nullopt};
  if (!given.keyword_list.empty()) copies.keywords = given.keyword_list;
  return copies;
}

}  // namespace ordavine
