#include "pictures/png_decoder.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <optional>

#include "pictures/box_shrink.hpp"
#include "pictures/lanczos.hpp"

namespace lexin {

namespace {

// Everything the decoder touches after setjmp lives here, on the heap, so a
// jump back from libpng finds it intact.
struct PngDecode {
    std::FILE* file = nullptr;
    std::string error;
    std::optional<LanczosResampler> resampler;
    std::optional<BoxShrink> shrink;
    std::vector<std::uint8_t> row;  // a row, or a pass's part of one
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

// What libpng allocates to read rows of `full` width: the row being read and
// the one before it (which the filters refer to), at up to 8 bytes a pixel,
// and the inflater with its 32 KiB window.
std::size_t libpng_bytes(PictureSize full) {
    constexpr std::size_t inflater = 64 * 1024;
    return 2 * (std::size_t{full.width} * 8 + 64) + inflater;
}

}  // namespace

std::expected<Picture, std::string> decode_png(std::FILE* file, TargetSizeFn target_size,
                                               runtime::WorkingMemory& working_memory) {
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
    const int channels = (color_type & PNG_COLOR_MASK_COLOR) != 0 ? 3 : 1;
    const PictureSize target = target_size(full);
    const unsigned factor = shrink_factor(full, target);
    const PictureSize shrunk = shrunk_size(full, factor);
    // An interlaced picture's passes each give a few pixels of every row,
    // which are summed into their blocks as they come: neither kind is held whole.
    const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    working_memory = runtime::reserve_working_memory(libpng_bytes(full) + std::size_t{full.width} * channels +
                                                     BoxShrink::working_bytes(full, factor, channels, interlaced) +
                                                     LanczosResampler::working_bytes(shrunk, target, channels) +
                                                     encoding_bytes(target, channels));
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bit_depth == 16) png_set_scale_16(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != channels) png_error(png, "unexpected PNG channel layout");

    state->resampler.emplace(shrunk, target, channels);
    state->shrink.emplace(full, factor, channels, *state->resampler);
    state->row.resize(png_get_rowbytes(png, info));
    if (interlaced) {
        for (int pass = 0; pass < 7; ++pass) {
            const std::uint32_t columns = PNG_PASS_COLS(full.width, pass), rows = PNG_PASS_ROWS(full.height, pass);
            if (columns == 0) continue;  // libpng skips a pass without pixels
            for (std::uint32_t r = 0; r < rows; ++r) {
                png_read_row(png, state->row.data(), nullptr);
                state->shrink->add_pixels(PNG_ROW_FROM_PASS_ROW(r, pass), PNG_PASS_START_COL(pass),
                                          PNG_PASS_COL_OFFSET(pass), state->row.data(), columns);
            }
        }
    } else {
        for (std::uint32_t y = 0; y < full.height; ++y) {
            png_read_row(png, state->row.data(), nullptr);
            state->shrink->add_row(state->row.data());
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    state->shrink->finish();
    return state->resampler->finish();
}

}  // namespace lexin
