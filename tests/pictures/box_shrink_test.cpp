#include "pictures/box_shrink.hpp"

#include <gtest/gtest.h>

namespace {

using lexin::PictureSize;

TEST(ShrinkFactor, TheMostHalvingThatStillCoversTheTarget) {
    struct Case { PictureSize full, target; unsigned factor; };
    const Case cases[] = {
        {{6000, 4000}, {384, 256}, 8}, {{5472, 3648}, {384, 256}, 8}, {{1600, 1200}, {384, 288}, 4},
        {{1001, 777}, {384, 298}, 2},  {{700, 700}, {384, 384}, 1},   {{100, 50}, {384, 192}, 1},
        {{3001, 17}, {353, 2}, 8},     {{10000, 1}, {1, 1}, 8},       {{3064, 2000}, {384, 250}, 4},
        {{3065, 2000}, {384, 250}, 8},  // 383.1 columns rounded up
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lexin::shrink_factor(c.full, c.target), c.factor) << c.full.width << "x" << c.full.height;
        if (c.factor == 1) continue;  // an enlarged picture is not shrunk at all
        const PictureSize shrunk = lexin::shrunk_size(c.full, c.factor);
        EXPECT_GE(shrunk.width, c.target.width);
        EXPECT_GE(shrunk.height, c.target.height);
    }
}

// A 5 x 3 grey picture of the values 0 to 14 in blocks of 2: the blocks at
// the right and bottom edges are smaller and averaged over what they hold;
// averages round halves up. Whole rows and scattered pixels give the same.
TEST(BoxShrink, AveragesEachBlockOverThePixelsItHolds) {
    const PictureSize source{5, 3};
    std::vector<std::uint8_t> pixels(15);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
    // (0 1 5 6) (2 3 7 8) (4 9) / (10 11) (12 13) (14)
    const std::vector<std::uint8_t> expected = {3, 5, 7, 11, 13, 14};
    for (const bool scattered : {false, true}) {
        SCOPED_TRACE(scattered ? "scattered" : "rows");
        lexin::LanczosResampler keep({3, 2}, {3, 2}, 1);  // equal sizes keep the rows as they come
        lexin::BoxShrink shrink(source, 2, 1, keep);
        if (scattered) {
            // Odd columns of every row first, then even ones, bottom row first.
            const std::uint8_t odd[3][2] = {{1, 3}, {6, 8}, {11, 13}};
            for (std::uint32_t y = 3; y-- > 0;) shrink.add_pixels(y, 1, 2, odd[y], 2);
            const std::uint8_t even[3][3] = {{0, 2, 4}, {5, 7, 9}, {10, 12, 14}};
            for (std::uint32_t y = 3; y-- > 0;) shrink.add_pixels(y, 0, 2, even[y], 3);
        } else {
            for (std::uint32_t y = 0; y < 3; ++y) shrink.add_row(&pixels[y * 5]);
        }
        shrink.finish();
        EXPECT_EQ(keep.finish().pixels, expected);
    }
}

}  // namespace
