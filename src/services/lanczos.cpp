/*
 * Resizes a picture in two passes that share one kind of weight table. axis_weights builds a table
 * for each axis, resize_rows applies the horizontal one and leaves floating-point samples, and
 * resize_columns applies the vertical one and rounds to bytes. Rounding only at the end keeps the
 * first pass from adding an error of its own. Rows are packed without padding, so a row is width
 * times channels samples long.
 */
#include "services/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lexin {

namespace {

constexpr double window = 3.0;

double sinc(double x) {
    // The limit at 0, where the division below would give 0/0 and the NaN would spoil the whole
    // sum.
    if (x == 0.0) return 1.0;
    const double a = x * std::numbers::pi;
    return std::sin(a) / a;
}

// Gives 1 at 0 and, up to rounding, 0 at the other whole numbers, so a resize to the same size
// leaves the pixels as they were.
double lanczos3(double x) { return std::abs(x) < window ? sinc(x) * sinc(x / window) : 0.0; }

// For each output position along one axis: the first source index and the
// normalised weights of the source samples it takes, all taps of equal count
// (missing ones weigh 0) so the loops stay simple.
struct AxisWeights {
    std::vector<std::uint32_t> first;
    std::vector<float> weights;  // `taps` per output position
    std::size_t taps = 0;
};

// Both lengths must be at least 1: the ratio divides by target, and source - 1 would wrap round at
// 0. Reducing 4000 to 1000 gives ratio 4, support 12 and 25 taps; enlarging 2 to 4 gives ratio
// 0.5, but stretch stays 1, so support is 3 with 7 taps.
AxisWeights axis_weights(std::uint32_t source, std::uint32_t target) {
    const double ratio = static_cast<double>(source) / target;
    const double stretch = std::max(ratio, 1.0);
    const double support = window * stretch;
    AxisWeights axis;
    axis.taps = static_cast<std::size_t>(std::ceil(support)) * 2 + 1;
    axis.first.resize(target);
    axis.weights.assign(std::size_t{target} * axis.taps, 0.0f);
    std::vector<double> raw(axis.taps);
    for (std::uint32_t out = 0; out < target; ++out) {
        const double centre = (out + 0.5) * ratio;
        const auto left = static_cast<std::int64_t>(
            std::clamp(std::floor(centre - support), 0.0, static_cast<double>(source - 1)));
        // The end is exclusive. In the 4000 to 1000 case, output 0 has its centre at 2.0, so left
        // is clamped from -10 to 0 and right is 14. The caps at the source's end and at left +
        // taps keep the writes to raw and weights within bounds.
        const auto right = std::min<std::int64_t>(
            std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(centre + support)), left + 1),
            std::min<std::int64_t>(source, left + static_cast<std::int64_t>(axis.taps)));
        double sum = 0.0;
        for (std::int64_t i = left; i < right; ++i) {
            raw[i - left] = lanczos3((i + 0.5 - centre) / stretch);
            sum += raw[i - left];
        }
        axis.first[out] = static_cast<std::uint32_t>(left);
        float* weights = &axis.weights[out * axis.taps];
        // Dividing by the sum makes the weights add up to 1, so a flat area keeps its brightness
        // even where the edge cuts the filter short.
        for (std::int64_t i = left; i < right; ++i)
            weights[i - left] = static_cast<float>(sum != 0.0 ? raw[i - left] / sum : 0.0);
    }
    return axis;
}

// Source taps beyond the edge weigh 0 but must still be readable, so the
// number of taps actually used is cut at the source's end.
std::size_t usable_taps(const AxisWeights& axis, std::uint32_t out, std::uint32_t source) {
    // A row of 10 whose window starts at 6 leaves 4 of 7 taps.
    return std::min<std::size_t>(axis.taps, source - axis.first[out]);
}

// Width pass: 8-bit rows in, floating-point rows of the new width out.
template <int Channels>
std::vector<float> resize_rows(const Picture& picture, std::uint32_t width, const AxisWeights& axis) {
    const PictureSize in = picture.size;
    std::vector<float> out(std::size_t{width} * in.height * Channels);
    for (std::uint32_t y = 0; y < in.height; ++y) {
        const std::uint8_t* row = picture.pixels.data() + std::size_t{y} * in.width * Channels;
        float* target = out.data() + std::size_t{y} * width * Channels;
        for (std::uint32_t x = 0; x < width; ++x) {
            const float* weights = &axis.weights[x * axis.taps];
            const std::uint8_t* source = row + std::size_t{axis.first[x]} * Channels;
            float sum[Channels] = {};
            const std::size_t taps = usable_taps(axis, x, in.width);
            for (std::size_t k = 0; k < taps; ++k)
                for (int c = 0; c < Channels; ++c) sum[c] += weights[k] * source[k * Channels + c];
            // Left unclamped: the filter's negative lobes can push a sum below 0 or above 255, and
            // cutting it here would distort the height pass.
            for (int c = 0; c < Channels; ++c) target[std::size_t{x} * Channels + c] = sum[c];
        }
    }
    return out;
}

std::uint8_t to_sample(float value) {
    // The clamp comes before the cast, which would wrap a value out of range: -3.2 gives 0, 260
    // gives 255, and 99.5 rounds to 100.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f)));
}

// Height pass: floating-point rows in, 8-bit rows of the new height out.
void resize_columns(const std::vector<float>& rows, std::size_t row_length, std::uint32_t source_height,
                    const AxisWeights& axis, Picture& out) {
    std::vector<float> sum(row_length);
    for (std::uint32_t y = 0; y < out.size.height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const float* weights = &axis.weights[y * axis.taps];
        const std::size_t taps = usable_taps(axis, y, source_height);
        for (std::size_t k = 0; k < taps; ++k) {
            const float* source = rows.data() + (axis.first[y] + k) * row_length;
            const float weight = weights[k];
            for (std::size_t i = 0; i < row_length; ++i) sum[i] += weight * source[i];
        }
        std::uint8_t* target = out.pixels.data() + std::size_t{y} * row_length;
        for (std::size_t i = 0; i < row_length; ++i) target[i] = to_sample(sum[i]);
    }
}

}  // namespace

Picture resize_lanczos3(const Picture& picture, PictureSize size) {
    Picture out;
    out.size = size;
    out.channels = picture.channels;
    out.pixels.resize(std::size_t{size.width} * size.height * picture.channels);
    const AxisWeights across = axis_weights(picture.size.width, size.width);
    const AxisWeights down = axis_weights(picture.size.height, size.height);
    // Makes the channel count a compile-time constant for the inner loops. Anything but 1 takes
    // the three-channel path, so a picture must have 1 or 3 channels.
    const std::vector<float> rows = picture.channels == 1 ? resize_rows<1>(picture, size.width, across)
                                                          : resize_rows<3>(picture, size.width, across);
    resize_columns(rows, std::size_t{size.width} * picture.channels, picture.size.height, down, out);
    return out;
}

}  // namespace lexin
