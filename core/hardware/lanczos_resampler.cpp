#include "core/hardware/lanczos_resampler.h"

#include "core/hardware/image_transforms.h"
#include "core/hardware/parallel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One row of inWidth pixels resampled to outWidth, written from dst on in steps of perX bytes.
template <int C>
void resampleRow(const std::uint8_t* src, std::uint32_t inWidth, std::uint8_t* dst,
                 std::ptrdiff_t perX, std::uint32_t outWidth, const Taps& taps) {
    {
        for (std::uint32_t x = 0; x < outWidth; ++x, dst += perX) {
            const std::uint8_t* s = src + std::size_t{taps.first[x]} * C;
            const std::int16_t* w = &taps.weights[std::size_t{x} * taps.width];
            const std::uint32_t count = std::min(taps.width, inWidth - taps.first[x]);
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

template <int C>
void resampleRows(const RasterImage& in, std::uint8_t* out, const UprightPlacement& place,
                  std::uint32_t outWidth, const Taps& taps, std::uint32_t begin,
                  std::uint32_t end) {
    for (std::uint32_t y = begin; y < end; ++y) {
        resampleRow<C>(in.row(y), in.width,
                       out + place.origin + place.perY * static_cast<std::ptrdiff_t>(y), place.perX,
                       outWidth, taps);
    }
}

// acc[i] += w0 * s0[i] + w1 * s1[i], sixteen bytes at a time where SSE2 is there (it always
// is on x86-64): the pairs go through one multiply-add instruction.
void addTapPair(std::int32_t* acc, const std::uint8_t* s0, const std::uint8_t* s1, std::int16_t w0,
                std::int16_t w1, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i weights = _mm_set1_epi32(static_cast<int>(
        static_cast<std::uint16_t>(w0) | (std::uint32_t{static_cast<std::uint16_t>(w1)} << 16)));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + i));
        const __m128i low = _mm_unpacklo_epi8(a, b);
        const __m128i high = _mm_unpackhi_epi8(a, b);
        const __m128i pairs[4] = {_mm_unpacklo_epi8(low, zero), _mm_unpackhi_epi8(low, zero),
                                  _mm_unpacklo_epi8(high, zero), _mm_unpackhi_epi8(high, zero)};
        for (int q = 0; q < 4; ++q) {
            auto* sum = reinterpret_cast<__m128i*>(acc + i + 4 * q);
            _mm_storeu_si128(
                sum, _mm_add_epi32(_mm_loadu_si128(sum), _mm_madd_epi16(pairs[q], weights)));
        }
    }
#endif
    for (; i < n; ++i) {
        acc[i] += w0 * s0[i] + w1 * s1[i];
    }
}

void storeClamped(const std::int32_t* acc, std::uint8_t* dst, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i)),
                                         precisionBits);
        const __m128i b = _mm_srai_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4)), precisionBits);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), bytes);
    }
#endif
    for (; i < n; ++i) {
        dst[i] = clampToByte(acc[i]);
    }
}

// Output row y of the column pass over rows of rowBytes bytes, the input's row r at rowAt(r).
template <typename RowAt>
void resampleColumnRow(const RowAt& rowAt, std::size_t rowBytes, std::uint32_t inHeight,
                       const Taps& taps, std::uint32_t y, std::uint8_t* dst) {
    // A slice of the row at a time, so that the sums stay in the first-level cache while the
    // input rows stream past; taps go in pairs, which the compiler turns into multiply-add.
    constexpr std::size_t slice = 2048;
    std::int32_t acc[slice];
    const std::int16_t* w = &taps.weights[std::size_t{y} * taps.width];
    const std::uint32_t count = std::min(taps.width, inHeight - taps.first[y]);
    for (std::size_t from = 0; from < rowBytes; from += slice) {
        const std::size_t n = std::min(slice, rowBytes - from);
        std::fill(acc, acc + n, half);
        std::uint32_t k = 0;
        for (; k + 1 < count; k += 2) {
            addTapPair(acc, rowAt(taps.first[y] + k) + from, rowAt(taps.first[y] + k + 1) + from,
                       w[k], w[k + 1], n);
        }
        if (k < count) {
            const std::uint8_t* s0 = rowAt(taps.first[y] + k) + from;
            addTapPair(acc, s0, s0, w[k], 0, n);
        }
        storeClamped(acc, dst + from, n);
    }
}

