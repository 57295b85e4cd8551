/*
 * Draws an artificial landscape row by row and keeps it as a JPEG or PNG in /tmp, where later
 * calls for the same kind and size find it. camera_picture settles the size and, when no file
 * exists yet, hands a fresh Scene to the writer for the format, which pulls the rows from it.
 * Fixed seeds make the picture repeatable, but the noise generator moves on with each row, so rows
 * must be asked for once each, top to bottom.
 */
#include "camera_picture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>  // needs size_t and FILE declared first
#include <png.h>

namespace bench {

namespace {

struct KindInfo {
    PictureKind kind;
    const char* name;
    const char* extension;
    std::uint32_t width, height;
    // Sensor noise and fine texture: a camera's JPEG at quality 92 keeps more
    // of them than the PNG a photographer exports, whose size they set.
    float noise, grain;
};

constexpr std::array<KindInfo, 5> kinds{{
    {PictureKind::jpeg, "jpeg", "jpg", 6000, 4000, 11.0f, 30.0f},
    {PictureKind::jpeg_progressive, "progressive", "jpg", 6000, 4000, 11.0f, 30.0f},
    {PictureKind::jpeg_progressive_420, "progressive-420", "jpg", 6000, 4000, 11.0f, 30.0f},
    {PictureKind::png, "png", "png", 5472, 3648, 0.7f, 12.0f},
    {PictureKind::png_interlaced, "interlaced", "png", 5472, 3648, 0.7f, 12.0f},
}};

// The search result is used without a test against end(), so a new PictureKind needs its entry in
// kinds before it is passed here.
const KindInfo& info(PictureKind kind) {
    return *std::find_if(kinds.begin(), kinds.end(), [&](const KindInfo& k) { return k.kind == kind; });
}

struct Random {
    std::uint32_t state;
    float uniform() {  // 0..1
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216 and 1 is
        // never reached.
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
    // Four uniform values sum to mean 2 and variance 4/12; taking off 2 and scaling by the square
    // root of 3 gives mean 0 and variance 1, with nothing beyond about 3.46 either way.
    float normal() { return (uniform() + uniform() + uniform() + uniform() - 2.0f) * 1.7320508f; }
};

// Smoothly interpolated random values on a lattice of `cell` pixels: shapes
// when the cells are large, texture (leaves, fabric, gravel) when small.
class ValueNoise {
public:
    // The two extra columns and rows give at() a right and a lower neighbour at the far edges. A
    // width of 6000 with cells of 600 makes 12 columns; x = 5999 falls in cell 9 and reads columns
    // 9 and 10.
    ValueNoise(std::uint32_t width, std::uint32_t height, float cell, std::uint32_t seed)
        : cell_(cell), columns_(static_cast<std::uint32_t>(width / cell) + 2) {
        Random random{seed};
        values_.resize(std::size_t{columns_} * (static_cast<std::uint32_t>(height / cell) + 2));
        for (float& v : values_) v = random.uniform() * 2.0f - 1.0f;
    }

    float at(float x, float y) const {
        const float gx = x / cell_, gy = y / cell_;
        const auto cx = static_cast<std::uint32_t>(gx), cy = static_cast<std::uint32_t>(gy);
        const float fx = smooth(gx - cx), fy = smooth(gy - cy);
        const float* top = &values_[std::size_t{cy} * columns_ + cx];
        const float* bottom = top + columns_;
        return (top[0] + (top[1] - top[0]) * fx) * (1 - fy) + (bottom[0] + (bottom[1] - bottom[0]) * fx) * fy;
    }

private:
    // The slope is zero at 0 and 1, so neighbouring cells meet without a crease; 0.25 becomes
    // 0.15625.
    static float smooth(float t) { return t * t * (3 - 2 * t); }
    float cell_;
    std::uint32_t columns_;
    std::vector<float> values_;
};

// Rows of a landscape: a sky over a textured ground, under sensor noise.
class Scene {
public:
    // Cells follow the longer side, so a small picture keeps the same layout; 6000 pixels give
    // cells of 600, 40 and 6.
    Scene(std::uint32_t width, std::uint32_t height, const KindInfo& kind)
        : width_(width),
          height_(height),
          noise_(kind.noise),
          grain_(kind.grain),
          shapes_(width, height, std::max(width, height) / 10.0f, 11),
          texture_(width, height, std::max(width, height) / 150.0f, 23),
          fine_(width, height, std::max(width, height) / 1200.0f + 1.0f, 37),
          random_{7} {}

