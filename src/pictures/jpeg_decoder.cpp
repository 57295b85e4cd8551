#include "pictures/jpeg_decoder.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "pictures/jpeg_error_trap.hpp"
#include "pictures/lanczos.hpp"

namespace lexin {

namespace {

// libjpeg-turbo can reduce by n/8 while decoding, far cheaper than decoding
// in full and resampling. The smallest reduction whose result still covers
// the wanted size in both directions is taken, and the Lanczos-3 pass makes
// the rest. Only halving steps are taken: libjpeg-turbo has fast vector code
// for 1/8, 1/4, 1/2 and whole, while the steps between run plain code (and,
// for subsampled colour, a large inverse DCT per block) that costs more than
// decoding at the next halving step up and resampling from there.
unsigned dct_scale_eighths(PictureSize full, PictureSize target) {
    for (unsigned eighths = 1; eighths < 8; eighths *= 2) {
        // libjpeg rounds a scaled side up.
        const std::uint64_t w = (std::uint64_t{full.width} * eighths + 7) / 8;
        const std::uint64_t h = (std::uint64_t{full.height} * eighths + 7) / 8;
        if (w >= target.width && h >= target.height) return eighths;
    }
    return 8;
}

// One CMYK sample pair to RGB. Adobe's files store CMYK inverted (0 is full ink).
std::uint8_t cmyk_to_channel(unsigned ink, unsigned black, bool inverted) {
    if (!inverted) {
        ink = 255 - ink;
        black = 255 - black;
    }
    return static_cast<std::uint8_t>((ink * black + 127) / 255);
}

// Everything the decoder touches after setjmp lives here, on the heap, so a
// jump back from libjpeg finds it intact.
struct JpegDecode {
    jpeg_decompress_struct codec{};
    JpegErrorTrap trap;
    std::optional<LanczosResampler> resampler;
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> cmyk_row;
};

}  // namespace

std::expected<Picture, std::string> decode_jpeg(std::FILE* file, TargetSizeFn target_size) {
    auto state = std::make_unique<JpegDecode>();
    jpeg_decompress_struct& codec = state->codec;
    codec.err = state->trap.install();
    if (setjmp(state->trap.jump)) {
        jpeg_destroy_decompress(&codec);
        return std::unexpected(std::string(state->trap.message));
    }
    jpeg_create_decompress(&codec);
    // Whole-picture buffers (progressive files) count against the same cap.
    codec.mem->max_memory_to_use = static_cast<long>(decode_limit_bytes);
    jpeg_stdio_src(&codec, file);
    jpeg_read_header(&codec, TRUE);

    const PictureSize full{codec.image_width, codec.image_height};
    if (auto fits = check_decode_limit(full, static_cast<unsigned>(codec.num_components)); !fits) {
        jpeg_destroy_decompress(&codec);
        return std::unexpected(fits.error());
    }
    const PictureSize target = target_size(full);
    const bool cmyk = codec.jpeg_color_space == JCS_CMYK || codec.jpeg_color_space == JCS_YCCK;
    codec.out_color_space = codec.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    codec.scale_num = dct_scale_eighths(full, target);
    codec.scale_denom = 8;
    jpeg_start_decompress(&codec);

    const PictureSize decoded{codec.output_width, codec.output_height};
    const int channels = codec.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    state->resampler.emplace(decoded, target, channels);
    state->row.resize(std::size_t{decoded.width} * channels);
    if (cmyk) state->cmyk_row.resize(std::size_t{decoded.width} * 4);
    const bool inverted = codec.saw_Adobe_marker;
    while (codec.output_scanline < codec.output_height) {
        std::uint8_t* row = state->row.data();
        JSAMPROW scanline = cmyk ? state->cmyk_row.data() : row;
        jpeg_read_scanlines(&codec, &scanline, 1);
        if (cmyk) {
            for (std::uint32_t x = 0; x < decoded.width; ++x) {
                const std::uint8_t* ink = &state->cmyk_row[x * 4];
                for (int c = 0; c < 3; ++c) row[x * 3 + c] = cmyk_to_channel(ink[c], ink[3], inverted);
            }
        }
        state->resampler->add_row(row);
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    return state->resampler->finish();
}

}  // namespace lexin
