#include "app/design/png_encoder.h"

#include "app/design/errors.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <libdeflate.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

namespace mivo::design {
namespace {

constexpr int bytesPerPixel = 4;
// Rows per band: large enough for the compressor to find its matches, small
// enough to spread a print over the cores.
constexpr int bandRows = 96;
// A print is written once and uploaded once: libdeflate's level 2 gives files
// of a photo page within 2 % of zlib's level 4 at a third of its work.
constexpr int compressionLevel = 2;

enum Filter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

std::uint8_t paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The filtered byte: the difference to the filter's prediction from the byte
// to the left (a), above (b) and above left (c).
template <Filter filter>
std::uint8_t residual(int x, int a, int b, int c) {
    int predicted = 0;
    if constexpr (filter == sub) {
        predicted = a;
    } else if constexpr (filter == up) {
        predicted = b;
    } else if constexpr (filter == average) {
        predicted = (a + b) / 2;
    } else if constexpr (filter == paeth) {
        predicted = paethPredictor(a, b, c);
    }
    return static_cast<std::uint8_t>(x - predicted);
}

// The usual estimate of how well a filtered row compresses: the sum of its
// bytes taken as signed values.
int signedSize(std::uint8_t value) {
    return value < 128 ? value : 256 - value;
}

// Pixels apart that the filter estimate measures: on photos and pages drawn
// from them, one pixel in sixteen chooses filters that compress as well as
// measuring every pixel does, at a sixteenth of the work.
constexpr int estimateStride = 16;

// The filter with the smallest estimate for the row, the earlier one of equal
// estimates, as libpng chooses. All five are measured in one pass over every
// sixteenth pixel of the row; left of the first pixel the filters see zeros.
Filter bestFilter(const std::uint8_t* row, const std::uint8_t* above, int length) {
    std::array<int, 5> cost{};
    const auto add = [&](int i, int a, int c) {
        const int x = row[i];
        const int b = above[i];
        cost[none] += signedSize(residual<none>(x, a, b, c));
        cost[sub] += signedSize(residual<sub>(x, a, b, c));
        cost[up] += signedSize(residual<up>(x, a, b, c));
        cost[average] += signedSize(residual<average>(x, a, b, c));
        cost[paeth] += signedSize(residual<paeth>(x, a, b, c));
    };
    const int head = std::min(length, bytesPerPixel);
    for (int i = 0; i < head; ++i) {
        add(i, 0, 0);
    }
    for (int pixel = estimateStride * bytesPerPixel; pixel < length;
         pixel += estimateStride * bytesPerPixel) {
        for (int i = pixel; i < pixel + bytesPerPixel; ++i) {
            add(i, row[i - bytesPerPixel], above[i - bytesPerPixel]);
        }
    }
    Filter best = none;
    for (const Filter f : {sub, up, average, paeth}) {
        if (cost[f] < cost[best]) {
            best = f;
        }
    }
    return best;
}

template <Filter filter>
void writeRow(const std::uint8_t* row, const std::uint8_t* above, int length, std::uint8_t* out) {
    const int head = std::min(length, bytesPerPixel);
    for (int i = 0; i < head; ++i) {
        out[i] = residual<filter>(row[i], 0, above[i], 0);
    }
    for (int i = head; i < length; ++i) {
        out[i] =
            residual<filter>(row[i], row[i - bytesPerPixel], above[i], above[i - bytesPerPixel]);
    }
}

// The type byte and the filtered bytes of the row.
void filterRow(const std::uint8_t* row, const std::uint8_t* above, int length, std::uint8_t* out) {
    using Writer = void (*)(const std::uint8_t*, const std::uint8_t*, int, std::uint8_t*);
    static constexpr std::array<Writer, 5> writers{&writeRow<none>, &writeRow<sub>, &writeRow<up>,
                                                   &writeRow<average>, &writeRow<paeth>};
    const Filter filter = bestFilter(row, above, length);
    out[0] = filter;
    writers[filter](row, above, length, out + 1);
}

struct Band {
    int firstRow = 0;
    int rows = 0;
    // Sized for the worst case but written only as far as the stream goes, so
    // that only that part ever takes memory.
    std::unique_ptr<std::uint8_t[]> compressed{};
    std::size_t compressedSize = 0;
    std::size_t filteredSize = 0;
    std::uint32_t adler = 0;
    bool failed = false;
};

// The image's rows as straight RGBA, in order, each with the row above it.
// Qt converts them a few at a time, pixel by pixel as it would convert the
// whole image, so that a band never holds more than a few converted rows.
class RgbaRows {
  public:
    RgbaRows(const QImage& image, int firstRow)
        : image_(image), zeros_(static_cast<std::size_t>(image.width()) * bytesPerPixel, 0) {
        if (firstRow > 0) {
            load(firstRow - 1, 1);
            last_ = chunk_.constScanLine(0);
        }
    }

