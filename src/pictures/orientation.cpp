#include "pictures/orientation.hpp"

#include <charconv>
#include <utility>

#include "ordavine/tags_io.hpp"

namespace lexin {

int exif_orientation(const std::string& path) {
    // Only what can hold an EXIF block is read: a picture's other metadata
    // (a PNG text of any size among it) costs nothing here.
    const auto exif = ordavine::read_exif_tags(path);
    if (!exif) return 1;
    const auto found = exif->find("Orientation");
    if (found == exif->end()) return 1;
    int value = 0;
    const std::string& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > 8) return 1;
    return value;
}

Picture upright(Picture picture, int orientation) {
    if (orientation < 2 || orientation > 8) return picture;
    const std::size_t w = picture.size.width, h = picture.size.height;
    // Each orientation reads the stored picture across its columns (5 to 8)
    // or its rows, from the right, from the bottom, or both.
    const bool swaps = orientation >= 5;
    const bool from_right = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool from_bottom = orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    const std::size_t out_w = swaps ? h : w, out_h = swaps ? w : h;
    const auto channels = static_cast<std::size_t>(picture.channels);
    std::vector<std::uint8_t> pixels(picture.pixels.size());
    for (std::size_t y = 0; y < out_h; ++y) {
        for (std::size_t x = 0; x < out_w; ++x) {
            // The stored pixel that shows at (x, y).
            std::size_t sx = swaps ? y : x, sy = swaps ? x : y;
            if (from_right) sx = w - 1 - sx;
            if (from_bottom) sy = h - 1 - sy;
            const std::size_t from = (sy * w + sx) * channels, to = (y * out_w + x) * channels;
            for (std::size_t c = 0; c < channels; ++c) pixels[to + c] = picture.pixels[from + c];
        }
    }
    picture.pixels = std::move(pixels);
    picture.size = {static_cast<std::uint32_t>(out_w), static_cast<std::uint32_t>(out_h)};
    return picture;
}

}  // namespace lexin
