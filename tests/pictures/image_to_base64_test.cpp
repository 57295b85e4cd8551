#include "pictures/image_to_base64.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "ordavine/tags_io.hpp"
#include "picture_fixtures.hpp"
#include "pictures/thumbnail_size.hpp"
#include "runtime/working_memory.hpp"
#include "status_query.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

// ISO/IEC 10918-1 Annex K tables, natural order, each entry as quality 75 scales it.
std::array<std::uint16_t, 64> quality_75(const std::array<std::uint16_t, 64>& table) {
    std::array<std::uint16_t, 64> scaled{};
    for (int i = 0; i < 64; ++i) scaled[i] = static_cast<std::uint16_t>(std::clamp((table[i] * 50 + 50) / 100, 1, 255));
    return scaled;
}
constexpr std::array<std::uint16_t, 64> annex_k_luma = {
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<std::uint16_t, 64> annex_k_chroma = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The PNG chunk checksum (ISO 3309 CRC-32), for patching a header.
std::uint32_t png_crc(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

class ImageToBase64Test : public fixtures::TempFolderTest {
protected:
    // Encodes the picture and takes the JPEG apart, checking what every result shares.
    fixtures::JpegFacts encode(const std::string& file) {
        auto got = lexin::image_to_base64(file);
        EXPECT_TRUE(got.has_value()) << (got ? "" : got.error());
        if (!got) return {};
        EXPECT_EQ(got->media_type, "image/jpeg");
        EXPECT_EQ(got->base64.size() % 4, 0u);
        EXPECT_EQ(got->base64.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        const auto jpeg = fixtures::base64_decode(got->base64);
        EXPECT_EQ(got->base64.size(), (jpeg.size() + 2) / 3 * 4);
        auto facts = fixtures::read_jpeg(jpeg);
        EXPECT_TRUE(facts.baseline);
        EXPECT_TRUE(facts.full_sampling);
        EXPECT_EQ(facts.luma_table, quality_75(annex_k_luma));
        if (facts.components == 3) {
            EXPECT_EQ(facts.chroma_table, quality_75(annex_k_chroma));
        }
        return facts;
    }

    static void expect_colour(const fixtures::JpegFacts& facts, std::vector<int> colour, int tolerance) {
        ASSERT_EQ(facts.components, static_cast<int>(colour.size()));
        const std::size_t centre = (std::size_t{facts.height / 2} * facts.width + facts.width / 2) * colour.size();
        for (std::size_t c = 0; c < colour.size(); ++c)
            EXPECT_NEAR(facts.pixels[centre + c], colour[c], tolerance) << "component " << c;
    }
};

TEST(ThumbnailSize, TwoStagesWithTheirRounding) {
    struct Case { std::uint32_t w, h, tw, th; };
    // 383 x 383: 383 x (384 / 383) is just below 384 in single precision, so
    // the box is the picture's own size and it is kept.
    const Case cases[] = {
        {1000, 500, 384, 192}, {100, 50, 384, 192}, {200, 200, 384, 384}, {384, 384, 384, 384},
        {385, 100, 381, 99},   {592, 296, 382, 191}, {10000, 1, 1, 1},   {1, 10000, 1, 1},
        {1, 1, 384, 384},      {6000, 4000, 384, 256}, {4000, 3000, 384, 288}, {383, 383, 383, 383}, {3001, 17, 353, 2},
    };
    for (const auto& c : cases) {
        const auto got = lexin::thumbnail_size({c.w, c.h});
        EXPECT_EQ(got, (lexin::PictureSize{c.tw, c.th})) << c.w << "x" << c.h << " gave " << got.width << "x"
                                                          << got.height;
    }
}

TEST_F(ImageToBase64Test, SizeTableDecodedBack) {
    struct Case { std::uint32_t w, h, tw, th; bool jpeg; };
    const Case cases[] = {
        {1000, 500, 384, 192, false}, {100, 50, 384, 192, false}, {200, 200, 384, 384, true},
        {384, 384, 384, 384, false},  {385, 100, 381, 99, true},  {592, 296, 382, 191, false},
        {10000, 1, 1, 1, false},      {4000, 3000, 384, 288, true}, {3001, 17, 353, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::string file = path(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.jpeg ? ".JPG" : ".png"));
        if (c.jpeg) fixtures::write_jpeg(file, c.w, c.h, JCS_RGB, {30, 160, 220});
        else fixtures::write_png(file, {.width = c.w, .height = c.h, .pixel = {30, 160, 220}});
        const auto facts = encode(file);
        EXPECT_EQ(facts.width, c.tw);
        EXPECT_EQ(facts.height, c.th);
        expect_colour(facts, {30, 160, 220}, 6);
    }
}

TEST_F(ImageToBase64Test, TransparentPixelsKeepTheirStoredColour) {
    const std::string file = path("clear.png");
    fixtures::write_png(file, {.width = 50, .height = 40, .color_type = PNG_COLOR_TYPE_RGB_ALPHA,
                               .pixel = {200, 40, 90, 0}});
    expect_colour(encode(file), {200, 40, 90}, 6);
}

TEST_F(ImageToBase64Test, PngLayoutsBecomeEightBitGreyOrRgb) {
    struct Case { const char* name; fixtures::PngFixture png; std::vector<int> colour; };
    const Case cases[] = {
        {"rgb16.png", {.width = 20, .height = 10, .bit_depth = 16, .pixel = {0xC8, 0x00, 0x28, 0xFF, 0x5A, 0x00}},
         {200, 40, 90}},
        {"rgba16.png", {.width = 20, .height = 10, .color_type = PNG_COLOR_TYPE_RGB_ALPHA, .bit_depth = 16,
                        .pixel = {0xC8, 0x00, 0x28, 0xFF, 0x5A, 0x00, 0x00, 0x00}}, {200, 40, 90}},
        {"grey16.png", {.width = 20, .height = 10, .color_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 16,
                        .pixel = {0x96, 0x00}}, {150}},
        {"interlaced.png", {.width = 300, .height = 200, .pixel = {200, 40, 90}, .interlaced = true}, {200, 40, 90}},
        {"grey_alpha.png", {.width = 20, .height = 10, .color_type = PNG_COLOR_TYPE_GRAY_ALPHA,
                            .pixel = {150, 0}}, {150}},
        {"grey1.png", {.width = 16, .height = 8, .color_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 1,
                       .pixel = {0xFF, 0xFF}}, {255}},
        {"palette.png", {.width = 20, .height = 10, .color_type = PNG_COLOR_TYPE_PALETTE,
                         .pixel = {1}, .palette = {0, 0, 0, 200, 40, 90}, .transparency = {255, 0}},
         {200, 40, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        fixtures::write_png(file, c.png);
        expect_colour(encode(file), c.colour, 6);
    }
}

// An interlaced PNG's passes are summed into the same blocks as the plain
// picture's rows: the service gets the same picture either way, for every
// layout, and for sizes that shrink by 8, by 2 and not at all, with blocks
// cut short at the edges.
TEST_F(ImageToBase64Test, InterlacedPngsGiveWhatThePlainPictureGives) {
    struct Layout { const char* name; int color_type, bit_depth, bytes_per_pixel; };
    const Layout layouts[] = {{"rgb", PNG_COLOR_TYPE_RGB, 8, 3},
                              {"grey16", PNG_COLOR_TYPE_GRAY, 16, 2},
                              {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, 4}};
    const lexin::PictureSize sizes[] = {{3001, 17}, {1001, 777}, {50, 40}};
    for (const auto& layout : layouts) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(layout.name) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            fixtures::PngFixture png{.width = size.width, .height = size.height, .color_type = layout.color_type,
                                     .bit_depth = layout.bit_depth};
            png.pixels.resize(std::size_t{size.width} * size.height * layout.bytes_per_pixel);
            for (std::size_t i = 0; i < png.pixels.size(); ++i)
                png.pixels[i] = static_cast<std::uint8_t>((i * 7919 + i / 977 * 31) % 251);
            fixtures::write_png(path("plain.png"), png);
            png.interlaced = true;
            fixtures::write_png(path("interlaced.png"), png);
            const auto plain = lexin::image_to_base64(path("plain.png"));
            const auto interlaced = lexin::image_to_base64(path("interlaced.png"));
            ASSERT_TRUE(plain.has_value()) << plain.error();
            ASSERT_TRUE(interlaced.has_value()) << interlaced.error();
            EXPECT_EQ(plain->base64, interlaced->base64);
        }
    }
}

// A decoder reserves what it will take in the process's working-memory
// budget before it allocates, and waits while the budget lacks it: a
// progressive JPEG its coefficients (11.5 MB at 2400 x 1600), which a
// baseline one of that size and an interlaced PNG (18 MB of pixels) do not
// hold, so those two fit in the 8 MiB left while the progressive one waits.
TEST_F(ImageToBase64Test, DecodingWaitsForItsWorkingMemory) {
    const std::string baseline = path("baseline.jpg"), progressive = path("progressive.jpg");
    fixtures::write_jpeg(baseline, 2400, 1600, JCS_RGB, {30, 160, 220});
    fixtures::write_jpeg(progressive, 2400, 1600, JCS_RGB, {30, 160, 220}, false, true);
    const std::string interlaced = path("interlaced.png");
    fixtures::write_png(interlaced, {.width = 3000, .height = 2000, .pixel = {30, 160, 220}, .interlaced = true});

    constexpr std::size_t spare = 8u * 1024 * 1024;
    std::optional<lexin::runtime::WorkingMemory> others =
        lexin::runtime::reserve_working_memory(lexin::runtime::working_memory_bytes - spare);
    expect_colour(encode(baseline), {30, 160, 220}, 6);
    expect_colour(encode(interlaced), {30, 160, 220}, 6);
    auto waiting = std::async(std::launch::async, [&] { return encode(progressive); });
    while (lexin::runtime::working_memory_waiting() != 1 &&
           waiting.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        std::this_thread::yield();
    EXPECT_EQ(lexin::runtime::working_memory_waiting(), 1u) << "decoded without reserving its coefficients";
    others.reset();
    expect_colour(waiting.get(), {30, 160, 220}, 6);
}

TEST_F(ImageToBase64Test, CmykJpegsAreConvertedToRgb) {
    // ImageMagick writes Adobe-style (inverted) CMYK, as Photoshop does.
    const std::string made = path("cmyk.jpg");
    const std::string command = "convert -size 64x48 xc:'rgb(200,40,90)' -colorspace CMYK -quality 95 '" + made + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_EQ(fixtures::read_jpeg(fixtures::read_file(made)).components, 4);
    // The same colour as inverted CMYK stored as YCCK, written by libjpeg.
    const std::string ycck = path("ycck.jpeg");
    fixtures::write_jpeg(ycck, 64, 48, JCS_CMYK, {200, 40, 90, 255}, true);
    for (const auto& file : {made, ycck}) {
        SCOPED_TRACE(file);
        expect_colour(encode(file), {200, 40, 90}, 8);
    }
}

TEST_F(ImageToBase64Test, GreyJpegStaysGrey) {
    const std::string file = path("grey.jpg");
    fixtures::write_jpeg(file, 800, 600, JCS_GRAYSCALE, {120});
    const auto facts = encode(file);
    EXPECT_EQ(facts.width, 384u);
    EXPECT_EQ(facts.height, 288u);
    expect_colour(facts, {120}, 4);
}

// A picture whose EXIF says it is shown turned is sent turned the same way.
TEST_F(ImageToBase64Test, ExifOrientationTurnsWhatIsSent) {
    struct Case { const char* name; const char* orientation; std::uint32_t tw, th; };
    const Case cases[] = {
        {"none.jpg", nullptr, 384, 192}, {"three.jpg", "3", 384, 192}, {"six.jpg", "6", 192, 384},
        {"eight.png", "8", 192, 384},    {"five.png", "5", 192, 384},  {"unknown.jpg", "9", 384, 192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        if (file.ends_with(".png")) fixtures::write_png(file, {.width = 40, .height = 20, .pixel = {30, 160, 220}});
        else fixtures::write_jpeg(file, 40, 20, JCS_RGB, {30, 160, 220});
        if (c.orientation) {
            ordavine::TagSet tags;
            tags.exif = {{"Orientation", c.orientation}};
            ASSERT_TRUE(ordavine::write_tags(file, tags).has_value());
        }
        const auto facts = encode(file);
        EXPECT_EQ(facts.width, c.tw);
        EXPECT_EQ(facts.height, c.th);
        expect_colour(facts, {30, 160, 220}, 6);
    }
}

TEST_F(ImageToBase64Test, FailureTexts) {
    const std::string jpeg_in_png = path("photo.png");
    fixtures::write_jpeg(jpeg_in_png, 10, 10, JCS_RGB, {1, 2, 3});
    const std::string no_extension = path("photo");
    fixtures::write_jpeg(no_extension, 10, 10, JCS_RGB, {1, 2, 3});
    const std::string gif = path("photo.gif");
    fixtures::write_file(gif, "GIF89a");
    const std::string damaged = path("damaged.jpg");
    fixtures::write_file(damaged, "not a picture at all");
    const std::string empty = path("empty.jpg");
    fixtures::write_file(empty, "");
    const std::string missing = path("missing.jpg");

    EXPECT_EQ(lexin::image_to_base64(empty).error(), "Image file is empty: " + empty);
    EXPECT_EQ(lexin::image_to_base64(missing).error(), "Image file not found: " + missing);
    for (const auto& file : {jpeg_in_png, no_extension, gif, damaged, path("folder.png")}) {
        if (file.ends_with("folder.png")) fs::create_directory(file);
        const auto got = lexin::image_to_base64(file);
        ASSERT_FALSE(got.has_value()) << file;
        const std::string prefix = "Failed to open image '" + file + "': ";
        const std::string suffix = ". The file may be corrupted or in an unsupported format.";
        EXPECT_TRUE(got.error().starts_with(prefix) && got.error().ends_with(suffix)) << got.error();
        EXPECT_GT(got.error().size(), prefix.size() + suffix.size()) << got.error();
    }
}

// The status is queried twice; a picture that goes between the two is named
// by the system's reason. The query stands in for the system's and removes
// the file right after the first answer.
TEST_F(ImageToBase64Test, FileGoneBetweenTheTwoStatusQueries) {
    fixtures::status_queries = 0;
    const std::string file = path("going.jpg");
    fixtures::write_jpeg(file, 10, 10, JCS_RGB, {1, 2, 3});
    const auto got = lexin::open_picture_to_encode(file, fixtures::removing_after_first_query);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "Failed to read file metadata: No such file or directory (os error 2)");
    EXPECT_EQ(fixtures::status_queries, 2);
}

// A picture opened under the lock is decoded from the open file afterwards:
// replaced meanwhile, the opened picture is the one sent; cut short in place,
// it gives a picture or the failure text, never a crash.
TEST_F(ImageToBase64Test, OpenedPictureIsTheOneDecoded) {
    const std::string file = path("photo.jpg");
    const std::string other = path("other.jpg");
    fixtures::write_jpeg(file, 300, 200, JCS_RGB, {200, 20, 40});
    fixtures::write_jpeg(other, 100, 100, JCS_RGB, {20, 200, 40});
    auto opened = lexin::open_picture_to_encode(file);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    fs::rename(other, file);
    auto got = lexin::encode_picture(std::move(*opened));
    ASSERT_TRUE(got.has_value()) << got.error();
    auto facts = fixtures::read_jpeg(fixtures::base64_decode(got->base64));
    EXPECT_EQ(facts.width, 384u);
    EXPECT_EQ(facts.height, 256u);
    expect_colour(facts, {200, 20, 40}, 6);

    for (const char* name : {"cut.jpg", "cut.png"}) {
        const std::string cut = path(name);
        if (fs::path(cut).extension() == ".jpg")
            fixtures::write_jpeg(cut, 300, 200, JCS_RGB, {1, 2, 3});
        else
            fixtures::write_png(cut, {.width = 300, .height = 200, .pixel = {1, 2, 3}});
        opened = lexin::open_picture_to_encode(cut);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        fs::resize_file(cut, 40);
        got = lexin::encode_picture(std::move(*opened));
        if (!got) {
            EXPECT_TRUE(got.error().starts_with("Failed to open image '" + cut + "': ")) << got.error();
        }
    }
}

// The most memory a child process reaches while it encodes `file`, in KiB.
long peak_kib_encoding(const std::string& file) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(lexin::image_to_base64(file) ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

// Compressed text chunks cost a few KiB each in the file and inflate to
// megabytes; they are skipped, not inflated and kept, so such a picture
// costs what the same picture without them does.
TEST_F(ImageToBase64Test, TextChunksAreSkippedNotInflated) {
    const std::string plain = path("plain.png");
    fixtures::write_png(plain, {.width = 64, .height = 64, .pixel = {10, 20, 30}});
    // One zTXt chunk of 4 MiB of text, made by libpng itself.
    const std::string with_text = path("with_text.png");
    {
        std::FILE* out = std::fopen(with_text.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, out);
        png_set_IHDR(png, info, 1, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        std::string text(4u << 20, 'a');
        char key[] = "Comment";
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_zTXt;
        chunk.key = key;
        chunk.text = text.data();
        chunk.text_length = text.size();
        png_set_text(png, info, &chunk, 1);
        png_write_info(png, info);
        png_byte row[1] = {0};
        png_write_row(png, row);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
    }
    const std::string text_file = fixtures::read_file(with_text);
    const std::size_t type = text_file.find("zTXt");
    ASSERT_NE(type, std::string::npos);
    const auto length =
        static_cast<std::size_t>((std::uint8_t(text_file[type - 4]) << 24) | (std::uint8_t(text_file[type - 3]) << 16) |
                                 (std::uint8_t(text_file[type - 2]) << 8) | std::uint8_t(text_file[type - 1]));
    const std::string chunk = text_file.substr(type - 4, length + 12);
    // 64 of them after the plain picture's header (its signature and IHDR
    // take 33 bytes): 256 MiB of text, were it kept.
    std::string bytes = fixtures::read_file(plain);
    std::string chunks;
    for (int i = 0; i < 64; ++i) chunks += chunk;
    bytes.insert(33, chunks);
    const std::string texts = path("texts.png");
    fixtures::write_file(texts, bytes);

    const long plain_kib = peak_kib_encoding(plain);
    const long texts_kib = peak_kib_encoding(texts);
    ASSERT_GT(plain_kib, 0);
    ASSERT_GT(texts_kib, 0);
    EXPECT_LT(texts_kib - plain_kib, 64 * 1024) << "plain " << plain_kib << " KiB, with texts " << texts_kib << " KiB";
}

// Cut-off and damaged pictures give an answer or the failure text, never a crash
// (the sanitizer build watches the decoders' memory use).
TEST_F(ImageToBase64Test, CutOffPicturesNeverCrash) {
    fixtures::write_jpeg(path("whole.jpg"), 120, 80, JCS_RGB, {10, 200, 30});
    fixtures::write_png(path("whole.png"), {.width = 120, .height = 80, .pixel = {10, 200, 30}});
    fixtures::write_png(path("whole_interlaced.png"),
                        {.width = 120, .height = 80, .pixel = {10, 200, 30}, .interlaced = true});
    for (const char* name : {"whole.jpg", "whole.png", "whole_interlaced.png"}) {
        const std::string bytes = fixtures::read_file(path(name));
        const std::string cut = path(std::string("cut_") + name);
        for (std::size_t length = 1; length < bytes.size(); length += 1 + length / 4) {
            std::string damaged = bytes.substr(0, length);
            fixtures::write_file(cut, damaged);
            const auto got = lexin::image_to_base64(cut);
            if (!got) {
                EXPECT_TRUE(got.error().starts_with("Failed to open image '" + cut + "': ")) << got.error();
            }
            damaged = bytes;
            damaged[length] = static_cast<char>(damaged[length] ^ 0x5A);
            fixtures::write_file(cut, damaged);
            (void)lexin::image_to_base64(cut);
        }
    }
}

// A small file that claims a huge picture is refused from its header,
// before any pixel memory is allocated.
TEST_F(ImageToBase64Test, HugeDeclaredSizesAreRefusedFromTheHeader) {
    const std::string png = path("huge.png");
    fixtures::write_png(png, {.width = 1, .height = 1, .color_type = PNG_COLOR_TYPE_RGB_ALPHA, .pixel = {1, 2, 3, 4}});
    std::string bytes = fixtures::read_file(png);
    // IHDR: width and height at bytes 16..23, its CRC at 29..32.
    const unsigned char dims[8] = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20};  // 20000 x 20000 RGBA: 1.6 GB
    bytes.replace(16, 8, reinterpret_cast<const char*>(dims), 8);
    const std::uint32_t crc = png_crc(bytes.substr(12, 17));
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
    fixtures::write_file(png, bytes);

    const std::string jpeg = path("huge.jpg");
    fixtures::write_jpeg(jpeg, 8, 8, JCS_RGB, {1, 2, 3});
    bytes = fixtures::read_file(jpeg);
    const std::size_t frame = bytes.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    bytes[frame + 5] = bytes[frame + 7] = static_cast<char>(0xEA);  // 60000 x 60000 x 3: 10.8 GB
    bytes[frame + 6] = bytes[frame + 8] = static_cast<char>(0x60);
    fixtures::write_file(jpeg, bytes);

    for (const auto& file : {png, jpeg}) {
        const auto got = lexin::image_to_base64(file);
        ASSERT_FALSE(got.has_value()) << file;
        EXPECT_NE(got.error().find("exceeds the decoding limit of 512 MiB"), std::string::npos) << got.error();
        EXPECT_TRUE(got.error().starts_with("Failed to open image '" + file + "': ")) << got.error();
    }
}

}  // namespace
