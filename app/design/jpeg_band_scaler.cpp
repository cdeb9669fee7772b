#include "app/design/jpeg_band_scaler.h"

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <jpeglib.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mivo::design {
namespace {

// The weights of one reduction axis: output position i averages the source samples from
// first[i] on, with weights summing to 2^14. As Qt's area averaging works them out: a step of
// s / d in 16.16 fixed point, a full weight of ceil(2^14 d / s) and a partial first one.
struct Axis {
    std::vector<int> first;
    std::vector<int> offsets; // into weights, per output position and one past the last
    std::vector<std::uint32_t> weights;

    int count(int i) const { return offsets[i + 1] - offsets[i]; }
    int last(int i) const { return first[i] + count(i) - 1; }
};

Axis reduction(int source, int target) {
    Axis axis;
    axis.first.resize(target);
    axis.offsets.resize(target + 1);
    const qint64 step = (qint64(source) << 16) / target;
    const int full = ((target << 14) + source - 1) / source;
    qint64 at = 0;
    for (int i = 0; i < target; ++i) {
        axis.first[i] = std::max<int>(0, int(at >> 16));
        axis.offsets[i] = int(axis.weights.size());
        const int partial = int(((0x10000 - (at & 0xffff)) * full) >> 16);
        axis.weights.push_back(std::uint32_t(partial));
        int left = (1 << 14) - partial;
        for (; left > full; left -= full) {
            axis.weights.push_back(std::uint32_t(full));
        }
        axis.weights.push_back(std::uint32_t(left));
        at += step;
    }
    axis.offsets[target] = int(axis.weights.size());
    return axis;
}

// libjpeg reports errors through these hooks, which jump back to the call that started the
// work; warnings (data the decoder had to make up) are let through, as the frame's decoder
// does. The hooks hold nothing that needs destroying when they jump.
struct ErrorHandler {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorHandler*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr, int) {}

// RGB32 is one 0xffRRGGBB word per pixel in the machine's byte order.
constexpr J_COLOR_SPACE rgb32Space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

class Decoder {
  public:
    explicit Decoder(const QByteArray& bytes) : bytes_(bytes) {
        info_.err = jpeg_std_error(&errors_.manager);
        errors_.manager.error_exit = &onError;
        errors_.manager.emit_message = &onMessage;
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() {
        if (created_) {
            jpeg_destroy_decompress(&info_);
        }
    }

    // Reads the header; false for what this decoder does not take.
    bool open() {
        if (setjmp(errors_.jump) != 0) {
            return false;
        }
        jpeg_create_decompress(&info_);
        created_ = true;
        jpeg_mem_src(&info_, reinterpret_cast<const unsigned char*>(bytes_.constData()),
                     static_cast<unsigned long>(bytes_.size()));
        jpeg_read_header(&info_, TRUE);
        return info_.jpeg_color_space != JCS_CMYK && info_.jpeg_color_space != JCS_YCCK;
    }

    QSize size() const { return {int(info_.image_width), int(info_.image_height)}; }

    bool start() {
        if (setjmp(errors_.jump) != 0) {
            return false;
        }
        info_.out_color_space = rgb32Space;
        info_.dct_method = JDCT_ISLOW;
        info_.do_fancy_upsampling = TRUE;
        jpeg_start_decompress(&info_);
        return int(info_.output_width) == size().width() &&
               int(info_.output_height) == size().height();
    }

    // Decodes the next row into row; false when the decoder fails.
    bool readRow(unsigned char* row) {
        if (setjmp(errors_.jump) != 0) {
            return false;
        }
        JSAMPROW target = row;
        return jpeg_read_scanlines(&info_, &target, 1) == 1;
    }

  private:
    const QByteArray& bytes_;
    jpeg_decompress_struct info_{};
    ErrorHandler errors_;
    bool created_ = false;
};

// The source rows by number, in a ring of whole rows of the picture.
class RowRing {
  public:
    RowRing(int rows, int width)
        : rows_(rows), rowBytes_(std::size_t(width) * 4),
          pixels_(std::size_t(rows) * rowBytes_ + overRead) {}

    // The bytes past a row's last pixel that the reduction may load (and
    // weigh with zero).
    static constexpr std::size_t overRead = 32;

    unsigned char* row(int r) { return pixels_.data() + std::size_t(r % rows_) * rowBytes_; }

    // Decodes the rows up to end (exclusive); false when the decoder fails.
    bool fill(Decoder& decoder, int end) {
        for (; filled_ < end; ++filled_) {
            if (!decoder.readRow(row(filled_))) {
                return false;
            }
        }
        return true;
    }

  private:
    int rows_;
    std::size_t rowBytes_;
    std::vector<unsigned char> pixels_;
    int filled_ = 0;
};

// Output rows reduced at a time: a band is reduced on a helper thread while the next band's rows
// are decoded.
constexpr int bandRows = 16;
// The bands the decoder may run ahead of the reduction, so that it rarely
// waits for a helper the system has not given a processor yet.
constexpr int bandsAhead = 4;

#if defined(__x86_64__)
// The weights of up to eight pixels of one output column, as the multiply-adds
// below take them: per four pixels k to k + 3, k paired with k + 2 in `even`
// and k + 1 with k + 3 in `odd`, each pair as two 16-bit weights in one word,
// the same in the four words of the group's half (zero past the column).
struct alignas(32) WeightGroup {
    std::int32_t even[8];
    std::int32_t odd[8];
};

std::atomic<bool> narrowOnly{false};

// Processors with AVX2 take eight pixels a step, the others (SSE2) four.
bool wideVectors() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && !narrowOnly;
}

// One picture row reduced across: per output column, the weighed sums of its
// four bytes (blue, green, red and the unused one), each below 2^22. The
// bytes of two pixels are paired up channel by channel and weighed in one
// multiply-add (weights are at most 2^14, samples at most 255). Reads up to
// seven pixels past a column's last (weighed with zero).
void reduceAcrossNarrow(const unsigned char* start, const int* first, const int* groupOffsets,
                        const WeightGroup* groups, int width, std::uint32_t* across) {
    const __m128i zero = _mm_setzero_si128();
    for (int x = 0; x < width; ++x, across += 4) {
        const unsigned char* pixel = start + std::size_t(first[x]) * 4;
        __m128i sum = zero;
        for (int g = groupOffsets[x]; g < groupOffsets[x + 1]; ++g, pixel += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
            const __m128i low = _mm_unpacklo_epi8(bytes, zero);
            const __m128i high = _mm_unpackhi_epi8(bytes, zero);
            const auto* even = reinterpret_cast<const __m128i*>(groups[g].even);
            const auto* odd = reinterpret_cast<const __m128i*>(groups[g].odd);
            sum = _mm_add_epi32(
                sum, _mm_madd_epi16(_mm_unpacklo_epi16(low, high), _mm_load_si128(even)));
            sum = _mm_add_epi32(sum,
                                _mm_madd_epi16(_mm_unpackhi_epi16(low, high), _mm_load_si128(odd)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(across), sum);
    }
}

// The same, eight pixels a step: each 128-bit half of the registers holds
// four of them.
[[gnu::target("avx2")]] void reduceAcrossWide(const unsigned char* start, const int* first,
                                              const int* groupOffsets, const WeightGroup* groups,
                                              int width, std::uint32_t* across) {
    const __m256i zero = _mm256_setzero_si256();
    for (int x = 0; x < width; ++x, across += 4) {
        const unsigned char* pixel = start + std::size_t(first[x]) * 4;
        __m256i sum = zero;
        for (int g = groupOffsets[x]; g < groupOffsets[x + 1]; ++g, pixel += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel));
            const __m256i low = _mm256_unpacklo_epi8(bytes, zero);
            const __m256i high = _mm256_unpackhi_epi8(bytes, zero);
            const auto* even = reinterpret_cast<const __m256i*>(groups[g].even);
            const auto* odd = reinterpret_cast<const __m256i*>(groups[g].odd);
            sum = _mm256_add_epi32(
                sum, _mm256_madd_epi16(_mm256_unpacklo_epi16(low, high), _mm256_load_si256(even)));
            sum = _mm256_add_epi32(
                sum, _mm256_madd_epi16(_mm256_unpackhi_epi16(low, high), _mm256_load_si256(odd)));
        }
        const __m128i halves =
            _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(across), halves);
    }
}

// sums += (across >> 4) * weight, each product below 2^32.
void accumulateNarrow(std::uint32_t* sums, const std::uint32_t* across, std::size_t count,
                      std::uint32_t weight) {
    for (std::size_t i = 0; i < count; ++i) {
        sums[i] += (across[i] >> 4) * weight;
    }
}

[[gnu::target("avx2")]] void accumulateWide(std::uint32_t* sums, const std::uint32_t* across,
                                            std::size_t count, std::uint32_t weight) {
    for (std::size_t i = 0; i < count; ++i) {
        sums[i] += (across[i] >> 4) * weight;
    }
}
#endif

class AreaReducer {
  public:
    AreaReducer(const QRect& area, QSize size)
        : area_(area), columns_(reduction(area.width(), size.width())),
          rows_(reduction(area.height(), size.height())), image_(size, QImage::Format_RGB32),
          across_(std::size_t(size.width()) * 4), sums_(std::size_t(size.width()) * 4) {
        pairWeights();
    }

    bool valid() const { return !image_.isNull(); }
    QImage& image() { return image_; }
    // The last picture row output row y reads.
    int lastRow(int y) const { return area_.top() + rows_.last(y); }
    int firstRow(int y) const { return area_.top() + rows_.first[y]; }
    // The last picture column output column x reads.
    int lastColumn(int x) const { return area_.left() + columns_.last(x); }

    // Output rows [begin, end) from the ring, in order from the first row on.
    void reduce(RowRing& ring, int begin, int end) {
        const int width = image_.width();
        for (int y = begin; y < end; ++y) {
            std::fill(sums_.begin(), sums_.end(), 0U);
            const std::uint32_t* rowWeights = &rows_.weights[rows_.offsets[y]];
            for (int k = 0; k < rows_.count(y); ++k) {
                // A row shared with the output row above is reduced across once.
                const int row = firstRow(y) + k;
                if (row != acrossRow_) {
                    reduceAcross(ring.row(row));
                    acrossRow_ = row;
                }
                accumulate(rowWeights[k]);
            }
            auto* out = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const std::uint32_t* sum = &sums_[std::size_t(x) * 4];
                out[x] =
                    0xff000000U | ((sum[2] >> 24) << 16) | ((sum[1] >> 24) << 8) | (sum[0] >> 24);
            }
        }
    }

  private:
#if defined(__x86_64__)
    // Each output column's weights in groups of four or eight pixels, in one
    // table for the row.
    void pairWeights() {
        const int perGroup = wide_ ? 8 : 4;
        groupOffsets_.reserve(columns_.first.size() + 1);
        for (std::size_t x = 0; x < columns_.first.size(); ++x) {
            groupOffsets_.push_back(int(groups_.size()));
            const std::uint32_t* weight = &columns_.weights[columns_.offsets[x]];
            const int count = columns_.count(int(x));
            const auto at = [&](int k) { return k < count ? weight[k] : 0U; };
            for (int k = 0; k < count; k += perGroup) {
                WeightGroup group{};
                for (int half = 0; half < perGroup / 4; ++half) {
                    const int p = k + half * 4;
                    const auto even = std::int32_t(at(p) | (at(p + 2) << 16));
                    const auto odd = std::int32_t(at(p + 1) | (at(p + 3) << 16));
                    std::fill_n(group.even + half * 4, 4, even);
                    std::fill_n(group.odd + half * 4, 4, odd);
                }
                groups_.push_back(group);
            }
        }
        groupOffsets_.push_back(int(groups_.size()));
    }

    void reduceAcross(const unsigned char* row) {
        const unsigned char* start = row + std::size_t(area_.left()) * 4;
        (wide_ ? &reduceAcrossWide : &reduceAcrossNarrow)(start, columns_.first.data(),
                                                          groupOffsets_.data(), groups_.data(),
                                                          image_.width(), across_.data());
    }

    void accumulate(std::uint32_t weight) {
        (wide_ ? &accumulateWide : &accumulateNarrow)(sums_.data(), across_.data(), sums_.size(),
                                                      weight);
    }

    // Chosen once, as the table is laid out for it.
    bool wide_ = wideVectors();
    std::vector<WeightGroup> groups_;
    std::vector<int> groupOffsets_;
#else
    void pairWeights() {}

    void reduceAcross(const unsigned char* row) {
        const int width = image_.width();
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel = row + std::size_t(area_.left() + columns_.first[x]) * 4;
            const std::uint32_t* weight = &columns_.weights[columns_.offsets[x]];
            std::uint32_t* sum = &across_[std::size_t(x) * 4];
            std::fill(sum, sum + 4, 0U);
            for (int k = 0; k < columns_.count(x); ++k) {
                for (int c = 0; c < 4; ++c) {
                    sum[c] += pixel[std::size_t(k) * 4 + c] * weight[k];
                }
            }
        }
    }

    void accumulate(std::uint32_t weight) {
        for (std::size_t i = 0; i < sums_.size(); ++i) {
            sums_[i] += (across_[i] >> 4) * weight;
        }
    }
