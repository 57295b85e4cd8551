#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pictures/picture.hpp"

namespace lexin {

// Resamples a picture to exactly `target` with a Lanczos filter of window 3,
// taking the source rows one by one as a decoder gives them, so the source
// picture is never held whole: an output row is made as soon as the last
// source row it needs has come, and only a window of rows is kept. Weights
// are computed once per axis; when reducing, the filter widens by the
// reduction factor so every source pixel contributes. When the sizes are
// equal the rows are kept unchanged.
class LanczosResampler {
public:
    LanczosResampler(PictureSize source, PictureSize target, int channels);
    ~LanczosResampler();

    // The memory a resampler of these sizes takes, the result included.
    static std::size_t working_bytes(PictureSize source, PictureSize target, int channels);

    // The next source row, top to bottom: source width x channels samples.
    void add_row(const std::uint8_t* row);

    // The resampled picture, once every source row has been added.
    Picture finish();

private:
    struct AxisWeights;
    struct WorkRows;

    void make_ready_rows();

    PictureSize source_;
    PictureSize target_;
    int channels_;
    std::uint32_t rows_added_ = 0;
    std::uint32_t rows_made_ = 0;
    std::unique_ptr<AxisWeights> across_;
    std::unique_ptr<AxisWeights> down_;
    std::unique_ptr<WorkRows> work_;
    Picture result_;  // filled row by row, or the source rows themselves when sizes are equal
};

}  // namespace lexin
