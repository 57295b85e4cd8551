#pragma once
// The density of a JPEG's JFIF header, kept in step with the EXIF resolution.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tags/tag_update.hpp"

namespace ordavine {

// The JFIF APP0 payload stating `resolution` (its unit and both densities)
// where it states a density in dots per inch or per centimetre; nothing when
// it states only an aspect ratio, already says the same, or is too short.
std::optional<std::vector<std::uint8_t>> updated_jfif_app0(std::span<const std::uint8_t> payload,
                                                           const PrintResolution& resolution);

}  // namespace ordavine
