// image_to_base64 on a 24-megapixel JPEG and a 20-megapixel PNG, side by side
// with `vipsthumbnail -s 384` (Debian's libvips-tools) on the same files.
// The pictures are generated into /tmp on first use, never committed.
// vipsthumbnail runs as a child process, so its figures include its start-up
// (loading libvips and its modules): BM_vipsthumbnail_startup measures that
// on a 64x64 picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>  // needs size_t and FILE declared first
#include <png.h>

#include "pictures/image_to_base64.hpp"

namespace {

constexpr std::uint32_t jpeg_width = 6000, jpeg_height = 4000;  // 24 MP
constexpr std::uint32_t png_width = 5472, png_height = 3648;    // 20 MP

// A photo-like RGB row: smooth gradients, some detail and a little noise, so
// neither codec meets an unrealistically easy or hard picture.
void fill_row(std::vector<std::uint8_t>& row, std::uint32_t width, std::uint32_t y, std::uint32_t& noise) {
    for (std::uint32_t x = 0; x < width; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const int grain = static_cast<int>((noise >> 28) & 7) - 4;
        const double wave = std::sin(x * 0.013) * std::cos(y * 0.009) * 60.0;
        const int base[3] = {static_cast<int>(x * 160.0 / width + wave), static_cast<int>(y * 180.0 / 4000 + 40),
                             static_cast<int>(120 - wave)};
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(base[c] + grain, 0, 255));
    }
}

std::string make_jpeg(std::uint32_t width = jpeg_width, std::uint32_t height = jpeg_height) {
    const std::string path =
        "/tmp/lexin_bench_" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
    if (std::filesystem::exists(path)) return path;
    FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    jpeg_stdio_dest(&codec, file);
    codec.image_width = width;
    codec.image_height = height;
    codec.input_components = 3;
    codec.in_color_space = JCS_RGB;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, 90, TRUE);
    jpeg_start_compress(&codec, TRUE);
    std::vector<std::uint8_t> row(width * 3);
    std::uint32_t noise = 1;
    while (codec.next_scanline < height) {
        fill_row(row, width, codec.next_scanline, noise);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&codec, &r, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    std::fclose(file);
    return path;
}

std::string make_png() {
    const std::string path = "/tmp/lexin_bench_20mp.png";
    if (std::filesystem::exists(path)) return path;
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_width, png_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(png_width * 3);
    std::uint32_t noise = 1;
    for (std::uint32_t y = 0; y < png_height; ++y) {
        fill_row(row, png_width, y, noise);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return path;
}

void run_ours(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        auto encoded = lexin::image_to_base64(path);
        if (!encoded) state.SkipWithError(encoded.error().c_str());
        benchmark::DoNotOptimize(encoded);
    }
}

void run_command(benchmark::State& state, const std::string& command) {
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

std::string vipsthumbnail(const std::string& path) {
    return "vipsthumbnail -s 384 '" + path + "' -o '/tmp/lexin_bench_vips_%s.jpg[Q=75]'";
}

void BM_image_to_base64_jpeg_24mp(benchmark::State& state) { run_ours(state, make_jpeg()); }
void BM_vipsthumbnail_jpeg_24mp(benchmark::State& state) { run_command(state, vipsthumbnail(make_jpeg())); }
void BM_image_to_base64_png_20mp(benchmark::State& state) { run_ours(state, make_png()); }
void BM_vipsthumbnail_png_20mp(benchmark::State& state) { run_command(state, vipsthumbnail(make_png())); }
void BM_vipsthumbnail_startup(benchmark::State& state) { run_command(state, vipsthumbnail(make_jpeg(64, 64))); }

}  // namespace

BENCHMARK(BM_image_to_base64_jpeg_24mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_vipsthumbnail_jpeg_24mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_image_to_base64_png_20mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_vipsthumbnail_png_20mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_vipsthumbnail_startup)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