#endif

    QRect area_;
    Axis columns_;
    Axis rows_;
    QImage image_;
    // The row last reduced across, and its sums.
    int acrossRow_ = -1;
    std::vector<std::uint32_t> across_;
    std::vector<std::uint32_t> sums_;
};

// Reduces the bands on a thread of its own, in order, as their rows become ready; without a
// thread to spare each band is reduced as it is posted.
class BandWorker {
  public:
    explicit BandWorker(std::function<void(int)> reduce) : reduce_(std::move(reduce)) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
        }
    }
    BandWorker(const BandWorker&) = delete;
    BandWorker& operator=(const BandWorker&) = delete;
    ~BandWorker() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // The bands before and including band may be reduced.
    void post(int band) {
        if (!thread_.joinable()) {
            reduce_(band);
            done_ = band + 1;
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            ready_ = band + 1;
        }
        changed_.notify_all();
    }

    // Waits until the first `bands` bands are reduced.
    void waitUntilDone(int bands) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_ >= bands; });
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] { return stopping_ || ready_ > done_; });
            if (ready_ <= done_) {
                return;
            }
            const int band = done_;
            lock.unlock();
            reduce_(band);
            lock.lock();
            done_ = band + 1;
            changed_.notify_all();
        }
    }

    std::function<void(int)> reduce_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int ready_ = 0;
    int done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

