#pragma once

// Pictures made inside the tests, and a reader that takes an encoded JPEG
// apart again, both on libjpeg and libpng directly.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>  // needs size_t and FILE declared first

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct PngFixture {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int color_type = 2;  // PNG_COLOR_TYPE_*
    int bit_depth = 8;
    std::vector<std::uint8_t> pixel;          // one pixel's stored bytes, repeated everywhere
    std::vector<std::uint8_t> pixels;         // or every pixel's, row by row
    std::vector<std::uint8_t> palette;        // RGB triples, for palette pictures
    std::vector<std::uint8_t> transparency;   // tRNS alpha per palette entry
    bool interlaced = false;                  // Adam7
};
void write_png(const std::string& path, const PngFixture& fixture);

// A JPEG of one colour in `color_space` (JCS_RGB, JCS_GRAYSCALE, JCS_CMYK
// stored as JCS_YCCK when `as_ycck`); `pixel` has one value per component.
// Baseline, or progressive in libjpeg's usual scans.
void write_jpeg(const std::string& path, std::uint32_t width, std::uint32_t height, J_COLOR_SPACE color_space,
                const std::vector<std::uint8_t>& pixel, bool as_ycck = false, bool progressive = false);

struct JpegFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
    bool baseline = false;       // an SOF0 frame, not progressive
    bool full_sampling = false;  // every component 1x1
    std::array<std::uint16_t, 64> luma_table{};    // natural order
    std::array<std::uint16_t, 64> chroma_table{};  // natural order, when 3 components
    std::vector<std::uint8_t> pixels;               // decoded RGB or grey
};
JpegFacts read_jpeg(const std::string& bytes);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::string base64_decode(const std::string& text);

}  // namespace fixtures
