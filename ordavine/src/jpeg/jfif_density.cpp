/*
 * Copies a JFIF payload and overwrites only the unit byte and the two densities, so its size and
 * any bytes after them stay as they were. An empty result tells the caller to keep the old
 * segment.
 */
#include "jpeg/jfif_density.hpp"

#include <algorithm>

namespace ordavine {
namespace {

// "JFIF", a zero byte, the version (2 bytes), then these.
constexpr std::size_t kUnitsAt = 7, kXDensityAt = 8, kYDensityAt = 10, kDensityEnd = 12;
constexpr std::uint8_t kAspectRatioOnly = 0, kPerInch = 1, kPerCentimetre = 2;

void put_big_endian(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
  // High byte first: 300 is 0x012C and is stored as 0x01, 0x2C.
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> updated_jfif_app0(std::span<const std::uint8_t> payload,
                                                           const PrintResolution& resolution) {
  // The last byte written below is at offset 11, so 12 bytes are enough.
  if (payload.size() < kDensityEnd) return std::nullopt;
  const std::uint8_t units = payload[kUnitsAt];
  if (units == kAspectRatioOnly || units > kPerCentimetre) return std::nullopt;
  std::vector<std::uint8_t> out(payload.begin(), payload.end());
  out[kUnitsAt] = resolution.per_centimetre ? kPerCentimetre : kPerInch;
  put_big_endian(out, kXDensityAt, resolution.x);
  put_big_endian(out, kYDensityAt, resolution.y);
  if (std::equal(out.begin(), out.end(), payload.begin())) return std::nullopt;
  return out;
}

}  // namespace ordavine