void resampleColumns(const RasterImage& in, RasterImage& out, const Taps& taps, std::uint32_t begin,
                     std::uint32_t end) {
    const auto rowAt = [&in](std::uint32_t r) { return in.row(r); };
    for (std::uint32_t y = begin; y < end; ++y) {
        resampleColumnRow(rowAt, out.rowBytes(), in.height, taps, y, out.row(y));
    }
}

#if defined(__SSE2__)
// The row pass for RGB, two taps per multiply-add: pixels k and k+1 are read with one 8-byte
// load (two bytes beyond them), their channels paired up and weighed together. Output pixels
// whose window reaches the last bytes of the row take the scalar path.
struct RgbPairTaps {
    std::uint32_t pairsPerPixel = 0;
    std::vector<std::int32_t> pairs;       // two weights packed per entry, zero padded
    std::vector<std::uint32_t> pairCounts; // pairs in use per output pixel
    std::vector<bool> vectorSafe;          // the 8-byte loads stay inside the row
};

RgbPairTaps rgbPairTaps(const Taps& taps, std::uint32_t inWidth, std::uint32_t outWidth) {
    RgbPairTaps result;
    result.pairsPerPixel = (taps.width + 1) / 2;
    result.pairs.assign(std::size_t{outWidth} * result.pairsPerPixel, 0);
    result.pairCounts.resize(outWidth);
    result.vectorSafe.resize(outWidth);
    for (std::uint32_t x = 0; x < outWidth; ++x) {
        const std::uint32_t count = std::min(taps.width, inWidth - taps.first[x]);
        const std::int16_t* w = &taps.weights[std::size_t{x} * taps.width];
        const std::uint32_t pairCount = (count + 1) / 2;
        for (std::uint32_t p = 0; p < pairCount; ++p) {
            const std::uint32_t k = 2 * p;
            const auto w0 = static_cast<std::uint16_t>(w[k]);
            const auto w1 = static_cast<std::uint16_t>(k + 1 < count ? w[k + 1] : 0);
            result.pairs[std::size_t{x} * result.pairsPerPixel + p] =
                static_cast<std::int32_t>(w0 | (std::uint32_t{w1} << 16));
        }
        result.pairCounts[x] = pairCount;
        // The last load starts at pixel first + 2 * (pairCount - 1) and reads 8 bytes.
        result.vectorSafe[x] =
            (std::size_t{taps.first[x]} + 2 * (pairCount - 1)) * 3 + 8 <= std::size_t{inWidth} * 3;
    }
    return result;
}

void resampleRgbRow(const std::uint8_t* src, std::uint32_t inWidth, std::uint8_t* dst,
                    std::ptrdiff_t perX, std::uint32_t outWidth, const Taps& taps,
                    const RgbPairTaps& pairs) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rounding = _mm_set1_epi32(half);
    {
        for (std::uint32_t x = 0; x < outWidth; ++x, dst += perX) {
            const std::uint8_t* s = src + std::size_t{taps.first[x]} * 3;
            if (!pairs.vectorSafe[x]) {
                const std::int16_t* w = &taps.weights[std::size_t{x} * taps.width];
                const std::uint32_t count = std::min(taps.width, inWidth - taps.first[x]);
                std::int32_t acc[3] = {half, half, half};
                for (std::uint32_t k = 0; k < count; ++k) {
                    for (int c = 0; c < 3; ++c) {
                        acc[c] += w[k] * s[k * 3 + c];
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    dst[c] = clampToByte(acc[c]);
                }
                continue;
            }
            const std::int32_t* packed = &pairs.pairs[std::size_t{x} * pairs.pairsPerPixel];
            __m128i sum = rounding;
            for (std::uint32_t p = 0; p < pairs.pairCounts[x]; ++p, s += 6) {
                std::uint64_t eight;
                std::memcpy(&eight, s, 8);
                const __m128i words =
                    _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(eight)), zero);
                // r0 g0 b0 r1 g1 b1 .. -> r0 r1 g0 g1 b0 b1 ..
                const __m128i paired = _mm_unpacklo_epi16(words, _mm_srli_si128(words, 6));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(paired, _mm_set1_epi32(packed[p])));
            }
            const __m128i shifted = _mm_srai_epi32(sum, precisionBits);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(shifted, zero), zero);
            const auto rgb = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
            dst[0] = static_cast<std::uint8_t>(rgb);
            dst[1] = static_cast<std::uint8_t>(rgb >> 8);
            dst[2] = static_cast<std::uint8_t>(rgb >> 16);
        }
    }
}

