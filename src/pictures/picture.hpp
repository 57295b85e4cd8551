#pragma once

#include <cstddef>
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

// Once a decoder has read a picture's header, and before it allocates
// anything for the pixels, it reserves in the caller's WorkingMemory
// (runtime/working_memory.hpp) what decoding will take, the picture it gives
// and the caller's encoding of that picture included (encoding_bytes); it
// waits there while the process's budget is spent. The caller holds the
// reservation until it is done with the picture.

// What making the JPEG and its Base64 text of a decoded picture takes
// besides the picture itself: a copy turned upright, the encoder's buffer
// and the texts made from it.
std::size_t encoding_bytes(PictureSize size, int channels);

// Decoding refuses pictures whose pixels would take more than this, judged
// from the header's dimensions before any pixel memory is allocated.
inline constexpr std::uint64_t decode_limit_bytes = 512ull * 1024 * 1024;

// The decoder's error text for a picture beyond the limit, or nothing when it fits.
std::expected<void, std::string> check_decode_limit(PictureSize size, std::uint64_t bytes_per_pixel);

}  // namespace lexin
