#include "app/design/png_encoder.h"

#include "app/design/errors.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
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
// A band starts with the last 32 KiB of the one before as its dictionary, so
// that splitting costs next to nothing in size.
constexpr std::size_t window = 32768;
// A print is written once and uploaded once: level 4 gives files within a few
// per cent of level 6 for photos at two thirds of the work.
constexpr int compressionLevel = 4;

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

// The filter with the smallest estimate for the row, the earlier one of equal
// estimates, as libpng chooses. All five are measured in one pass over the
// row; left of the first pixel the filters see zeros.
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
    for (int i = head; i < length; ++i) {
        add(i, row[i - bytesPerPixel], above[i - bytesPerPixel]);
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
    uLong adler = 0;
    int error = Z_OK;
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

// Filters and compresses one band. Its dictionary is the end of the band
// before, filtered again here from the image, so that every band is done on
// its own, all at once, rather than each waiting for the one before.
void encodeBand(const QImage& image, Band& band, bool last) {
    const int length = image.width() * bytesPerPixel;
    const std::size_t stride = static_cast<std::size_t>(length) + 1;
    // Every band before the last has bandRows rows.
    const std::size_t dictionary =
        band.firstRow > 0 ? std::min(window, static_cast<std::size_t>(bandRows) * stride) : 0;
    const int tailRows = static_cast<int>((dictionary + stride - 1) / stride);
    const int firstFiltered = band.firstRow - tailRows;
    const int end = band.firstRow + band.rows;

    // Every byte is written below, so none is cleared first.
    const std::unique_ptr<std::uint8_t[]> filtered(
        new std::uint8_t[static_cast<std::size_t>(end - firstFiltered) * stride]);
    RgbaRows rows(image, firstFiltered);
    for (int y = firstFiltered; y < end; ++y) {
        const auto [row, above] = rows.rowAndAbove(y);
        filterRow(row, above, length,
                  filtered.get() + static_cast<std::size_t>(y - firstFiltered) * stride);
    }
    const std::uint8_t* own = filtered.get() + static_cast<std::size_t>(tailRows) * stride;
    band.filteredSize = static_cast<std::size_t>(band.rows) * stride;

    z_stream stream{};
    // Raw deflate: the zlib header and checksum are written once for all bands.
    band.error = deflateInit2(&stream, compressionLevel, Z_DEFLATED, -15, 8, Z_FILTERED);
    if (band.error != Z_OK) {
        return;
    }
    if (dictionary > 0) {
        band.error = deflateSetDictionary(&stream, own - dictionary, static_cast<uInt>(dictionary));
    }
    if (band.error == Z_OK) {
        const std::size_t capacity = deflateBound(&stream, band.filteredSize) + 16;
        band.compressed.reset(new std::uint8_t[capacity]);
        stream.next_in = const_cast<std::uint8_t*>(own);
        stream.avail_in = static_cast<uInt>(band.filteredSize);
        stream.next_out = band.compressed.get();
        stream.avail_out = static_cast<uInt>(capacity);
        // Every band but the last ends byte-aligned without the final-block
        // mark, so that the next one can follow it directly.
        const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool done = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
        band.error = done ? Z_OK : (result == Z_OK ? Z_BUF_ERROR : result);
        band.compressedSize = capacity - stream.avail_out;
    }
    deflateEnd(&stream);
    band.adler = adler32(1L, own, static_cast<uInt>(band.filteredSize));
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

// Every band reads the row above its first filtered row too.
int firstRowRead(int firstRow, int width) {
    const std::size_t stride = static_cast<std::size_t>(width) * bytesPerPixel + 1;
    const std::size_t dictionary =
        firstRow > 0 ? std::min(window, static_cast<std::size_t>(bandRows) * stride) : 0;
    const int tailRows = static_cast<int>((dictionary + stride - 1) / stride);
    return std::max(0, firstRow - tailRows - 1);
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
        const int top = firstRowRead(band.firstRow, page_.width());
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
        if (band.error != Z_OK) {
            throw FormatError("The PNG cannot be compressed: zlib error " +
                              std::to_string(band.error));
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
