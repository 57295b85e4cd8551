#pragma once
// How an XMP packet found in a picture fills a tag set; the JPEG and PNG
// readers share it.
#include <cstdint>
#include <span>

#include "ordavine/tags.hpp"

namespace ordavine {

// The packet's map replaces the xmp map and its keyword list the keyword list
// (also when empty); its IPTC-style names are copied into the iptc map.
void apply_xmp_packet(std::span<const std::uint8_t> packet, TagSet& tags);

}  // namespace ordavine
