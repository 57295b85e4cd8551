#pragma once
// The XMP segments a save writes into a JPEG: the main packet, edited from the
// file's own, and the extended packet it names.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ordavine/errors.hpp"
#include "tags/tag_update.hpp"

namespace ordavine {

struct XmpSegments {
  std::vector<std::uint8_t> main;
  // Made anew when the save took properties out of the extension.
  std::vector<std::vector<std::uint8_t>> extension;
  // Otherwise the file's extension segments under this id stay as they are.
  std::optional<std::string> kept_extension_id;
};

// `old_packet` is the packet a reader takes from the file, and
// `extension_payloads` the payloads of its extended XMP segments. The written
// properties replace the packet's own; the extension loses them too and is
// then named by the digest of its new text. SegmentTooLarge when the main
// packet does not fit a segment.
Result<XmpSegments> xmp_segments(std::optional<std::span<const std::uint8_t>> old_packet,
                                 const std::vector<std::span<const std::uint8_t>>& extension_payloads,
                                 const TagUpdate& update);

}  // namespace ordavine
