#include "pictures/jpeg_decoder.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "pictures/box_shrink.hpp"
#include "pictures/jpeg_error_trap.hpp"
#include "pictures/lanczos.hpp"
#include "pictures/scan_dropping_source.hpp"

namespace lexin {

namespace {

// libjpeg-turbo can reduce by n/8 while decoding, far cheaper than decoding
// in full and resampling; the Lanczos-3 pass makes the rest. Only the halving
// steps of shrink_factor are taken: libjpeg-turbo has fast vector code for
// 1/8, 1/4, 1/2 and whole, while the steps between run plain code (and, for
// subsampled colour, a large inverse DCT per block) that costs more than
// decoding at the next halving step up and resampling from there.

// What libjpeg allocates to decode at the scale set: rows of samples at that
// scale and, when every scan must be read before the first row comes out (a
// progressive file, or colours in scans of their own), the coefficients of the
// whole picture, which in a progressive 24 MP file come to about 100 MB.
std::size_t libjpeg_bytes(const jpeg_decompress_struct& codec) {
    constexpr std::size_t tables = 256 * 1024;  // quantisation and Huffman tables, range limits, pool slack
    const bool whole_picture = codec.progressive_mode || codec.comps_in_scan < codec.num_components;
    auto rounded_up = [](std::size_t n, int multiple) { return (n + multiple - 1) / multiple * multiple; };
    std::size_t bytes = tables;
    for (int c = 0; c < codec.num_components; ++c) {
        const jpeg_component_info& component = codec.comp_info[c];
        if (whole_picture)
            bytes += rounded_up(component.width_in_blocks, component.h_samp_factor) *
                     rounded_up(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
        // Row groups of samples, with the context rows smooth upsampling reads around them.
        const std::size_t row = std::size_t{component.width_in_blocks} * component.DCT_scaled_size;
        bytes += row * codec.max_v_samp_factor * component.DCT_scaled_size * 4;
    }
    return bytes + std::size_t{codec.output_width} * codec.out_color_components * codec.max_v_samp_factor * 4;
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
    explicit JpegDecode(std::FILE* file) : source(file) {}
    jpeg_decompress_struct codec{};
    JpegErrorTrap trap;
    ScanDroppingSource source;
    std::optional<LanczosResampler> resampler;
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> cmyk_row;
};

}  // namespace

std::expected<Picture, std::string> decode_jpeg(std::FILE* file, TargetSizeFn target_size,
                                                runtime::WorkingMemory& working_memory) {
    auto state = std::make_unique<JpegDecode>(file);
    jpeg_decompress_struct& codec = state->codec;
    codec.err = state->trap.install();
    if (setjmp(state->trap.jump)) {
        jpeg_destroy_decompress(&codec);
        return std::unexpected(std::string(state->trap.message));
    }
    jpeg_create_decompress(&codec);
    // Whole-picture buffers (progressive files) count against the same cap.
    codec.mem->max_memory_to_use = static_cast<long>(decode_limit_bytes);
    state->source.attach(codec);
    jpeg_read_header(&codec, TRUE);

    const PictureSize full{codec.image_width, codec.image_height};
    if (auto fits = check_decode_limit(full, static_cast<unsigned>(codec.num_components)); !fits) {
        jpeg_destroy_decompress(&codec);
        return std::unexpected(fits.error());
    }
    const PictureSize target = target_size(full);
    const bool cmyk = codec.jpeg_color_space == JCS_CMYK || codec.jpeg_color_space == JCS_YCCK;
    codec.out_color_space = codec.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    codec.scale_num = 1;
    codec.scale_denom = shrink_factor(full, target);
    jpeg_calc_output_dimensions(&codec);
    // The coefficients of the whole picture are still allocated (and reserved
    // below); only the scans the scale never reads go undecoded.
    state->source.drop_unread_ac_scans(codec);

    const PictureSize decoded{codec.output_width, codec.output_height};
    const int channels = codec.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    const std::size_t rows = std::size_t{decoded.width} * (channels + (cmyk ? 4 : 0));
    working_memory = runtime::reserve_working_memory(libjpeg_bytes(codec) + rows +
                                                     LanczosResampler::working_bytes(decoded, target, channels) +
                                                     encoding_bytes(target, channels));
    jpeg_start_decompress(&codec);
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