void resampleRgbRows(const RasterImage& in, std::uint8_t* out, const UprightPlacement& place,
                     std::uint32_t outWidth, const Taps& taps, const RgbPairTaps& pairs,
                     std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t y = begin; y < end; ++y) {
        resampleRgbRow(in.row(y), in.width,
                       out + place.origin + place.perY * static_cast<std::ptrdiff_t>(y), place.perX,
                       outWidth, taps, pairs);
    }
}
#endif

// Resamples every row to width and places the result by the orientation.
RasterImage resampleWidthUpright(const RasterImage& in, std::uint32_t width, int orientation) {
    const Taps taps = computeTaps(in.width, width);
    const bool swap = orientation >= 5 && orientation <= 8;
    RasterImage out(swap ? in.height : width, swap ? width : in.height, in.channels);
    const UprightPlacement place = placementFor(orientation, width, in.height, in.channels);
    std::uint8_t* base = out.pixels.data();
#if defined(__SSE2__)
    if (in.channels == 3) {
        const RgbPairTaps pairs = rgbPairTaps(taps, in.width, width);
        parallelRows(in.height, 32, [&](std::uint32_t begin, std::uint32_t end) {
            resampleRgbRows(in, base, place, width, taps, pairs, begin, end);
        });
        return out;
    }
#endif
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

// Output rows of the streaming pass a band at a time: the band's rows are resampled on the
// helper threads while the next band's input rows are decoded.
constexpr std::uint32_t streamBandRows = 256;

// The input rows output row y of the column pass reads: [first, end).
std::uint32_t rowsEnd(const Taps& taps, std::uint32_t inHeight, std::uint32_t y) {
    return taps.first[y] + std::min(taps.width, inHeight - taps.first[y]);
}

// Input rows by number in a ring of whole rows, the newest ones held.
class RowRing {
  public:
    RowRing(std::uint32_t rows, std::size_t rowBytes)
        : rows_(rows), rowBytes_(rowBytes), pixels_(std::size_t{rows} * rowBytes) {}

    std::uint8_t* row(std::uint32_t r) {
        return pixels_.data() + std::size_t{r % rows_} * rowBytes_;
    }
    const std::uint8_t* row(std::uint32_t r) const {
        return pixels_.data() + std::size_t{r % rows_} * rowBytes_;
    }

    // Reads the source's rows up to end (exclusive), a few at a time.
    void fill(RowSource& source, std::uint32_t end) {
        constexpr std::uint32_t batch = 16;
        std::uint8_t* targets[batch];
        while (filled_ < end) {
            const std::uint32_t count = std::min(batch, end - filled_);
            for (std::uint32_t i = 0; i < count; ++i) {
                targets[i] = row(filled_ + i);
            }
            source.readRows(std::span<std::uint8_t* const>(targets, count));
            filled_ += count;
        }
    }

  private:
    std::uint32_t rows_;
    std::size_t rowBytes_;
    PixelBuffer pixels_;
    std::uint32_t filled_ = 0;
};

} // namespace

