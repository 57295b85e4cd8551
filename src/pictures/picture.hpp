#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace lexin {

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// A decoded picture as the encoder for the generation service takes it:
// 8-bit samples, rows top to bottom, either grey (1 channel) or RGB (3).
// Any alpha channel is dropped at decoding, colour values kept as stored.
struct Picture {
    PictureSize size;
    int channels = 3;
    std::vector<std::uint8_t> pixels;
};

// The size the caller wants a picture of the given full size at. Decoders
// hand their rows straight to the Lanczos-3 resampler, so the full picture is
// never held whole.
using TargetSizeFn = PictureSize (*)(PictureSize);

// Decoding refuses pictures whose pixels would take more than this, judged
// from the header's dimensions before any pixel memory is allocated.
inline constexpr std::uint64_t decode_limit_bytes = 512ull * 1024 * 1024;

// The decoder's error text for a picture beyond the limit, or nothing when it fits.
std::expected<void, std::string> check_decode_limit(PictureSize size, std::uint64_t bytes_per_pixel);

}  // namespace lexin
