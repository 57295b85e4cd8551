#pragma once
// The packet a save writes: the picture's existing packet with the properties
// the save writes replaced, everything else in it kept.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ordavine {

struct MergedPacket {
  std::string text;
  // The value of xmpNote:HasExtendedXMP in the packet: the id that the
  // packet's extension must carry.
  std::optional<std::string> extension_id;
};

// `fresh` is the packet built from the merged tags and `written` the one built
// from the caller's tags alone. Every property of `written` (and
// xmp:CreatorTool, which every packet sets) replaces the old packet's own; a
// property of `fresh` is added where the old packet lacks it; every other
// property and namespace of the old packet stays as it was. Without an old
// packet, or with one that is not well-formed XMP, the result is `fresh`.
MergedPacket merge_xmp_packet(std::optional<std::span<const std::uint8_t>> old_packet, std::string_view fresh,
                              std::string_view written);

// An extension of a packet (the part that did not fit a JPEG segment) without
// the properties of `written` and xmp:CreatorTool, which the main packet now
// holds; nothing when it holds none of them or cannot be read.
std::optional<std::string> without_written_properties(std::span<const std::uint8_t> extension, std::string_view written);

}  // namespace ordavine
