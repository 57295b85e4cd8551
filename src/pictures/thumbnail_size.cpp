/*
 * Scales in two passes: a truncated single-precision box, then a double-precision fit into that
 * box, so truncating one side can shrink the other.
 */
#include "pictures/thumbnail_size.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lexin {

namespace {

// Float to unsigned 32-bit the saturating way: NaN and negatives give 0,
// values beyond the range give its maximum.
std::uint32_t saturate_u32(float value) {
    // Written as a negation so that NaN, which fails every comparison, returns 0 too.
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

std::uint32_t rounded_at_least_one(double value) {
    const double rounded = std::round(value);
    if (rounded >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::max(rounded, 0.0)));
}

}  // namespace

PictureSize thumbnail_size(PictureSize size) {
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
    const float scale = std::min(384.0f / w, 384.0f / h);
    const PictureSize box{saturate_u32(w * scale), saturate_u32(h * scale)};
    if (box == size) return size;
    // For 1024 x 500 the scale is 0.375 and the box 384 x 187 (187.5 truncated); the ratio is then
    // min(0.375, 0.374), giving 383 x 187.
    const double ratio = std::min(static_cast<double>(box.width) / size.width,
                                  static_cast<double>(box.height) / size.height);
    return {rounded_at_least_one(size.width * ratio), rounded_at_least_one(size.height * ratio)};
}

}  // namespace lexin
