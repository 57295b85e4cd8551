#include "pictures/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace lexin {

namespace {

constexpr double window = 3.0;

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double a = x * std::numbers::pi;
    return std::sin(a) / a;
}

double lanczos3(double x) { return std::abs(x) < window ? sinc(x) * sinc(x / window) : 0.0; }

std::uint8_t to_sample(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f)));
}

}  // namespace

// For each output position along one axis: the first source index and the
// normalised weights of the source samples it takes. Every position has the
// same number of weight slots (missing ones weigh 0); `used` cuts them at
// the source's end so no sample beyond it is read.
struct LanczosResampler::AxisWeights {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> used;
    std::vector<float> weights;
    std::size_t taps = 0;

    AxisWeights(std::uint32_t source, std::uint32_t target) {
        const double ratio = static_cast<double>(source) / target;
        const double stretch = std::max(ratio, 1.0);
        const double support = window * stretch;
        taps = static_cast<std::size_t>(std::ceil(support)) * 2 + 1;
        first.resize(target);
        used.resize(target);
        weights.assign(std::size_t{target} * taps, 0.0f);
        std::vector<double> raw(taps);
        for (std::uint32_t out = 0; out < target; ++out) {
            const double centre = (out + 0.5) * ratio;
            const auto left = static_cast<std::int64_t>(
                std::clamp(std::floor(centre - support), 0.0, static_cast<double>(source - 1)));
            const std::int64_t right = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(centre + support)),
                                                                left + 1,
                                                                std::min<std::int64_t>(source, left + taps));
            double sum = 0.0;
            for (std::int64_t i = left; i < right; ++i) {
                raw[i - left] = lanczos3((i + 0.5 - centre) / stretch);
                sum += raw[i - left];
            }
            first[out] = static_cast<std::uint32_t>(left);
            used[out] = static_cast<std::uint32_t>(right - left);
            for (std::int64_t i = left; i < right; ++i)
                weights[out * taps + (i - left)] = static_cast<float>(sum != 0.0 ? raw[i - left] / sum : 0.0);
        }
    }
};

LanczosResampler::LanczosResampler(PictureSize source, PictureSize target, int channels)
    : source_(source), target_(target), channels_(channels) {
    if (source == target) {
        kept_ = Picture{source, channels, {}};
        kept_.pixels.reserve(std::size_t{source.width} * source.height * channels);
        return;
    }
    across_ = std::make_unique<AxisWeights>(source.width, target.width);
    down_ = std::make_unique<AxisWeights>(source.height, target.height);
    // Left uninitialised: add_row fills it row by row, finish zeroes any row never given.
    narrowed_.reset(new float[std::size_t{target.width} * source.height * channels]);
}

LanczosResampler::~LanczosResampler() = default;

namespace {

template <class Float4>
void narrow_rgb_row(const std::uint8_t* row, std::uint32_t source_width, std::vector<Float4>& pixels, float* out,
                    std::uint32_t width, const std::vector<std::uint32_t>& first,
                    const std::vector<std::uint32_t>& used, const std::vector<float>& weights, std::size_t taps) {
    pixels.resize(source_width);
    for (std::uint32_t x = 0; x < source_width; ++x)
        pixels[x] = Float4{static_cast<float>(row[x * 3]), static_cast<float>(row[x * 3 + 1]),
                           static_cast<float>(row[x * 3 + 2]), 0.0f};
    for (std::uint32_t x = 0; x < width; ++x) {
        const float* w = &weights[x * taps];
        const Float4* source = &pixels[first[x]];
        Float4 sum = {};
        for (std::uint32_t k = 0; k < used[x]; ++k) sum += w[k] * source[k];
        for (int c = 0; c < 3; ++c) out[std::size_t{x} * 3 + c] = sum[c];
    }
}

void narrow_grey_row(const std::uint8_t* row, float* out, std::uint32_t width, const std::vector<std::uint32_t>& first,
                     const std::vector<std::uint32_t>& used, const std::vector<float>& weights, std::size_t taps) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const float* w = &weights[x * taps];
        const std::uint8_t* source = row + first[x];
        float sum = 0.0f;
        for (std::uint32_t k = 0; k < used[x]; ++k) sum += w[k] * source[k];
        out[x] = sum;
    }
}

}  // namespace

void LanczosResampler::add_row(const std::uint8_t* row) {
    if (rows_added_ >= source_.height) return;
    const std::size_t source_stride = std::size_t{source_.width} * channels_;
    if (!across_) {
        kept_.pixels.insert(kept_.pixels.end(), row, row + source_stride);
    } else {
        float* out = narrowed_.get() + std::size_t{rows_added_} * target_.width * channels_;
        const AxisWeights& a = *across_;
        if (channels_ == 1) narrow_grey_row(row, out, target_.width, a.first, a.used, a.weights, a.taps);
        else narrow_rgb_row(row, source_.width, rgb_row_, out, target_.width, a.first, a.used, a.weights, a.taps);
    }
    ++rows_added_;
}

Picture LanczosResampler::finish() {
    if (!across_) {
        kept_.pixels.resize(std::size_t{source_.width} * source_.height * channels_);
        return std::move(kept_);
    }
    const std::size_t row_length = std::size_t{target_.width} * channels_;
    // Rows a decoder never gave count as black rather than as whatever memory held.
    std::fill(narrowed_.get() + rows_added_ * row_length, narrowed_.get() + source_.height * row_length, 0.0f);
    Picture out{target_, channels_, {}};
    out.pixels.resize(row_length * target_.height);
    std::vector<float> sum(row_length);
    for (std::uint32_t y = 0; y < target_.height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const float* weights = &down_->weights[y * down_->taps];
        for (std::uint32_t k = 0; k < down_->used[y]; ++k) {
            const float* source = narrowed_.get() + (down_->first[y] + k) * row_length;
            const float weight = weights[k];
            for (std::size_t i = 0; i < row_length; ++i) sum[i] += weight * source[i];
        }
        std::uint8_t* target = out.pixels.data() + y * row_length;
        for (std::size_t i = 0; i < row_length; ++i) target[i] = to_sample(sum[i]);
    }
    return out;
}

}  // namespace lexin
