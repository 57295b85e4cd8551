/*
 * Makes PNG and JPEG pictures for tests and takes a JPEG apart into facts that a test can compare.
 * PNG rows go straight to a file, while a JPEG is compressed in memory and then stored through
 * write_file. read_jpeg works on bytes, so a stored file passes through read_file first. A PNG
 * file that cannot be created and text that is not Base64 throw std::runtime_error, whereas
 * libjpeg's standard error handler ends the process on a fatal error.
 */
#include "picture_fixtures.hpp"

#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fixtures {

void write_png(const std::string& path, const PngFixture& fixture) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot create " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bit_depth, fixture.color_type,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!fixture.palette.empty()) {
        std::vector<png_color> colours;
        // Takes whole triples only: 7 bytes give two colours and the last byte is ignored.
        for (std::size_t i = 0; i + 2 < fixture.palette.size(); i += 3)
            colours.push_back({fixture.palette[i], fixture.palette[i + 1], fixture.palette[i + 2]});
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    // Palette and transparency must both be set before png_write_info, which writes them out ahead
    // of the picture data.
    if (!fixture.transparency.empty())
        png_set_tRNS(png, info, fixture.transparency.data(), static_cast<int>(fixture.transparency.size()), nullptr);
    png_write_info(png, info);
    std::vector<std::uint8_t> row;
    // One row for the whole picture: width 3 and pixel {10, 20, 30} give 9 bytes. It is used only
    // when pixels is empty.
    for (std::uint32_t x = 0; x < fixture.width; ++x) row.insert(row.end(), fixture.pixel.begin(), fixture.pixel.end());
    // 18 bytes of pixels at height 3 make rows of 6 bytes. The max avoids dividing by zero at
    // height 0.
    const std::size_t row_bytes = fixture.pixels.size() / std::max<std::uint32_t>(fixture.height, 1);
    // Gives 7 passes for Adam7 and 1 otherwise. Each pass is handed every full row, and libpng
    // picks out the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = 0; y < fixture.height; ++y)
            png_write_row(png, fixture.pixels.empty() ? row.data() : fixture.pixels.data() + row_bytes * y);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void write_jpeg(const std::string& path, std::uint32_t width, std::uint32_t height, J_COLOR_SPACE color_space,
                const std::vector<std::uint8_t>& pixel, bool as_ycck, bool progressive) {
    jpeg_compress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&codec, &buffer, &length);
    codec.image_width = width;
    codec.image_height = height;
    codec.input_components = static_cast<int>(pixel.size());
    codec.in_color_space = color_space;
    // Needs in_color_space already set, and resets the other parameters, so the colour space,
    // quality and progression calls must come after it.
    jpeg_set_defaults(&codec);
    if (as_ycck) jpeg_set_colorspace(&codec, JCS_YCCK);
    jpeg_set_quality(&codec, 95, TRUE);
    // The scan script depends on the stored colour space, so this follows the switch to YCCK.
    if (progressive) jpeg_simple_progression(&codec);
    jpeg_start_compress(&codec, TRUE);
    std::vector<std::uint8_t> row;
    for (std::uint32_t x = 0; x < width; ++x) row.insert(row.end(), pixel.begin(), pixel.end());
    while (codec.next_scanline < height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&codec, &r, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    // Only after jpeg_finish_compress do buffer and length describe the complete picture. libjpeg
    // allocated the buffer with malloc, so it is freed here once written.
    write_file(path, std::string(reinterpret_cast<char*>(buffer), length));
    std::free(buffer);
}

JpegFacts read_jpeg(const std::string& bytes) {
    JpegFacts facts;
    jpeg_decompress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&codec, TRUE);
    facts.width = codec.image_width;
    facts.height = codec.image_height;
    facts.components = codec.num_components;
    // SOF0 is the baseline frame marker; libjpeg-turbo has no field for it.
    facts.baseline = !codec.progressive_mode && bytes.find("\xFF\xC0") != std::string::npos &&
                     bytes.find("\xFF\xC2") == std::string::npos;
    facts.full_sampling = true;
    // Colour subsampled as 4:2:0 gives the first component factors of 2x2, which makes this false.
    for (int c = 0; c < codec.num_components; ++c)
        facts.full_sampling = facts.full_sampling && codec.comp_info[c].h_samp_factor == 1 &&
                              codec.comp_info[c].v_samp_factor == 1;
    for (int i = 0; i < 64; ++i) {
        facts.luma_table[i] = codec.quant_tbl_ptrs[0]->quantval[i];
        // Three-component pictures keep their chroma table in slot 1; for others chroma_table
        // stays all zero.
        if (codec.num_components == 3) facts.chroma_table[i] = codec.quant_tbl_ptrs[1]->quantval[i];
    }
    jpeg_start_decompress(&codec);
    // The output sizes are set by jpeg_start_decompress. At width 5 in RGB the stride is 15, so
    // row 2 starts at byte 30; reading a row advances output_scanline.
    const std::size_t stride = std::size_t{codec.output_width} * codec.output_components;
    facts.pixels.resize(stride * codec.output_height);
    while (codec.output_scanline < codec.output_height) {
        JSAMPROW row = facts.pixels.data() + stride * codec.output_scanline;
        jpeg_read_scanlines(&codec, &row, 1);
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    return facts;
}

// A file that is missing gives an empty string, just as an empty one does.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// EVP_DecodeBlock counts padding as decoded zero bytes, so these are cut off afterwards: "TQ=="
// gets a buffer of 6 bytes, n is 3, padding is 2, and the one byte "M" remains.
std::string base64_decode(const std::string& text) {
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) throw std::runtime_error("not Base64");
    std::size_t padding = 0;
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
    bytes.resize(static_cast<std::size_t>(n) - padding);
    return bytes;
}

}  // namespace fixtures