RasterImage resampleLanczos3UprightFromRows(RowSource& source, std::uint32_t width,
                                            std::uint32_t height, int orientation) {
    if (orientation < 1 || orientation > 8) {
        orientation = 1;
    }
    const std::uint32_t inWidth = source.width();
    const std::uint32_t inHeight = source.height();
    const int channels = source.channels();
    const std::size_t inRowBytes = std::size_t{inWidth} * channels;
    const Taps columns = computeTaps(inHeight, height);
    const Taps rows = computeTaps(inWidth, width);
    const bool swap = orientation >= 5 && orientation <= 8;
    RasterImage out(swap ? height : width, swap ? width : height, channels);
    const UprightPlacement place = placementFor(orientation, width, height, channels);
#if defined(__SSE2__)
    const RgbPairTaps pairs = channels == 3 ? rgbPairTaps(rows, inWidth, width) : RgbPairTaps{};
#endif

    // The ring holds what a band reads and what the next band's decoding writes meanwhile.
    const std::uint32_t bands = (height + streamBandRows - 1) / streamBandRows;
    const auto bandBegin = [&](std::uint32_t band) { return band * streamBandRows; };
    const auto bandEnd = [&](std::uint32_t band) {
        return std::min(height, (band + 1) * streamBandRows);
    };
    std::uint32_t ringRows = 1;
    for (std::uint32_t band = 0; band < bands; ++band) {
        const std::uint32_t reach =
            rowsEnd(columns, inHeight, bandEnd(std::min(band + 1, bands - 1)) - 1);
        ringRows = std::max(ringRows, reach - columns.first[bandBegin(band)]);
    }
    RowRing ring(std::min(ringRows, inHeight), inRowBytes);

    const auto resampleBand = [&](std::uint32_t band) {
        const std::uint32_t first = bandBegin(band);
        parallelRows(bandEnd(band) - first, 8, [&](std::uint32_t begin, std::uint32_t end) {
            PixelBuffer shorter(inRowBytes);
            const auto rowAt = [&ring](std::uint32_t r) { return ring.row(r); };
            for (std::uint32_t y = first + begin; y < first + end; ++y) {
                resampleColumnRow(rowAt, inRowBytes, inHeight, columns, y, shorter.data());
                std::uint8_t* dst =
                    out.pixels.data() + place.origin + place.perY * static_cast<std::ptrdiff_t>(y);
#if defined(__SSE2__)
                if (channels == 3) {
                    resampleRgbRow(shorter.data(), inWidth, dst, place.perX, width, rows, pairs);
                    continue;
                }
#endif
                switch (channels) {
                case 1:
                    resampleRow<1>(shorter.data(), inWidth, dst, place.perX, width, rows);
                    break;
                case 2:
                    resampleRow<2>(shorter.data(), inWidth, dst, place.perX, width, rows);
                    break;
                case 3:
                    resampleRow<3>(shorter.data(), inWidth, dst, place.perX, width, rows);
                    break;
                default:
                    resampleRow<4>(shorter.data(), inWidth, dst, place.perX, width, rows);
                    break;
                }
            }
        });
    };

    ring.fill(source, rowsEnd(columns, inHeight, bandEnd(0) - 1));
    for (std::uint32_t band = 0; band < bands; ++band) {
        if (band + 1 == bands) {
            resampleBand(band);
            break;
        }
        std::exception_ptr failed;
        std::thread resampling;
        try {
            resampling = std::thread(resampleBand, band);
        } catch (const std::system_error&) {
            // No thread to spare: this band first, then the next one's rows.
            resampleBand(band);
        }
        try {
            ring.fill(source, rowsEnd(columns, inHeight, bandEnd(band + 1) - 1));
        } catch (...) {
            failed = std::current_exception();
        }
        if (resampling.joinable()) {
            resampling.join();
        }
        if (failed) {
            std::rethrow_exception(failed);
        }
    }
    return out;
}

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
