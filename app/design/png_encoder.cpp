#include "app/design/png_encoder.h"

#include "app/design/errors.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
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

// Writes the row filtered with `filter` to out (without the type byte) and
// returns the sum of the bytes taken as signed values, the usual estimate of
// how well the row will compress.
template <Filter filter>
long filterRow(const std::uint8_t* row, const std::uint8_t* above, int length, std::uint8_t* out) {
    long cost = 0;
    for (int i = 0; i < length; ++i) {
        const int a = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
        const int b = above[i];
        const int c = i >= bytesPerPixel ? above[i - bytesPerPixel] : 0;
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
        const auto value = static_cast<std::uint8_t>(row[i] - predicted);
        out[i] = value;
        cost += value < 128 ? value : 256 - value;
    }
    return cost;
}

struct Band {
    int firstRow = 0;
    int rows = 0;
    std::vector<std::uint8_t> filtered{}; // type byte and filtered bytes per row
    std::vector<std::uint8_t> compressed{};
    uLong adler = 0;
    int error = Z_OK;
};

void filterBand(const QImage& image, Band& band) {
    const int length = image.width() * bytesPerPixel;
    band.filtered.resize(static_cast<std::size_t>(band.rows) * (length + 1));
    std::vector<std::uint8_t> trial(static_cast<std::size_t>(length));
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(length), 0);
    for (int r = 0; r < band.rows; ++r) {
        const int y = band.firstRow + r;
        const std::uint8_t* row = image.constScanLine(y);
        // Above the first row the filters see zeros.
        const std::uint8_t* above = y > 0 ? image.constScanLine(y - 1) : zeros.data();
        std::uint8_t* out = band.filtered.data() + static_cast<std::size_t>(r) * (length + 1);
        // The filter with the smallest estimate wins, as libpng chooses.
        long best = filterRow<none>(row, above, length, out + 1);
        out[0] = none;
        const auto tryFilter = [&](Filter f, long cost) {
            if (cost < best) {
                best = cost;
                out[0] = f;
                std::copy(trial.begin(), trial.end(), out + 1);
            }
        };
        tryFilter(sub, filterRow<sub>(row, above, length, trial.data()));
        tryFilter(up, filterRow<up>(row, above, length, trial.data()));
        tryFilter(average, filterRow<average>(row, above, length, trial.data()));
        tryFilter(paeth, filterRow<paeth>(row, above, length, trial.data()));
    }
}

void compressBand(Band& band, const Band* previous, bool last) {
    z_stream stream{};
    // Raw deflate: the zlib header and checksum are written once for all bands.
    band.error = deflateInit2(&stream, compressionLevel, Z_DEFLATED, -15, 8, Z_FILTERED);
    if (band.error != Z_OK) {
        return;
    }
    if (previous != nullptr) {
        const std::size_t size = std::min(window, previous->filtered.size());
        band.error = deflateSetDictionary(
            &stream, previous->filtered.data() + previous->filtered.size() - size,
            static_cast<uInt>(size));
    }
    if (band.error == Z_OK) {
        band.compressed.resize(deflateBound(&stream, band.filtered.size()) + 16);
        stream.next_in = band.filtered.data();
        stream.avail_in = static_cast<uInt>(band.filtered.size());
        stream.next_out = band.compressed.data();
        stream.avail_out = static_cast<uInt>(band.compressed.size());
        // Every band but the last ends byte-aligned without the final-block
        // mark, so that the next one can follow it directly.
        const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool done = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
        band.error = done ? Z_OK : (result == Z_OK ? Z_BUF_ERROR : result);
        band.compressed.resize(band.compressed.size() - stream.avail_out);
    }
    deflateEnd(&stream);
    band.adler = adler32(1L, band.filtered.data(), static_cast<uInt>(band.filtered.size()));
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

} // namespace

QByteArray encodeRgbaPng(const QImage& source) {
    if (source.isNull()) {
        throw FormatError("An empty image cannot be encoded as PNG");
    }
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);

    std::vector<Band> bands;
    for (int y = 0; y < image.height(); y += bandRows) {
        bands.push_back(Band{.firstRow = y, .rows = std::min(bandRows, image.height() - y)});
    }
    QtConcurrent::blockingMap(bands, [&](Band& band) { filterBand(image, band); });
    std::vector<std::size_t> order(bands.size());
    std::iota(order.begin(), order.end(), 0);
    QtConcurrent::blockingMap(order, [&](std::size_t i) {
        compressBand(bands[i], i > 0 ? &bands[i - 1] : nullptr, i + 1 == bands.size());
    });

    QByteArray stream;
    stream.append("\x78\x5e", 2); // deflate, 32 KiB window, a fast level
    uLong adler = 1L;
    for (const Band& band : bands) {
        if (band.error != Z_OK) {
            throw FormatError("The PNG cannot be compressed: zlib error " +
                              std::to_string(band.error));
        }
        stream.append(reinterpret_cast<const char*>(band.compressed.data()),
                      static_cast<qsizetype>(band.compressed.size()));
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered.size()));
    }
    putBigEndian(stream, static_cast<std::uint32_t>(adler));

    QByteArray header;
    putBigEndian(header, static_cast<std::uint32_t>(image.width()));
    putBigEndian(header, static_cast<std::uint32_t>(image.height()));
    header.append("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, adaptive, no interlace

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", stream);
    putChunk(png, "IEND", QByteArray());
    return png;
}

} // namespace mivo::design
