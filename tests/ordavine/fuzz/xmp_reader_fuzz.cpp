// Any bytes as an XMP packet: reading, building a packet of what was read and
// reading that again must end without a fault.
#include <cstddef>
#include <cstdint>

#include "ordavine/xmp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ordavine::XmpTags read = ordavine::parse_xmp(std::span<const std::uint8_t>(data, size));
  ordavine::TagSet set;
  set.keyword_list = read.keyword_list;
  set.iptc = read.tags;
  set.xmp = read.tags;
  if (const auto packet = ordavine::build_xmp_packet(set)) {
    (void)ordavine::parse_xmp(std::span(reinterpret_cast<const std::uint8_t*>(packet->data()), packet->size()));
  }
  (void)ordavine::unescape_xml(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
