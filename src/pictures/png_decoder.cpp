#include "pictures/png_decoder.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <optional>

#include "pictures/lanczos.hpp"

namespace lexin {

namespace {

// Everything the decoder touches after setjmp lives here, on the heap, so a
// jump back from libpng finds it intact.
struct PngDecode {
    std::FILE* file = nullptr;
    std::string error;
    std::optional<LanczosResampler> resampler;
    std::vector<std::uint8_t> pixels;  // one row, or every row of an interlaced picture
    std::vector<png_bytep> rows;
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    static_cast<PngDecode*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void read_from_file(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<PngDecode*>(png_get_io_ptr(png));
    if (std::fread(out, 1, length, state->file) != length) png_error(png, "unexpected end of PNG data");
}

// Bytes per pixel of the picture as stored, before our reductions: what a
// decoder keeping the file's own layout would allocate.
std::uint64_t stored_bytes_per_pixel(int color_type, int bit_depth, bool has_transparency) {
    std::uint64_t channels = 1;
    switch (color_type) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
        case PNG_COLOR_TYPE_RGB: channels = 3; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
        case PNG_COLOR_TYPE_PALETTE: channels = has_transparency ? 4 : 3; break;
        default: break;
    }
    return bit_depth == 16 ? channels * 2 : channels;
}

}  // namespace

std::expected<Picture, std::string> decode_png(std::FILE* file, TargetSizeFn target_size) {
    auto state = std::make_unique<PngDecode>();
    state->file = file;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state.get(), on_png_error,
                                             [](png_structp, png_const_charp) {});
    if (png == nullptr) return std::unexpected(std::string("cannot create the PNG decoder"));
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::unexpected(std::string("cannot create the PNG decoder"));
    }
    // setjmp is the whole condition, one of the few places C allows it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::unexpected(state->error.empty() ? std::string("the PNG decoder failed") : state->error);
    }
    png_set_read_fn(png, state.get(), read_from_file);
    // Only the pixels are wanted. Every chunk but the header, palette,
    // transparency and image data is passed over unread: text chunks above
    // all, which libpng would otherwise inflate and keep, a few megabytes of
    // file growing to gigabytes of text.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);

    const int color_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    const PictureSize full{png_get_image_width(png, info), png_get_image_height(png, info)};
    const bool has_transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (auto fits = check_decode_limit(full, stored_bytes_per_pixel(color_type, bit_depth, has_transparency)); !fits) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::unexpected(fits.error());
    }

    // Down to 8-bit grey or RGB; alpha (and palette transparency) is dropped,
    // so transparent pixels keep the colour they store.
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bit_depth == 16) png_set_scale_16(png);
    png_set_strip_alpha(png);
    const bool interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    if (channels != 1 && channels != 3) png_error(png, "unexpected PNG channel layout");
    state->resampler.emplace(full, target_size(full), channels);
    const std::size_t stride = png_get_rowbytes(png, info);
    if (interlaced) {
        // The passes of an interlaced picture revisit every row, so it is held whole.
        state->pixels.resize(stride * full.height);
        state->rows.resize(full.height);
        for (std::uint32_t y = 0; y < full.height; ++y) state->rows[y] = state->pixels.data() + stride * y;
        png_read_image(png, state->rows.data());
        for (std::uint32_t y = 0; y < full.height; ++y) state->resampler->add_row(state->rows[y]);
    } else {
        state->pixels.resize(stride);
        for (std::uint32_t y = 0; y < full.height; ++y) {
            png_read_row(png, state->pixels.data(), nullptr);
            state->resampler->add_row(state->pixels.data());
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return state->resampler->finish();
}

}  // namespace lexin
