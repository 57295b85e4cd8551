/*
 * Parses an XMP packet and spreads the result over a tag set; IPTC entries of the same name are
 * overwritten and others stay.
 */
#include "tags/xmp_tags.hpp"

#include <array>
#include <string_view>

#include "ordavine/xmp.hpp"

namespace ordavine {

namespace {

constexpr std::array<std::string_view, 11> kIptcNames{
    "City", "Title", "Byline", "Rights", "Credit", "Source", "Caption", "Creator", "Country", "Copyright", "Description"};

}  // namespace

void apply_xmp_packet(std::span<const std::uint8_t> packet, TagSet& tags) {
  XmpTags read = parse_xmp(packet);
  for (std::string_view name : kIptcNames) {
    if (auto found = read.tags.find(std::string(name)); found != read.tags.end()) {
      tags.iptc.insert_or_assign(found->first, found->second);
    }
  }
  // The maps move last, since the loop above still reads them.
  tags.xmp = std::move(read.tags);
  tags.keyword_list = std::move(read.keyword_list);
}

}  // namespace ordavine
