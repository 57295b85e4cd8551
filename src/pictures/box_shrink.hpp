#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pictures/lanczos.hpp"
#include "pictures/picture.hpp"

namespace lexin {

// How much a decoder reduces a picture before the Lanczos-3 pass makes the
// wanted size: 1, 2, 4 or 8, the most whose result (rounded up) still covers
// `target` in both directions. A JPEG is reduced so by its DCT scaling, other
// pictures by averaging blocks of pixels; either way the full picture is
// never resampled, nor held, at its own size.
unsigned shrink_factor(PictureSize full, PictureSize target);

// The size of a picture of `full` size reduced by `factor`, rounded up.
PictureSize shrunk_size(PictureSize full, unsigned factor);

// Averages a picture over blocks of factor x factor pixels (fewer at the
// right and bottom edges), rounded to the nearest sample, and hands the rows
// of averages to the resampler. Rows are given either whole, top to bottom,
// and each row of blocks goes on as soon as its last row has come; or as the
// passes of an interlaced picture give them, a few pixels of any row at a
// time, and then the sums of every block are kept until finish().
class BoxShrink {
public:
    BoxShrink(PictureSize source, unsigned factor, int channels, LanczosResampler& out);

    // The memory a BoxShrink takes, given rows whole or (`passes`) a few pixels at a time.
    static std::size_t working_bytes(PictureSize source, unsigned factor, int channels, bool passes);

    // The next whole row, top to bottom: source width x channels samples.
    void add_row(const std::uint8_t* row);

    // `count` pixels of row `y`, the first at column `x` and the others every `step` columns.
    void add_pixels(std::uint32_t y, std::uint32_t x, std::uint32_t step, const std::uint8_t* pixels,
                    std::uint32_t count);

    // Hands on the rows of blocks still held; rows never given count as black.
    void finish();

private:
    void hand_on(const std::uint32_t* sums, std::uint32_t block_row);

    PictureSize source_;
    unsigned factor_;
    int channels_;
    PictureSize size_;
    LanczosResampler& out_;
    std::uint32_t rows_added_ = 0;
    std::vector<std::uint16_t> columns_;  // whole rows: the column sums of the block row under way
    std::vector<std::uint32_t> blocks_;   // the block sums, one row of them, or all of them for add_pixels
    std::vector<std::uint8_t> averages_;  // a row of averages for the resampler
};

}  // namespace lexin