    void fill_row(std::uint32_t y, std::vector<std::uint8_t>& row) {
        const float v = static_cast<float>(y) / height_;
        const float horizon = 0.45f;
        for (std::uint32_t x = 0; x < width_; ++x) {
            const float shape = shapes_.at(static_cast<float>(x), static_cast<float>(y));
            // Sky turns to land over a twelfth of the height: with shape 0, ground is 0 down to v
            // = 0.45 and 1 from about 0.533. The shape moves that band by up to 0.08.
            const float ground = std::clamp((v - horizon + 0.08f * shape) * 12.0f, 0.0f, 1.0f);
            const float detail = texture_.at(static_cast<float>(x), static_cast<float>(y)) * 28.0f +
                                 fine_.at(static_cast<float>(x), static_cast<float>(y)) * grain_;
            const float sky[3] = {120 + 60 * v, 160 + 50 * v, 225 - 20 * v};
            const float land[3] = {95 + 40 * shape, 110 + 30 * shape, 60 + 20 * shape};
            for (int c = 0; c < 3; ++c) {
                const float tone = sky[c] + (land[c] - sky[c]) * ground + detail * (0.25f + ground);
                // Clamped before the cast, since converting a float outside a byte's range is
                // undefined. Each channel draws its own noise.
                row[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(tone + random_.normal() * noise_, 0.0f, 255.0f));
            }
        }
    }

private:
    std::uint32_t width_, height_;
    float noise_, grain_;
    ValueNoise shapes_, texture_, fine_;
    Random random_;
};

struct File {
    std::FILE* handle;
    explicit File(const std::string& path) : handle(std::fopen(path.c_str(), "wb")) {
        if (handle == nullptr) throw std::runtime_error("cannot write " + path);
    }
    ~File() { std::fclose(handle); }
};

void write_jpeg(const std::string& path, Scene& scene, std::uint32_t width, std::uint32_t height, PictureKind kind) {
    File file(path);
    jpeg_compress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    jpeg_stdio_dest(&codec, file.handle);
    codec.image_width = width;
    codec.image_height = height;
    codec.input_components = 3;
    codec.in_color_space = JCS_RGB;
    // Depends on in_color_space and resets quality, sampling and scans, so it has to stand between
    // the input fields and the settings below.
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, 92, TRUE);
    // 4:2:2, as cameras write; the 4:2:0 variant halves the colour's rows too.
    codec.comp_info[0].h_samp_factor = 2;
    codec.comp_info[0].v_samp_factor = kind == PictureKind::jpeg_progressive_420 ? 2 : 1;
    if (kind != PictureKind::jpeg) jpeg_simple_progression(&codec);  // the script of `jpegtran -progressive`
    jpeg_start_compress(&codec, TRUE);
    std::vector<std::uint8_t> row(std::size_t{width} * 3);
    while (codec.next_scanline < height) {
        scene.fill_row(codec.next_scanline, row);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&codec, &r, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
}

void write_png(const std::string& path, Scene& scene, std::uint32_t width, std::uint32_t height, PictureKind kind) {
    // The rows are made once and kept: an interlaced picture is written in passes over them.
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 3);
    std::vector<png_bytep> rows(height);
    std::vector<std::uint8_t> row(std::size_t{width} * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        scene.fill_row(y, row);
        rows[y] = pixels.data() + std::size_t{width} * 3 * y;
        std::copy(row.begin(), row.end(), rows[y]);
    }
    File file(path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop png_info = png_create_info_struct(png);
    png_init_io(png, file.handle);
    png_set_IHDR(png, png_info, width, height, 8, PNG_COLOR_TYPE_RGB,
                 kind == PictureKind::png_interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // libpng keeps these pointers rather than the pixels, so rows and pixels must stay alive and
    // unmoved until png_write_png returns.
    png_set_rows(png, png_info, rows.data());
    png_write_png(png, png_info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &png_info);
}

}  // namespace

std::optional<PictureKind> picture_kind(std::string_view name) {
    for (const auto& k : kinds)
        if (name == k.name) return k.kind;
    return std::nullopt;
}

const char* kind_name(PictureKind kind) { return info(kind).name; }

bool is_jpeg(PictureKind kind) { return std::string_view(info(kind).extension) == "jpg"; }

std::string camera_picture(PictureKind kind, std::uint32_t width, std::uint32_t height) {
    const KindInfo& k = info(kind);
    // A single zero is enough to replace both dimensions with the kind's full size.
    if (width == 0 || height == 0) {
        width = k.width;
        height = k.height;
    }
    const std::string path = "/tmp/lexin_bench_camera_" + std::string(k.name) + "_" + std::to_string(width) + "x" +
                             std::to_string(height) + "." + k.extension;
    // The name holds only kind and size, so after a change to the scene or the encoder settings
    // the old file is still returned until it is deleted.
    if (std::filesystem::exists(path)) return path;
    // Made under another name and renamed, so a run cut short leaves no half picture to be taken up later.
    const std::string part = path + ".part";
    Scene scene(width, height, k);
    if (is_jpeg(kind))
        write_jpeg(part, scene, width, height, kind);
    else
        write_png(part, scene, width, height, kind);
    // The writer has closed its file by now, through File's destructor, so the complete picture
    // appears under its final name in one step.
    std::filesystem::rename(part, path);
    return path;
}

}  // namespace bench
