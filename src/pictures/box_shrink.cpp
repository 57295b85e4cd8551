/*
 * Reduces a picture by summing its samples per block and dividing each sum by the pixels the block
 * really covers. Whole rows go through column sums into one row of block sums, passed to the
 * resampler once complete; scattered pixels go straight into sums for the whole picture, passed on
 * by finish(). Both ways share blocks_ at different sizes, so one object must be fed in one way
 * only. The resampler is held by reference and must outlive it.
 */
#include "pictures/box_shrink.hpp"

#include <algorithm>
#include <cstring>

namespace lexin {

namespace {

// Widened to 64 bits so that adding factor - 1 cannot wrap near the top of the 32-bit range.
std::uint32_t divided_up(std::uint32_t size, unsigned factor) {
    return static_cast<std::uint32_t>((std::uint64_t{size} + factor - 1) / factor);
}

// sums[i] += row[i], sixteen samples to an instruction.
void add_samples(const std::uint8_t* row, std::size_t n, std::uint16_t* sums) {
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    using Words = std::uint16_t __attribute__((vector_size(32)));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes bytes;
        Words words;
        std::memcpy(&bytes, row + i, sizeof bytes);
        std::memcpy(&words, sums + i, sizeof words);
        words += __builtin_convertvector(bytes, Words);
        std::memcpy(sums + i, &words, sizeof words);
    }
    for (; i < n; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]);
}

}  // namespace

// Tries the largest factor first: for 3000 x 2000 and a target of 384 x 256, 8 gives 375 x 250,
// too small, so 4 (750 x 500) is taken.
unsigned shrink_factor(PictureSize full, PictureSize target) {
    for (unsigned factor = 8; factor > 1; factor /= 2) {
        const PictureSize shrunk = shrunk_size(full, factor);
        if (shrunk.width >= target.width && shrunk.height >= target.height) return factor;
    }
    return 1;
}

PictureSize shrunk_size(PictureSize full, unsigned factor) {
    return {divided_up(full.width, factor), divided_up(full.height, factor)};
}

BoxShrink::BoxShrink(PictureSize source, unsigned factor, int channels, LanczosResampler& out)
    : source_(source),
      factor_(factor),
      channels_(channels),
      size_(shrunk_size(source, factor)),
      out_(out),
      averages_(std::size_t{size_.width} * channels) {}

// Mirrors the sizes the vectors get in the constructor, add_row and add_pixels; a change there
// must be made here too.
std::size_t BoxShrink::working_bytes(PictureSize source, unsigned factor, int channels, bool passes) {
    const PictureSize size = shrunk_size(source, factor);
    const std::size_t row = std::size_t{size.width} * channels;
    if (passes) return row * size.height * sizeof(std::uint32_t) + row;
    return std::size_t{source.width} * channels * sizeof(std::uint16_t) + row * (sizeof(std::uint32_t) + 1);
}

void BoxShrink::add_row(const std::uint8_t* row) {
    if (rows_added_ >= source_.height) return;
    const std::size_t length = std::size_t{source_.width} * channels_;
    // Sixteen bits suffice for a column: 8 rows of 255 come to 2040.
    if (rows_added_ % factor_ == 0) columns_.assign(length, 0);
    add_samples(row, length, columns_.data());
    ++rows_added_;
    // The last row closes a short block row: 10 rows at factor 4 are handed on after rows 4, 8 and
    // 10.
    if (rows_added_ % factor_ != 0 && rows_added_ != source_.height) return;
    // The block row is complete: its columns summed across each block.
    blocks_.assign(averages_.size(), 0);
    for (std::uint32_t x = 0; x < source_.width; ++x) {
        std::uint32_t* block = &blocks_[x / factor_ * channels_];
        const std::uint16_t* column = &columns_[std::size_t{x} * channels_];
        for (int c = 0; c < channels_; ++c) block[c] += column[c];
    }
    hand_on(blocks_.data(), (rows_added_ - 1) / factor_);
}

void BoxShrink::add_pixels(std::uint32_t y, std::uint32_t x, std::uint32_t step, const std::uint8_t* pixels,
                           std::uint32_t count) {
    // Zeroed once for all blocks, so passes may add in any order; a pixel given twice would be
    // counted twice.
    if (blocks_.empty()) blocks_.assign(averages_.size() * size_.height, 0);
    std::uint32_t* row = &blocks_[std::size_t{y / factor_} * averages_.size()];
    for (std::uint32_t i = 0; i < count; ++i, x += step) {
        std::uint32_t* block = &row[x / factor_ * channels_];
        for (int c = 0; c < channels_; ++c) block[c] += pixels[std::size_t{i} * channels_ + c];
    }
}

void BoxShrink::finish() {
    // Only add_pixels leaves sums without counting rows; otherwise black rows complete the picture
    // through add_row.
    if (rows_added_ == 0 && !blocks_.empty()) {
        for (std::uint32_t y = 0; y < size_.height; ++y) hand_on(&blocks_[y * averages_.size()], y);
        return;
    }
    const std::vector<std::uint8_t> black(std::size_t{source_.width} * channels_, 0);
    while (rows_added_ < source_.height) add_row(black.data());
}

void BoxShrink::hand_on(const std::uint32_t* sums, std::uint32_t block_row) {
    const std::uint32_t rows = std::min(factor_, source_.height - block_row * factor_);
    for (std::uint32_t x = 0; x < size_.width; ++x) {
        // Edge blocks divide by their own pixel count: in a 10 x 10 picture at factor 4 the corner
        // block has 2 x 2 = 4.
        const std::uint32_t count = rows * std::min(factor_, source_.width - x * factor_);
        for (int c = 0; c < channels_; ++c) {
            const std::size_t i = std::size_t{x} * channels_ + c;
            // Adding half the count rounds halves up: a sum of 10 over 4 pixels gives 12 / 4 = 3.
            averages_[i] = static_cast<std::uint8_t>((sums[i] + count / 2) / count);
        }
    }
    out_.add_row(averages_.data());
}

}  // namespace lexin