std::optional<QSize> jpegAreaScalerSize(const QByteArray& bytes) {
    Decoder decoder(bytes);
    if (!decoder.open()) {
        return std::nullopt;
    }
    return decoder.size();
}

std::optional<QImage> decodeJpegAreaScaled(const QByteArray& bytes, const QRect& area, QSize size) {
    Decoder decoder(bytes);
    if (!decoder.open() || size.isEmpty() || size.width() >= area.width() ||
        size.height() >= area.height() || !QRect(QPoint(0, 0), decoder.size()).contains(area) ||
        !decoder.start()) {
        return std::nullopt;
    }
    AreaReducer reducer(area, size);
    if (!reducer.valid()) {
        return std::nullopt;
    }
    const int bands = (size.height() + bandRows - 1) / bandRows;
    const auto bandEnd = [&](int band) { return std::min(size.height(), (band + 1) * bandRows); };
    // Every output row reads only rows of the picture; the ring holds what one band reads and
    // what the next band's decoding writes meanwhile.
    if (reducer.lastRow(size.height() - 1) >= decoder.size().height() ||
        reducer.lastColumn(size.width() - 1) >= decoder.size().width()) {
        return std::nullopt;
    }
    int ringRows = 1;
    for (int band = 0; band < bands; ++band) {
        const int oldest = std::max(0, band - bandsAhead);
        ringRows = std::max(ringRows, reducer.lastRow(bandEnd(band) - 1) -
                                          reducer.firstRow(oldest * bandRows) + 1);
    }
    RowRing ring(ringRows, decoder.size().width());
    BandWorker worker([&](int band) { reducer.reduce(ring, band * bandRows, bandEnd(band)); });
    for (int band = 0; band < bands; ++band) {
        // The rows of the bands before the ring's oldest are overwritten now:
        // they must be done.
        worker.waitUntilDone(band - bandsAhead);
        if (!ring.fill(decoder, reducer.lastRow(bandEnd(band) - 1) + 1)) {
            return std::nullopt;
        }
        worker.post(band);
    }
    worker.waitUntilDone(bands);
    return std::move(reducer.image());
}

void reduceWithNarrowVectorsOnly(bool narrow) {
#if defined(__x86_64__)
    narrowOnly = narrow;
#else
    (void)narrow;
#endif
}

} // namespace mivo::design
