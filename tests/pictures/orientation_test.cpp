/*
 * Writes pictures as rows of letters, has lexin::upright turn them by each orientation number and
 * reads the letters back, so that a wrong turn shows as a readable string; a second test covers
 * pixels of three bytes.
 */
#include "pictures/orientation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// A picture of one grey channel whose pixels are the letters of `rows`, rows
// separated by "/".
lexin::Picture letters(const std::string& rows) {
    lexin::Picture picture;
    picture.channels = 1;
    std::uint32_t width = 0, height = 1;
    // Only the first row sets the width, so the rows must be equally long: "abc/def" gives 3x2.
    for (char c : rows) {
        if (c == '/') {
            ++height;
            continue;
        }
        picture.pixels.push_back(static_cast<std::uint8_t>(c));
        if (height == 1) ++width;
    }
    picture.size = {width, height};
    return picture;
}

std::string as_letters(const lexin::Picture& picture) {
    std::string rows;
    for (std::uint32_t y = 0; y < picture.size.height; ++y) {
        if (y > 0) rows += '/';
        for (std::uint32_t x = 0; x < picture.size.width; ++x)
            rows += static_cast<char>(picture.pixels[y * picture.size.width + x]);
    }
    return rows;
}

TEST(Upright, EachOrientationStandsAsViewersShowIt) {
    // Stored: "abc/def"; each row is what a viewer shows for that orientation.
    const std::string shown[] = {"abc/def",  "abc/def",  "cba/fed",  "fed/cba",  "def/abc",
                                 "ad/be/cf", "da/eb/fc", "fc/eb/da", "cf/be/ad", "abc/def"};
    // 0 and 9 lie outside the EXIF range of 1 to 8 and leave the picture as stored.
    for (int orientation = 0; orientation <= 9; ++orientation) {
        EXPECT_EQ(as_letters(lexin::upright(letters("abc/def"), orientation)), shown[orientation])
            << "orientation " << orientation;
    }
}

TEST(Upright, MovesWholePixelsOfThreeChannels) {
    lexin::Picture picture{{2, 1}, 3, {1, 2, 3, 4, 5, 6}};
    const auto turned = lexin::upright(picture, 6);
    // Two pixels side by side end up one above the other in the same byte order, so only the size
    // shows the turn.
    EXPECT_EQ(turned.size, (lexin::PictureSize{1, 2}));
    EXPECT_EQ(turned.pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    // Mirroring swaps the pixels but keeps the bytes within each; reversing single bytes would
    // give 6 5 4 3 2 1.
    EXPECT_EQ(lexin::upright(picture, 2).pixels, (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3}));
}

}  // namespace
