#pragma once
// An extended XMP packet: the part of a JPEG's XMP that did not fit the main
// packet's segment, cut into pieces in APP1 segments of its own and named by
// the MD5 digest of its text, which the main packet's xmpNote:HasExtendedXMP holds.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ordavine/errors.hpp"

namespace ordavine {

// The packet put together from the payloads of its segments; nothing unless
// the pieces agree on the length and cover it exactly.
std::optional<std::vector<std::uint8_t>> assemble_extended_xmp(const std::vector<std::span<const std::uint8_t>>& payloads);

// The APP1 segments that carry the packet under the id.
Result<std::vector<std::vector<std::uint8_t>>> extended_xmp_segments(std::string_view id,
                                                                     std::span<const std::uint8_t> packet);

}  // namespace ordavine
