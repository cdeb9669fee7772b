#include "core/hardware/lanczos_resampler.h"

#include "core/hardware/image_transforms.h"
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

// Where the stored pixel (x, y) of a width by height picture lands in the upright picture, as
// a byte offset: origin + x * perX + y * perY.
struct UprightPlacement {
    std::ptrdiff_t origin, perX, perY;
};

UprightPlacement placementFor(int orientation, std::uint32_t width, std::uint32_t height,
                              int channels) {
    const bool swap = orientation >= 5 && orientation <= 8;
    const std::ptrdiff_t c = channels;
    const std::ptrdiff_t row = c * (swap ? height : width); // upright row in bytes
    const std::ptrdiff_t w = width;
    const std::ptrdiff_t h = height;
    switch (orientation) {
    case 2: // upright (w-1-x, y)
        return {(w - 1) * c, -c, row};
    case 3: // (w-1-x, h-1-y)
        return {(h - 1) * row + (w - 1) * c, -c, -row};
    case 4: // (x, h-1-y)
        return {(h - 1) * row, c, -row};
    case 5: // (y, x)
        return {0, row, c};
    case 6: // (h-1-y, x)
        return {(h - 1) * c, row, -c};
    case 7: // (h-1-y, w-1-x)
        return {(w - 1) * row + (h - 1) * c, -row, -c};
    case 8: // (y, w-1-x)
        return {(w - 1) * row, -row, c};
    default: // (x, y)
        return {0, c, row};
    }
}

template <int C>
void resampleRows(const RasterImage& in, std::uint8_t* out, const UprightPlacement& place,
                  std::uint32_t outWidth, const Taps& taps, std::uint32_t begin,
                  std::uint32_t end) {
    for (std::uint32_t y = begin; y < end; ++y) {
        const std::uint8_t* src = in.row(y);
        std::uint8_t* dst = out + place.origin + place.perY * static_cast<std::ptrdiff_t>(y);
        for (std::uint32_t x = 0; x < outWidth; ++x, dst += place.perX) {
            const std::uint8_t* s = src + std::size_t{taps.first[x]} * C;
            const std::int16_t* w = &taps.weights[std::size_t{x} * taps.width];
            const std::uint32_t count = std::min(taps.width, in.width - taps.first[x]);
            std::int32_t acc[C];
            for (int c = 0; c < C; ++c) {
                acc[c] = half;
            }
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::int32_t weight = w[k];
                for (int c = 0; c < C; ++c) {
                    acc[c] += weight * s[k * C + c];
                }
            }
            for (int c = 0; c < C; ++c) {
                dst[c] = clampToByte(acc[c]);
            }
        }
    }
}

void resampleColumns(const RasterImage& in, RasterImage& out, const Taps& taps, std::uint32_t begin,
                     std::uint32_t end) {
    // A slice of the row at a time, so that the sums stay in the first-level cache while the
    // input rows stream past; taps go in pairs, which the compiler turns into multiply-add.
    constexpr std::size_t slice = 2048;
    const std::size_t rowBytes = out.rowBytes();
    std::int32_t acc[slice];
    for (std::uint32_t y = begin; y < end; ++y) {
        const std::int16_t* w = &taps.weights[std::size_t{y} * taps.width];
        const std::uint32_t count = std::min(taps.width, in.height - taps.first[y]);
        std::uint8_t* dst = out.row(y);
        for (std::size_t from = 0; from < rowBytes; from += slice) {
            const std::size_t n = std::min(slice, rowBytes - from);
            std::fill(acc, acc + n, half);
            std::uint32_t k = 0;
            for (; k + 1 < count; k += 2) {
                const std::int16_t w0 = w[k];
                const std::int16_t w1 = w[k + 1];
                const std::uint8_t* s0 = in.row(taps.first[y] + k) + from;
                const std::uint8_t* s1 = s0 + in.rowBytes();
                for (std::size_t i = 0; i < n; ++i) {
                    acc[i] += w0 * static_cast<std::int16_t>(s0[i]) +
                              w1 * static_cast<std::int16_t>(s1[i]);
                }
            }
            if (k < count) {
                const std::int16_t w0 = w[k];
                const std::uint8_t* s0 = in.row(taps.first[y] + k) + from;
                for (std::size_t i = 0; i < n; ++i) {
                    acc[i] += w0 * static_cast<std::int16_t>(s0[i]);
                }
            }
            for (std::size_t i = 0; i < n; ++i) {
                dst[from + i] = clampToByte(acc[i]);
            }
        }
    }
}

// Resamples every row to width and places the result by the orientation.
RasterImage resampleWidthUpright(const RasterImage& in, std::uint32_t width, int orientation) {
    const Taps taps = computeTaps(in.width, width);
    const bool swap = orientation >= 5 && orientation <= 8;
    RasterImage out(swap ? in.height : width, swap ? width : in.height, in.channels);
    const UprightPlacement place = placementFor(orientation, width, in.height, in.channels);
    std::uint8_t* base = out.pixels.data();
    parallelRows(in.height, 32, [&](std::uint32_t begin, std::uint32_t end) {
        switch (in.channels) {
        case 1:
            resampleRows<1>(in, base, place, width, taps, begin, end);
            break;
        case 2:
            resampleRows<2>(in, base, place, width, taps, begin, end);
            break;
        case 3:
            resampleRows<3>(in, base, place, width, taps, begin, end);
            break;
        default:
            resampleRows<4>(in, base, place, width, taps, begin, end);
            break;
        }
    });
    return out;
}

RasterImage resampleHeight(const RasterImage& in, std::uint32_t height) {
    const Taps taps = computeTaps(in.height, height);
    RasterImage out(in.width, height, in.channels);
    parallelRows(height, 32, [&](std::uint32_t begin, std::uint32_t end) {
        resampleColumns(in, out, taps, begin, end);
    });
    return out;
}

} // namespace

RasterImage resampleLanczos3Upright(const RasterImage& image, std::uint32_t width,
                                    std::uint32_t height, int orientation) {
    if (orientation < 1 || orientation > 8) {
        orientation = 1;
    }
    // Columns first: that pass vectorises well, and it leaves fewer rows for the row pass,
    // which also carries the turn.
    if (height != image.height) {
        RasterImage shorter = resampleHeight(image, height);
        if (width != image.width) {
            return resampleWidthUpright(shorter, width, orientation);
        }
        return orientUpright(std::move(shorter), orientation, false);
    }
    if (width != image.width) {
        return resampleWidthUpright(image, width, orientation);
    }
    return orientUpright(image, orientation, false);
}

RasterImage resampleLanczos3(const RasterImage& image, std::uint32_t width, std::uint32_t height) {
    return resampleLanczos3Upright(image, width, height, 1);
}

} // namespace nativecore::hardware