    // The row above y (zeros above the first row), then row y; y counts up
    // by one from the first row.
    std::pair<const std::uint8_t*, const std::uint8_t*> rowAndAbove(int y) {
        const std::uint8_t* above = y == 0 ? zeros_.data() : last_;
        if (y >= first_ + chunk_.height()) {
            load(y, std::min(chunkRows, image_.height() - y));
        }
        const std::uint8_t* row = chunk_.constScanLine(y - first_);
        last_ = row;
        return {row, above};
    }

  private:
    static constexpr int chunkRows = 16;

    void load(int firstRow, int rows) {
        // The row above stays readable: it may lie in the chunk replaced here.
        previous_ = std::move(chunk_);
        const QImage view(image_.constScanLine(firstRow), image_.width(), rows,
                          image_.bytesPerLine(), image_.format());
        chunk_ = view.convertToFormat(QImage::Format_RGBA8888);
        first_ = firstRow;
    }

    const QImage& image_;
    const std::vector<std::uint8_t> zeros_;
    QImage chunk_{};
    QImage previous_{};
    int first_ = 0;
    const std::uint8_t* last_ = nullptr;
};

// libdeflate writes a whole stream, its last block marked final. A band that
// others follow gets that mark taken off and ends with an empty stored block,
// as a flush would end it, so that the next band's blocks follow it byte-
// aligned. The final block's header is found by walking the band's blocks
// with zlib, which reports where each one ends; false when the stream cannot
// be walked.
bool continueAfter(std::uint8_t* stream, std::size_t& size) {
    z_stream walk{};
    if (inflateInit2(&walk, -15) != Z_OK) {
        return false;
    }
    // The blocks are decoded only to find their ends; the output is dropped.
    std::array<std::uint8_t, 32768> discard{};
    walk.next_in = stream;
    walk.avail_in = static_cast<uInt>(size);
    std::size_t finalHeaderBit = 0;
    int unusedBits = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        walk.next_out = discard.data();
        walk.avail_out = static_cast<uInt>(discard.size());
        result = inflate(&walk, Z_BLOCK);
        // 128: stopped at the end of a block, before the next one's header
        // (64: the block was the final one); the low bits count the bits of
        // the last byte read not yet used.
        if (result == Z_OK && (walk.data_type & 128) != 0) {
            unusedBits = walk.data_type & 7;
            if ((walk.data_type & 64) == 0) {
                finalHeaderBit = walk.total_in * 8 - static_cast<std::size_t>(unusedBits);
            }
        }
    }
    const bool whole = result == Z_STREAM_END && walk.total_in == size;
    inflateEnd(&walk);
    if (!whole) {
        return false;
    }
    stream[finalHeaderBit / 8] &= static_cast<std::uint8_t>(~(1U << (finalHeaderBit % 8)));
    // The stored block's three header bits (not final, stored) are zero; they
    // fit in the last byte's unused bits or take one more byte, then the block
    // is padded to the byte and has a length of zero.
    if (unusedBits < 3) {
        stream[size++] = 0;
    }
    for (const std::uint8_t byte : {0x00, 0x00, 0xFF, 0xFF}) {
        stream[size++] = byte;
    }
    return true;
}

// Filters and compresses one band on its own, so that every band is done all
// at once rather than each waiting for the one before.
void encodeBand(const QImage& image, Band& band, bool last) {
    const int length = image.width() * bytesPerPixel;
    const std::size_t stride = static_cast<std::size_t>(length) + 1;
    band.filteredSize = static_cast<std::size_t>(band.rows) * stride;

    // Every byte is written below, so none is cleared first.
    const std::unique_ptr<std::uint8_t[]> filtered(new std::uint8_t[band.filteredSize]);
    RgbaRows rows(image, band.firstRow);
    for (int y = band.firstRow; y < band.firstRow + band.rows; ++y) {
        const auto [row, above] = rows.rowAndAbove(y);
        filterRow(row, above, length,
                  filtered.get() + static_cast<std::size_t>(y - band.firstRow) * stride);
    }
    band.adler = libdeflate_adler32(1, filtered.get(), band.filteredSize);

    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(compressionLevel), &libdeflate_free_compressor);
    if (!compressor) {
        band.failed = true;
        return;
    }
    // And the empty stored block that may follow.
    const std::size_t capacity =
        libdeflate_deflate_compress_bound(compressor.get(), band.filteredSize) + 8;
    band.compressed.reset(new std::uint8_t[capacity]);
    band.compressedSize = libdeflate_deflate_compress(
        compressor.get(), filtered.get(), band.filteredSize, band.compressed.get(), capacity);
    band.failed = band.compressedSize == 0 ||
                  (!last && !continueAfter(band.compressed.get(), band.compressedSize));
}

