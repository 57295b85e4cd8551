// image_to_base64 on camera-like pictures (bench/camera_picture.hpp) beside
// its floor, the decoding alone (`djpeg -scale 1/8`, or a bare libpng read of
// every row), and its peer `vipsthumbnail -s 384` (Debian's libvips-tools).
//
// All three run the same way: as a child process, once on the picture and
// once on a 16 x 16 picture of the same kind, taking turns run by run; the
// difference is its work on the picture, with its start-up (loading libvips
// and its modules alone takes longer than a picture on a busy machine) taken
// out alike for every side. vipsthumbnail works on one thread, as
// image_to_base64 does (VIPS_CONCURRENCY=1 unless set otherwise). The CPU
// time (user + system) is the steadier figure on a shared machine; each
// figure is the median of the runs, and each ratio the median of the runs'
// ratios.
//
//     image_to_base64_bench [RUNS] [KIND ...]     KIND as camera_picture takes it; all when none
//     image_to_base64_bench --encode FILE          one image_to_base64 (the child of "ours")
//     image_to_base64_bench --read-png FILE        every row read with libpng alone (the PNG floor)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

#include "camera_picture.hpp"
#include "pictures/image_to_base64.hpp"
#include "runtime/allocator_bounds.hpp"

extern char** environ;

namespace {

int encode(const char* path) {
    const auto encoded = lexin::image_to_base64(path);
    if (encoded) return 0;
    std::fprintf(stderr, "%s\n", encoded.error().c_str());
    return 1;
}

// What any program decoding the PNG must do at least: inflate and unfilter
// every row, with libpng's own settings.
int read_png(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return 1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return 1;
    png_init_io(png, file);
    png_read_info(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    // An interlaced picture pass by pass, each pass's pixels put in their place in the row.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return 0;
}

struct Cost {
    double wall_ms = 0;
    double cpu_ms = 0;
};

Cost run_child(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s (is libvips-tools installed?)\n", command[0].c_str());
        std::exit(1);
    }
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {std::chrono::duration<double, std::milli>(end - start).count(), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

// A side's work on the picture: its run on the picture less its run on the small one.
struct Side {
    const char* name;
    std::vector<std::string> (*command)(const std::string& self, const std::string& path);

    Cost work(const std::string& self, const std::string& picture, const std::string& small) const {
        const Cost whole = run_child(command(self, picture));
        const Cost start_up = run_child(command(self, small));
        return {whole.wall_ms - start_up.wall_ms, whole.cpu_ms - start_up.cpu_ms};
    }
};

std::vector<std::string> ours(const std::string& self, const std::string& path) { return {self, "--encode", path}; }
std::vector<std::string> djpeg(const std::string&, const std::string& path) {
    return {"djpeg", "-scale", "1/8", "-outfile", "/dev/null", path};
}
std::vector<std::string> libpng(const std::string& self, const std::string& path) { return {self, "--read-png", path}; }
std::vector<std::string> vips(const std::string&, const std::string& path) {
    return {"vipsthumbnail", "-s", "384", path, "-o", "/tmp/lexin_bench_vips_%s.jpg[Q=75]"};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void compare(const std::string& self, int runs, bench::PictureKind kind) {
    const std::string picture = bench::camera_picture(kind);
    const std::string small = bench::camera_picture(kind, 16, 16);
    const bool jpeg = bench::is_jpeg(kind);
    const Side sides[] = {{"ours", &ours},
                          {jpeg ? "djpeg -scale 1/8" : "libpng rows", jpeg ? &djpeg : &libpng},
                          {"vipsthumbnail", &vips}};
    for (const Side& side : sides) side.work(self, picture, small);  // to warm up
    std::vector<double> cpu[3], wall[3], to_floor, to_peer;
    for (int i = 0; i < runs; ++i) {
        Cost costs[3];
        for (int s = 0; s < 3; ++s) {
            costs[s] = sides[s].work(self, picture, small);
            cpu[s].push_back(costs[s].cpu_ms);
            wall[s].push_back(costs[s].wall_ms);
        }
        to_floor.push_back(costs[0].cpu_ms / costs[1].cpu_ms);
        to_peer.push_back(costs[0].cpu_ms / costs[2].cpu_ms);
    }
    const char* goal = kind == bench::PictureKind::jpeg  ? "(goal <= 1.10)"
                       : kind == bench::PictureKind::png ? "(goal <= 1.15)"
                                                         : "";
    std::printf(
        "%-16s ours %6.1f ms (wall %6.1f) | %-16s %6.1f ms, ours %.2fx %-14s | vipsthumbnail %6.1f ms, ours %.2fx\n",
        bench::kind_name(kind), median(cpu[0]), median(wall[0]), sides[1].name, median(cpu[1]), median(to_floor), goal,
        median(cpu[2]), median(to_peer));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    lexin::runtime::bound_allocator();  // as the program does
    if (argc == 3 && std::strcmp(argv[1], "--encode") == 0) return encode(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--read-png") == 0) return read_png(argv[2]);
    int runs = 9;
    std::vector<bench::PictureKind> kinds;
    for (int i = 1; i < argc; ++i) {
        if (const auto kind = bench::picture_kind(argv[i]))
            kinds.push_back(*kind);
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    if (kinds.empty())
        for (const char* name : {"jpeg", "progressive", "progressive-420", "png", "interlaced"})
            kinds.push_back(*bench::picture_kind(name));
    ::setenv("VIPS_CONCURRENCY", "1", 0);
    std::printf(
        "CPU time, median of %d runs; each side a child process, less its run on a 16x16 picture of the same "
        "kind; VIPS_CONCURRENCY=%s\n",
        runs, std::getenv("VIPS_CONCURRENCY"));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const auto kind : kinds) compare(self, runs, kind);
}
