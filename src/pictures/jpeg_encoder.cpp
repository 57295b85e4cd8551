#include "pictures/jpeg_encoder.hpp"

#include <cstdlib>
#include <memory>

#include "pictures/jpeg_error_trap.hpp"

namespace lexin {

namespace {

// Everything the encoder touches after setjmp lives here, on the heap, so a
// jump back from libjpeg finds it intact.
struct JpegEncode {
    jpeg_compress_struct codec{};
    JpegErrorTrap trap;
    unsigned char* buffer = nullptr;  // grown by libjpeg with malloc
    unsigned long length = 0;

    ~JpegEncode() { std::free(buffer); }
};

}  // namespace

std::expected<std::string, std::string> encode_jpeg(const Picture& picture, int quality) {
    auto state = std::make_unique<JpegEncode>();
    jpeg_compress_struct& codec = state->codec;
    codec.err = state->trap.install();
    if (setjmp(state->trap.jump)) {
        jpeg_destroy_compress(&codec);
        return std::unexpected(std::string(state->trap.message));
    }
    jpeg_create_compress(&codec);
    jpeg_mem_dest(&codec, &state->buffer, &state->length);
    codec.image_width = picture.size.width;
    codec.image_height = picture.size.height;
    codec.input_components = picture.channels;
    codec.in_color_space = picture.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, quality, TRUE);
    for (int c = 0; c < codec.num_components; ++c) {
        codec.comp_info[c].h_samp_factor = 1;
        codec.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&codec, TRUE);
    const std::size_t stride = std::size_t{picture.size.width} * picture.channels;
    while (codec.next_scanline < codec.image_height) {
        // libjpeg's row type is not const, but it only reads input rows.
        JSAMPROW row = const_cast<std::uint8_t*>(picture.pixels.data() + stride * codec.next_scanline);
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    return std::string(reinterpret_cast<const char*>(state->buffer), state->length);
}

}  // namespace lexin