void putBigEndian(QByteArray& out, std::uint32_t value) {
    const std::array<char, 4> bytes{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                                    static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes.data(), 4);
}

void putChunk(QByteArray& out, const char* type, const QByteArray& data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* typed = reinterpret_cast<const Bytef*>(out.constData() + start);
    putBigEndian(
        out, static_cast<std::uint32_t>(crc32(0L, typed, static_cast<uInt>(out.size() - start))));
}

// Every band reads the row above its first row too.
int firstRowRead(int firstRow) {
    return std::max(0, firstRow - 1);
}

} // namespace

struct PngPageEncoder::Bands {
    std::vector<Band> bands;
    std::vector<QFuture<void>> running;
    std::vector<bool> started;
};

PngPageEncoder::PngPageEncoder(const QImage& page)
    : page_(page), bands_(std::make_unique<Bands>()) {
    if (page.isNull()) {
        throw FormatError("An empty image cannot be encoded as PNG");
    }
    if (page.depth() != 32 || page.colorCount() != 0) {
        throw FormatError("Only pages of 32-bit pixels are encoded while they are drawn");
    }
    for (int y = 0; y < page.height(); y += bandRows) {
        bands_->bands.push_back(Band{.firstRow = y, .rows = std::min(bandRows, page.height() - y)});
    }
    bands_->started.assign(bands_->bands.size(), false);
}

PngPageEncoder::~PngPageEncoder() {
    // The bands read the page: none may outlive this.
    for (QFuture<void>& band : bands_->running) {
        band.waitForFinished();
    }
}

void PngPageEncoder::startBand(std::size_t index) {
    bands_->started[index] = true;
    Band& band = bands_->bands[index];
    const bool last = band.firstRow + band.rows == page_.height();
    // On Qt's global pool, as the renderer itself: a thread waiting for a band
    // that has not started yet runs it itself, so waits never hold up the pool.
    bands_->running.push_back(
        QtConcurrent::run([this, &band, last] { encodeBand(page_, band, last); }));
}

void PngPageEncoder::startBandsClearOf(std::span<const RowSpan> changing) {
    for (std::size_t index = 0; index < bands_->bands.size(); ++index) {
        if (bands_->started[index]) {
            continue;
        }
        const Band& band = bands_->bands[index];
        const int top = firstRowRead(band.firstRow);
        const int bottom = band.firstRow + band.rows;
        const bool clear = std::none_of(changing.begin(), changing.end(), [&](const RowSpan& span) {
            return span.top < bottom && top < span.bottom;
        });
        if (clear) {
            startBand(index);
        }
    }
}

QByteArray PngPageEncoder::finish() {
    for (std::size_t index = 0; index < bands_->bands.size(); ++index) {
        if (!bands_->started[index]) {
            startBand(index);
        }
    }
    for (QFuture<void>& band : bands_->running) {
        band.waitForFinished();
    }
    bands_->running.clear();
    const std::vector<Band>& bands = bands_->bands;

    std::size_t compressedSize = 0;
    for (const Band& band : bands) {
        compressedSize += band.compressedSize;
    }
    QByteArray stream;
    stream.reserve(static_cast<qsizetype>(compressedSize) + 6);
    stream.append("\x78\x5e", 2); // deflate, 32 KiB window, a fast level
    uLong adler = 1L;
    for (const Band& band : bands) {
        if (band.failed) {
            throw FormatError("The PNG cannot be compressed");
        }
        stream.append(reinterpret_cast<const char*>(band.compressed.get()),
                      static_cast<qsizetype>(band.compressedSize));
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filteredSize));
    }
    putBigEndian(stream, static_cast<std::uint32_t>(adler));

    QByteArray header;
    putBigEndian(header, static_cast<std::uint32_t>(page_.width()));
    putBigEndian(header, static_cast<std::uint32_t>(page_.height()));
    header.append("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, adaptive, no interlace

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(stream.size() + 64);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", stream);
    putChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray encodeRgbaPng(const QImage& source) {
    if (source.isNull()) {
        throw FormatError("An empty image cannot be encoded as PNG");
    }
    // Pixels of 32 bits are converted band by band in the workers; anything
    // else (a colour table, other depths) is made RGBA here first.
    const QImage image = source.depth() == 32 && source.colorCount() == 0
                             ? source
                             : source.convertToFormat(QImage::Format_RGBA8888);
    return PngPageEncoder(image).finish();
}

} // namespace mivo::design
