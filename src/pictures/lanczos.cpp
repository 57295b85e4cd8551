#include "pictures/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lexin {

namespace {

constexpr double window = 3.0;

// sinc(x) sinc(x / 3) with one sine: with s = sin(pi x / 3), sin(pi x) is
// s (3 - 4 s^2), so the product is 3 s^2 (3 - 4 s^2) / (pi x)^2.
double lanczos3(double x) {
    if (x == 0.0) return 1.0;
    if (std::abs(x) >= window) return 0.0;
    const double s = std::sin(x * std::numbers::pi / window);
    const double a = x * std::numbers::pi;
    return window * s * s * (3.0 - 4.0 * s * s) / (a * a);
}

using Float4 = float __attribute__((vector_size(16)));

Float4 load(const float* at) {
    Float4 values;
    std::memcpy(&values, at, sizeof values);
    return values;
}


// Rounded to the nearest sample, halves up, within 0..255.
std::uint8_t to_sample(float value) {
    return static_cast<std::uint8_t>(static_cast<int>(std::clamp(value, 0.0f, 255.0f) + 0.5f));
}

// The compiler's generic vectors make poor code for widening bytes and
// narrowing them back, so these two use SSE2 (there on every x86-64), with a
// plain loop elsewhere.
void to_floats(const std::uint8_t* bytes, std::size_t n, float* out) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i low = _mm_unpacklo_epi8(sixteen, zero);
        const __m128i high = _mm_unpackhi_epi8(sixteen, zero);
        _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
        _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
        _mm_storeu_ps(out + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
        _mm_storeu_ps(out + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
    }
#endif
    for (; i < n; ++i) out[i] = bytes[i];
}

// Sums as samples, as to_sample rounds them.
void to_samples(const float* sums, std::size_t n, std::uint8_t* out) {
    std::size_t i = 0;
#ifdef __SSE2__
    // Truncating after adding a half rounds halves up; the packing saturates to 0..255.
    const __m128 half = _mm_set1_ps(0.5f);
    auto rounded = [&](std::size_t at) { return _mm_cvttps_epi32(_mm_add_ps(_mm_loadu_ps(sums + at), half)); };
    for (; i + 16 <= n; i += 16) {
        const __m128i low = _mm_packs_epi32(rounded(i), rounded(i + 4));
        const __m128i high = _mm_packs_epi32(rounded(i + 8), rounded(i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < n; ++i) out[i] = to_sample(sums[i]);
}

// Weight slots an output position has along an axis: the filter's window,
// widened by the reduction factor when reducing, on both sides.
std::size_t taps_for(std::uint32_t source, std::uint32_t target) {
    const double stretch = std::max(static_cast<double>(source) / target, 1.0);
    return static_cast<std::size_t>(std::ceil(window * stretch)) * 2 + 1;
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

    AxisWeights(std::uint32_t source, std::uint32_t target) : taps(taps_for(source, target)) {
        const double ratio = static_cast<double>(source) / target;
        const double stretch = std::max(ratio, 1.0);
        const double support = window * stretch;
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

namespace {

// A pixel of a row of floats: a float when grey, a Float4 when RGB (its
// fourth lane the next pixel's red, never used).
template <int Channels>
auto pixel_at(const float* at) {
    if constexpr (Channels == 1) return *at;
    else return load(at);
}

void store_pixel(float sum, float* out) { *out = sum; }
void store_pixel(Float4 sum, float* out) {
    for (int c = 0; c < 3; ++c) out[c] = sum[c];
}

// One row of floats narrowed to the target width, `taps` weight slots an
// output. The row is followed by at least `taps` pixels of zeros and one
// float more, so every output may run through all its weight slots up to the
// most any of its neighbours uses: beyond its own they weigh 0 and read 0.
// Four outputs are summed side by side so that no sum waits on the one
// before; each still adds its taps in order, as a lone sum would.
template <int Channels>
void narrow_row(const float* row, const std::vector<std::uint32_t>& first, const std::vector<std::uint32_t>& used,
                const float* weights, std::size_t taps, float* out) {
    using Pixel = decltype(pixel_at<Channels>(row));
    const auto width = static_cast<std::uint32_t>(first.size());
    std::uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const std::uint32_t n = std::max({used[x], used[x + 1], used[x + 2], used[x + 3]});
        const float* w = weights + std::size_t{x} * taps;
        const float* p0 = row + std::size_t{first[x]} * Channels;
        const float* p1 = row + std::size_t{first[x + 1]} * Channels;
        const float* p2 = row + std::size_t{first[x + 2]} * Channels;
        const float* p3 = row + std::size_t{first[x + 3]} * Channels;
        Pixel s0{}, s1{}, s2{}, s3{};
        for (std::uint32_t k = 0; k < n; ++k) {
            s0 += w[k] * pixel_at<Channels>(p0 + k * Channels);
            s1 += w[taps + k] * pixel_at<Channels>(p1 + k * Channels);
            s2 += w[2 * taps + k] * pixel_at<Channels>(p2 + k * Channels);
            s3 += w[3 * taps + k] * pixel_at<Channels>(p3 + k * Channels);
        }
        store_pixel(s0, out + std::size_t{x} * Channels);
        store_pixel(s1, out + std::size_t{x + 1} * Channels);
        store_pixel(s2, out + std::size_t{x + 2} * Channels);
        store_pixel(s3, out + std::size_t{x + 3} * Channels);
    }
    for (; x < width; ++x) {
        const float* w = weights + std::size_t{x} * taps;
        const float* p = row + std::size_t{first[x]} * Channels;
        Pixel sum{};
        for (std::uint32_t k = 0; k < used[x]; ++k) sum += w[k] * pixel_at<Channels>(p + k * Channels);
        store_pixel(sum, out + std::size_t{x} * Channels);
    }
}

// `n` rows weighted and summed into `out`, `length` floats each. Thirty-two
// sums at a time stay in registers through all the rows; each still adds
// its rows in order. Built twice, the machine's AVX2 chosen where it has it:
// eight floats to an instruction rather than four, with the same results.
__attribute__((target_clones("avx2", "default")))
void sum_rows(const float* const* rows, const float* weights, std::uint32_t n, std::size_t length, float* out) {
    using Float8 = float __attribute__((vector_size(32)));
    std::size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        Float8 s0{}, s1{}, s2{}, s3{};
        for (std::uint32_t k = 0; k < n; ++k) {
            Float8 r0, r1, r2, r3;
            std::memcpy(&r0, rows[k] + i, sizeof r0);
            std::memcpy(&r1, rows[k] + i + 8, sizeof r1);
            std::memcpy(&r2, rows[k] + i + 16, sizeof r2);
            std::memcpy(&r3, rows[k] + i + 24, sizeof r3);
            s0 += weights[k] * r0;
            s1 += weights[k] * r1;
            s2 += weights[k] * r2;
            s3 += weights[k] * r3;
        }
        std::memcpy(out + i, &s0, sizeof s0);
        std::memcpy(out + i + 8, &s1, sizeof s1);
        std::memcpy(out + i + 16, &s2, sizeof s2);
        std::memcpy(out + i + 24, &s3, sizeof s3);
    }
    for (; i < length; ++i) {
        float sum = 0.0f;
        for (std::uint32_t k = 0; k < n; ++k) sum += weights[k] * rows[k][i];
        out[i] = sum;
    }
}

// Above this, the window of whole-width rows that summing down first needs
// is not worth its memory (a wide panorama reduced to a few rows).
constexpr std::size_t wide_window_limit_bytes = 16u * 1024 * 1024;

// The ring of rows an output row may still need: it takes at most `taps`
// consecutive source rows, and is made as soon as the last of them has come.
// Reducing, the height is summed first: the rows kept are the source's own,
// and the sum of the wide rows is then narrowed, which takes fewer
// multiplications than narrowing every source row. Enlarging (or when the
// wide rows would take too much memory) each source row is narrowed as it
// comes and the narrowed rows are kept.
struct RingLayout {
    std::uint32_t rows;
    std::size_t length;  // floats in a row
    bool narrow_first;
};

RingLayout ring_layout(PictureSize source, PictureSize target, int channels) {
    const auto rows =
        static_cast<std::uint32_t>(std::min<std::size_t>(taps_for(source.height, target.height), source.height));
    const std::size_t source_length = std::size_t{source.width} * channels;
    const bool narrow_first =
        source.height <= target.height || rows * source_length * sizeof(float) > wide_window_limit_bytes;
    return {rows, narrow_first ? std::size_t{target.width} * channels : source_length, narrow_first};
}

}  // namespace

// The rows an output row may still need, as a ring (RingLayout), and the
// rows it passes through.
struct LanczosResampler::WorkRows {
    bool narrow_first = false;
    std::vector<float> wide;  // a row at the source width, padded as narrow_row needs
    std::unique_ptr<float[]> ring;  // left uninitialised: every row is written before it is read
    std::uint32_t ring_rows = 0;
    std::size_t ring_length = 0;  // floats in a ring row
    std::vector<const float*> taken;  // the ring rows of the output row being made
    std::vector<float> sums;  // the output row before rounding

    float* ring_row(std::uint32_t source_row) { return ring.get() + std::size_t{source_row % ring_rows} * ring_length; }

    static void narrow(const float* row, int channels, const AxisWeights& a, float* out) {
        if (channels == 1) narrow_row<1>(row, a.first, a.used, a.weights.data(), a.taps, out);
        else narrow_row<3>(row, a.first, a.used, a.weights.data(), a.taps, out);
    }
};

LanczosResampler::LanczosResampler(PictureSize source, PictureSize target, int channels)
    : source_(source), target_(target), channels_(channels) {
    if (source == target) {
        result_ = Picture{source, channels, {}};
        result_.pixels.reserve(std::size_t{source.width} * source.height * channels);
        return;
    }
    across_ = std::make_unique<AxisWeights>(source.width, target.width);
    down_ = std::make_unique<AxisWeights>(source.height, target.height);
    work_ = std::make_unique<WorkRows>();
    WorkRows& work = *work_;
    const RingLayout ring = ring_layout(source, target, channels);
    const std::size_t target_length = std::size_t{target.width} * channels;
    work.ring_rows = ring.rows;
    work.narrow_first = ring.narrow_first;
    work.ring_length = ring.length;
    work.ring.reset(new float[work.ring_rows * work.ring_length]);
    work.wide.resize((source.width + across_->taps) * channels + 1);
    work.taken.resize(work.ring_rows);
    work.sums.resize(target_length);
    result_ = Picture{target, channels, {}};
    result_.pixels.reserve(target_length * target.height);
}

LanczosResampler::~LanczosResampler() = default;

std::size_t LanczosResampler::working_bytes(PictureSize source, PictureSize target, int channels) {
    const std::size_t result = std::size_t{target.width} * target.height * channels;
    if (source == target) return result;
    auto weights = [](std::uint32_t from, std::uint32_t to) {
        return std::size_t{to} * (taps_for(from, to) * sizeof(float) + 2 * sizeof(std::uint32_t));
    };
    const RingLayout ring = ring_layout(source, target, channels);
    const std::size_t wide = (source.width + taps_for(source.width, target.width)) * channels + 1;
    const std::size_t rows = ring.rows * ring.length + wide + std::size_t{target.width} * channels;
    return result + weights(source.width, target.width) + weights(source.height, target.height) + rows * sizeof(float) +
           ring.rows * sizeof(float*);
}

void LanczosResampler::make_ready_rows() {
    WorkRows& work = *work_;
    for (; rows_made_ < target_.height; ++rows_made_) {
        const std::uint32_t first = down_->first[rows_made_];
        const std::uint32_t n = down_->used[rows_made_];
        if (first + n > rows_added_) break;
        for (std::uint32_t k = 0; k < n; ++k) work.taken[k] = work.ring_row(first + k);
        const float* weights = &down_->weights[rows_made_ * down_->taps];
        if (work.narrow_first) {
            sum_rows(work.taken.data(), weights, n, work.ring_length, work.sums.data());
        } else {
            sum_rows(work.taken.data(), weights, n, work.ring_length, work.wide.data());
            WorkRows::narrow(work.wide.data(), channels_, *across_, work.sums.data());
        }
        // Grown a row at a time, so the picture is written once rather than zeroed first.
        const std::size_t at = result_.pixels.size();
        result_.pixels.resize(at + work.sums.size());
        to_samples(work.sums.data(), work.sums.size(), result_.pixels.data() + at);
    }
}

void LanczosResampler::add_row(const std::uint8_t* row) {
    if (rows_added_ >= source_.height) return;
    const std::size_t length = std::size_t{source_.width} * channels_;
    if (!across_) {
        result_.pixels.insert(result_.pixels.end(), row, row + length);
        ++rows_added_;
        return;
    }
    WorkRows& work = *work_;
    if (work.narrow_first) {
        to_floats(row, length, work.wide.data());
        WorkRows::narrow(work.wide.data(), channels_, *across_, work.ring_row(rows_added_));
    } else {
        to_floats(row, length, work.ring_row(rows_added_));
    }
    ++rows_added_;
    make_ready_rows();
}

Picture LanczosResampler::finish() {
    if (!across_) {
        result_.pixels.resize(std::size_t{source_.width} * source_.height * channels_);
        return std::move(result_);
    }
    // Rows a decoder never gave count as black rather than as whatever memory held.
    while (rows_added_ < source_.height) {
        float* row = work_->ring_row(rows_added_);
        std::fill(row, row + work_->ring_length, 0.0f);
        ++rows_added_;
        make_ready_rows();
    }
    return std::move(result_);
}

}  // namespace lexin
