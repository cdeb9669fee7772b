#include "core/hardware/lanczos_resampler.h"

#include "core/hardware/parallel_rows.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace nativecore::hardware {
namespace {

constexpr int precisionBits = 14;
constexpr std::int32_t one = 1 << precisionBits;
constexpr std::int32_t half = 1 << (precisionBits - 1);
constexpr double lobes = 3.0;

double sinc(double x) {
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos3(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    if (x <= -lobes || x >= lobes) {
        return 0.0;
    }
    return sinc(x) * sinc(x / lobes);
}

// For every output position along one axis: the first input sample and its weights, which sum
// to exactly one in fixed point.
struct Taps {
    std::vector<std::uint32_t> first;
    std::uint32_t width = 0; // weights per output position, zero padded
    std::vector<std::int16_t> weights;
};

Taps computeTaps(std::uint32_t inSize, std::uint32_t outSize) {
    const double scale = static_cast<double>(outSize) / inSize;
    const double stretch = std::max(1.0, 1.0 / scale); // widen the filter when shrinking
    const double support = lobes * stretch;
    Taps taps;
    taps.width = static_cast<std::uint32_t>(std::ceil(support)) * 2 + 1;
    taps.first.resize(outSize);
    taps.weights.assign(std::size_t{outSize} * taps.width, 0);
    std::vector<double> exact(taps.width);
    for (std::uint32_t i = 0; i < outSize; ++i) {
        const double center = (i + 0.5) / scale;
        const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(center - support)));
        const auto hi =
            std::min<std::int64_t>(inSize, static_cast<std::int64_t>(std::ceil(center + support)));
        const auto count = static_cast<std::uint32_t>(
            std::min<std::int64_t>(hi - lo, static_cast<std::int64_t>(taps.width)));
        double sum = 0.0;
        for (std::uint32_t k = 0; k < count; ++k) {
            exact[k] = lanczos3((static_cast<double>(lo + k) + 0.5 - center) / stretch);
            sum += exact[k];
        }
        std::int16_t* w = &taps.weights[std::size_t{i} * taps.width];
        std::int32_t fixedSum = 0;
        std::uint32_t largest = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            w[k] = static_cast<std::int16_t>(std::lround(exact[k] / sum * one));
            fixedSum += w[k];
            if (w[k] > w[largest]) {
                largest = k;
            }
        }
        // Rounding must not brighten or darken a flat area.
        w[largest] = static_cast<std::int16_t>(w[largest] + (one - fixedSum));
        taps.first[i] = static_cast<std::uint32_t>(lo);
    }
    return taps;
}

std::uint8_t clampToByte(std::int32_t value) {
    value >>= precisionBits;
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

template <int C>
void resampleRows(const RasterImage& in, RasterImage& out, const Taps& taps, std::uint32_t begin,
                  std::uint32_t end) {
    for (std::uint32_t y = begin; y < end; ++y) {
        const std::uint8_t* src = in.row(y);
        std::uint8_t* dst = out.row(y);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint8_t* s = src + std::size_t{taps.first[x]} * C;
            const std::int16_t* w = &taps.weights[std::size_t{x} * taps.width];
            const std::uint32_t count =
                std::min(taps.width, in.width - taps.first[x]); // zero padded beyond
            std::int32_t acc[C];
            for (int c = 0; c < C; ++c) {
                acc[c] = half;
            }
            for (std::uint32_t k = 0; k < count; ++k) {
                for (int c = 0; c < C; ++c) {
                    acc[c] += w[k] * s[k * C + c];
                }
            }
            for (int c = 0; c < C; ++c) {
                dst[std::size_t{x} * C + c] = clampToByte(acc[c]);
            }
        }
    }
}

void resampleColumns(const RasterImage& in, RasterImage& out, const Taps& taps, std::uint32_t begin,
                     std::uint32_t end) {
    const std::size_t rowBytes = out.rowBytes();
    std::vector<std::int32_t> acc(rowBytes);
    for (std::uint32_t y = begin; y < end; ++y) {
        std::fill(acc.begin(), acc.end(), half);
        const std::int16_t* w = &taps.weights[std::size_t{y} * taps.width];
        const std::uint32_t count = std::min(taps.width, in.height - taps.first[y]);
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::int32_t weight = w[k];
            if (weight == 0) {
                continue;
            }
            const std::uint8_t* src = in.row(taps.first[y] + k);
            std::int32_t* a = acc.data();
            for (std::size_t i = 0; i < rowBytes; ++i) {
                a[i] += weight * static_cast<std::int16_t>(src[i]);
            }
        }
        std::uint8_t* dst = out.row(y);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            dst[i] = clampToByte(acc[i]);
        }
    }
}

RasterImage resampleWidth(const RasterImage& in, std::uint32_t width) {
    if (width == in.width) {
        return in;
    }
    const Taps taps = computeTaps(in.width, width);
    RasterImage out(width, in.height, in.channels);
    parallelRows(in.height, 64, [&](std::uint32_t begin, std::uint32_t end) {
        switch (in.channels) {
        case 1:
            resampleRows<1>(in, out, taps, begin, end);
            break;
        case 2:
            resampleRows<2>(in, out, taps, begin, end);
            break;
        case 3:
            resampleRows<3>(in, out, taps, begin, end);
            break;
        default:
            resampleRows<4>(in, out, taps, begin, end);
            break;
        }
    });
    return out;
}

RasterImage resampleHeight(const RasterImage& in, std::uint32_t height) {
    if (height == in.height) {
        return in;
    }
    const Taps taps = computeTaps(in.height, height);
    RasterImage out(in.width, height, in.channels);
    parallelRows(height, 32, [&](std::uint32_t begin, std::uint32_t end) {
        resampleColumns(in, out, taps, begin, end);
    });
    return out;
}

} // namespace

RasterImage resampleLanczos3(const RasterImage& image, std::uint32_t width, std::uint32_t height) {
    if (width == image.width && height == image.height) {
        return image;
    }
    // Shrink the axis that removes more first, so that the second pass has less to read.
    const double cutWidth = static_cast<double>(width) / image.width;
    const double cutHeight = static_cast<double>(height) / image.height;
    if (cutWidth <= cutHeight) {
        return resampleHeight(resampleWidth(image, width), height);
    }
    return resampleWidth(resampleHeight(image, height), width);
}

} // namespace nativecore::hardware
