// image_to_base64 on a 24-megapixel JPEG and a 20-megapixel PNG, side by side
// with `vipsthumbnail -s 384` (Debian's libvips-tools) on the same files.
// The pictures are generated into /tmp on first use, never committed.
// vipsthumbnail runs as a child process, and its start-up (loading libvips
// and its modules, which alone takes longer than a picture on a busy machine
// and varies more) is not part of its work on a picture. So each run gives it
// the picture once and then the picture and K more copies in one call; the
// difference, divided by K, is its own work on one picture, with no start-up
// in it and no guess of what start-up costs. It works on one thread, as
// image_to_base64 does (VIPS_CONCURRENCY=1 unless set otherwise): its pool
// of threads adds CPU time on a busy machine that is not work on the
// picture, which would flatter the ratio. Wall and CPU time are both
// shown: on a busy machine the CPU time is the steadier figure. Each figure
// is the median of the runs, and each ratio the median of the runs' ratios.
//
//     image_to_base64_bench [RUNS]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

struct Cost {
    double wall_ms = 0;
    double cpu_ms = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double wall_ms_now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double own_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double children_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One call of image_to_base64 on `path`.
Cost ours_once(const std::string& path) {
    const double w0 = wall_ms_now(), c0 = own_cpu_ms();
    if (!lexin::image_to_base64(path)) {
        std::fprintf(stderr, "image_to_base64 failed on %s\n", path.c_str());
        std::exit(1);
    }
    return {wall_ms_now() - w0, own_cpu_ms() - c0};
}

constexpr int vips_copies = 4;  // K

void run_vipsthumbnail(const std::vector<std::string>& paths) {
    std::string command = "vipsthumbnail -s 384";
    for (const auto& path : paths) command += " '" + path + "'";
    command += " -o '/tmp/lexin_bench_vips_%s.jpg[Q=75]'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s (is libvips-tools installed?)\n", command.c_str());
        std::exit(1);
    }
}

std::vector<std::string> path_and_copies(const std::string& path) {
    std::vector<std::string> copies{path};
    for (int k = 1; k <= vips_copies; ++k) {
        const auto copy = std::filesystem::path("/tmp") / ("lexin_bench_copy" + std::to_string(k) + "_" +
                                                           std::filesystem::path(path).filename().string());
        if (!std::filesystem::exists(copy)) std::filesystem::copy_file(path, copy);
        copies.push_back(copy.string());
    }
    return copies;
}

// vipsthumbnail's own work on one picture: (one call on 1 + K copies - one
// call on 1 copy) / K.
Cost vips_once(const std::vector<std::string>& copies) {
    const std::vector<std::string> one{copies.front()};
    const double w0 = wall_ms_now(), c0 = children_cpu_ms();
    run_vipsthumbnail(one);
    const double w1 = wall_ms_now(), c1 = children_cpu_ms();
    run_vipsthumbnail(copies);
    const double w2 = wall_ms_now(), c2 = children_cpu_ms();
    return {((w2 - w1) - (w1 - w0)) / vips_copies, ((c2 - c1) - (c1 - c0)) / vips_copies};
}

// Ours and the anchor take turns, run by run, so that a slower spell of the
// machine weighs on both alike; the ratio is the median of the runs' ratios.
void compare(const char* name, int runs, const std::string& path) {
    const auto copies = path_and_copies(path);
    ours_once(path);  // to warm up
    run_vipsthumbnail(copies);
    std::vector<double> my_wall, my_cpu, its_wall, its_cpu, wall_ratio, cpu_ratio;
    for (int i = 0; i < runs; ++i) {
        const Cost mine = ours_once(path);
        const Cost anchor = vips_once(copies);
        my_wall.push_back(mine.wall_ms);
        my_cpu.push_back(mine.cpu_ms);
        its_wall.push_back(anchor.wall_ms);
        its_cpu.push_back(anchor.cpu_ms);
        wall_ratio.push_back(mine.wall_ms / anchor.wall_ms);
        cpu_ratio.push_back(mine.cpu_ms / anchor.cpu_ms);
    }
    std::printf("%-13s wall %7.1f ms | %7.1f ms | %5.2fx    cpu %7.1f ms | %7.1f ms | %5.2fx\n", name,
                median(my_wall), median(its_wall), median(wall_ratio), median(my_cpu), median(its_cpu),
                median(cpu_ratio));
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string jpeg = make_jpeg(), png = make_png();
    ::setenv("VIPS_CONCURRENCY", "1", 0);
    std::printf(
        "median of %d runs, ours and vipsthumbnail in turn; vipsthumbnail's own work is (1 call on %d copies - 1 call on 1) / %d, "
        "so its start-up is not in it; VIPS_CONCURRENCY=%s\n",
        runs, vips_copies + 1, vips_copies, std::getenv("VIPS_CONCURRENCY"));
    std::printf("%-13s      %10s | %10s | ratio   %14s | %10s | ratio\n", "", "ours", "vips", "ours", "vips");
    compare("JPEG 24 MP", runs, jpeg);
    compare("PNG 20 MP", runs, png);
}
