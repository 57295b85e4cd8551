/*
 * Turns Base64 text into bytes, and separately runs libjpeg over bytes in memory to prove that
 * every row decodes and to learn the size. libjpeg reports fatal errors through a callback that
 * must not return, so the callback stores the message and jumps back into decode, which cleans up
 * and reports failure.
 */
#include "jpeg_check.hpp"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace fake_services {
namespace {

constexpr std::string_view base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// libjpeg knows only the address of `base`; stop_decoding casts it back to the whole struct, so
// `base` must stay the first member.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void stop_decoding(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Level -1 is libjpeg's warning about corrupt data, which it would otherwise
// paper over with grey rows.
void on_message(j_common_ptr info, int level) {
    if (level < 0) stop_decoding(info);
}

// Kept free of objects with destructors: a libjpeg error jumps out of it.
bool decode(const unsigned char* data, unsigned long size, ErrorManager& errors, PictureSize& size_out) {
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = stop_decoding;
    errors.base.emit_message = on_message;
    // Gives 0 when first reached and 1 when stop_decoding jumps back. It must come before the
    // library calls below, since a failure in them needs a place to land.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The row comes from the library's own image pool, so destroying `info` frees it on both ways
    // out.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    size_out = {info.image_width, info.image_height};
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::unexpected("Base64 length is not a multiple of 4");
    // Padding is left out of the loop; a "=" anywhere else is not in the alphabet and is refused
    // there.
    std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    std::string bytes;
    unsigned bits = 0;
    int pending = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        std::size_t value = base64_alphabet.find(text[i]);
        if (value == std::string_view::npos) return std::unexpected("not standard Base64 at offset " + std::to_string(i));
        // For "TW" the values are 19 and 22, so `bits` is 1238 with 12 pending; shifting right by
        // 4 gives 77, "M", and 4 bits wait for the next character.
        bits = (bits << 6) | static_cast<unsigned>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            bytes += static_cast<char>((bits >> pending) & 0xff);
        }
    }
    return bytes;
}

std::expected<PictureSize, std::string> decode_jpeg(std::string_view bytes) {
    ErrorManager errors{};
    PictureSize size;
    if (!decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), errors, size)) {
        return std::unexpected(std::string("not a decodable JPEG: ") + errors.message);
    }
    return size;
}

}  // namespace fake_services
