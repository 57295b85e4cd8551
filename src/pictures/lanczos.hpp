#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pictures/picture.hpp"

namespace lexin {

// Resamples a picture to exactly `target` with a Lanczos filter of window 3,
// taking the source rows one by one as a decoder gives them, so the source
// picture is never held whole. Width first, row by row into a floating-point
// buffer; height at the end. Weights are computed once per axis; when
// reducing, the filter widens by the reduction factor so every source pixel
// contributes. When the sizes are equal the rows are kept unchanged.
class LanczosResampler {
public:
    LanczosResampler(PictureSize source, PictureSize target, int channels);
    ~LanczosResampler();

    // The next source row, top to bottom: source width x channels samples.
    void add_row(const std::uint8_t* row);

    // The resampled picture, once every source row has been added.
    Picture finish();

private:
    struct AxisWeights;
    // Four floats handled as one by the compiler's vector extension: an RGB
    // pixel (fourth lane unused) is then one multiply-add per filter tap.
    using Float4 = float __attribute__((vector_size(16)));

    PictureSize source_;
    PictureSize target_;
    int channels_;
    std::uint32_t rows_added_ = 0;
    std::unique_ptr<AxisWeights> across_;
    std::unique_ptr<AxisWeights> down_;
    std::unique_ptr<float[]> narrowed_;  // target width x source height, filled row by row
    std::vector<Float4> rgb_row_;         // the current source row as Float4 pixels
    Picture kept_;                       // the rows themselves when no resampling is needed
};

}  // namespace lexin
