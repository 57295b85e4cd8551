#pragma once
// The packet a save writes: the picture's existing packet with the properties
// the save writes replaced, everything else in it kept.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ordavine/errors.hpp"

namespace ordavine {

struct MergedPacket {
  std::string text;
  // The value of xmpNote:HasExtendedXMP in the packet: the id that the
  // packet's extension must carry.
  std::optional<std::string> extension_id;
};

// `fresh` is the packet built from the merged tags and `written` the one built
// from the caller's tags alone. Every property of `written` (and
// xmp:CreatorTool, which every packet sets) replaces the old packet's own, and
// an old exif:UserComment follows xmp:UserComment; a property of `fresh` is
// added where the old packet lacks it; every other property and namespace of
// the old packet stays as it was. The old packet may be a bare rdf:RDF, and
// is read leniently where a strict parser refuses it (lenient_xml.hpp).
// Without an old packet, or with one that holds no rdf:RDF, the result is
// `fresh`. InvalidXmp when the old packet cannot be read even so: it is never
// dropped.
Result<MergedPacket> merge_xmp_packet(std::optional<std::span<const std::uint8_t>> old_packet,
                                     std::string_view fresh, std::string_view written);

// The packet a save edits, of a picture's `packets` in file order. Where there
// are several (some programs add one of their own instead of editing the one
// there), one packet holding the properties of all of them, the later one's
// standing where two hold the same property, as for a reader that takes the
// last packet. When one cannot be read even leniently, that one, which
// merge_xmp_packet then refuses: no packet is dropped. Nothing without any.
std::optional<std::vector<std::uint8_t>> packet_to_edit(const std::vector<std::span<const std::uint8_t>>& packets);

// An extension of a packet (the part that did not fit a JPEG segment) without
// the properties of `written` and xmp:CreatorTool, which the main packet now
// holds; nothing when it holds none of them or cannot be read.
std::optional<std::string> without_written_properties(std::span<const std::uint8_t> extension, std::string_view written);

}  // namespace ordavine
