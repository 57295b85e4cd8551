#include "pictures/lanczos.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

lexin::Picture run(const std::vector<std::uint8_t>& pixels, lexin::PictureSize from, lexin::PictureSize to,
                   int channels) {
    lexin::LanczosResampler resampler(from, to, channels);
    for (std::uint32_t y = 0; y < from.height; ++y) resampler.add_row(&pixels[std::size_t{y} * from.width * channels]);
    return resampler.finish();
}

TEST(LanczosResampler, EqualSizesKeepTheRows) {
    std::vector<std::uint8_t> pixels(7 * 5 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37);
    const auto out = run(pixels, {7, 5}, {7, 5}, 3);
    EXPECT_EQ(out.pixels, pixels);
}

TEST(LanczosResampler, RampStaysARampAndEdgesAreSampledNotDarkened) {
    // A horizontal grey ramp 0..255 over 256 pixels, halved and doubled.
    std::vector<std::uint8_t> ramp(256 * 4);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i % 256);
    for (std::uint32_t width : {128u, 512u, 3u}) {
        const auto out = run(ramp, {256, 4}, {width, 2}, 1);
        ASSERT_EQ(out.pixels.size(), std::size_t{width} * 2);
        for (std::uint32_t x = 0; x < width; ++x) {
            // Output pixel x covers source centre (x + 0.5) * 256 / width - 0.5; edges may ring a little.
            const double centre = (x + 0.5) * 256.0 / width - 0.5;
            const double tolerance = (x < 2 || x + 2 >= width) ? 6.0 : 1.0;
            EXPECT_NEAR(out.pixels[x], centre, tolerance) << "width " << width << " x " << x;
            EXPECT_NEAR(out.pixels[x], out.pixels[width + x], 1);
        }
    }
}

TEST(LanczosResampler, FineDetailAveragesOutWhenReducing) {
    // Alternating black and white columns become even grey. The panorama is
    // too wide to keep its rows whole while the height is summed, so each of
    // its rows is narrowed as it comes instead.
    struct Case { lexin::PictureSize from, to; int channels; };
    const Case cases[] = {{{64, 8}, {8, 1}, 3}, {{60000, 80}, {384, 1}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.width) + "x" + std::to_string(c.from.height));
        std::vector<std::uint8_t> stripes(std::size_t{c.from.width} * c.from.height * c.channels);
        for (std::size_t i = 0; i < stripes.size(); ++i) stripes[i] = ((i / c.channels) % 2) ? 255 : 0;
        const auto out = run(stripes, c.from, c.to, c.channels);
        ASSERT_EQ(out.pixels.size(), std::size_t{c.to.width} * c.to.height * c.channels);
        for (std::size_t i = c.channels; i + c.channels < out.pixels.size(); ++i)
            EXPECT_NEAR(out.pixels[i], 127.5, 3.0) << i;
    }
}

}  // namespace
