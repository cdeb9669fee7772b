#include "core/hardware/image_codec.h"

#include "core/hardware/exif_orientation.h"
#include "core/hardware/jpeg_decoder.h"
#include "core/hardware/photo_error.h"
#include "core/hardware/turbojpeg_handle.h"

#include <cstring>
#include <memory>
#include <png.h>
#include <string>

namespace nativecore::hardware {
namespace {

struct TjBufferFree {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

struct PngImageCloser {
    void operator()(png_image* image) const { png_image_free(image); }
};

[[noreturn]] void failDecode(const std::string& what) {
    throw PhotoError(PhotoErrorKind::decodeFailed, what);
}

void checkLimit(std::uint32_t width, std::uint32_t height, std::size_t bytesPerPixel) {
    if (width == 0 || height == 0) {
        failDecode("The image has no pixels.");
    }
    // Both sides are below 2^31, so the pixel count cannot overflow; the byte count might.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels > decodeAllocationLimit / bytesPerPixel) {
        throw PhotoError(PhotoErrorKind::limitExceeded,
                         "The image of " + std::to_string(width) + " by " + std::to_string(height) +
                             " pixels needs more memory than the decoding limit of " +
                             std::to_string(decodeAllocationLimit) + " bytes.");
    }
}

// The 8-bit format libpng hands us: grey or colour, alpha kept where the file has it.
png_uint_32 pngTargetFormat(png_uint_32 fileFormat) {
    return fileFormat & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA);
}

int pngChannels(png_uint_32 format) {
    return ((format & PNG_FORMAT_FLAG_COLOR) ? 3 : 1) + ((format & PNG_FORMAT_FLAG_ALPHA) ? 1 : 0);
}

using PngImage = std::unique_ptr<png_image, PngImageCloser>;

// libpng sets aside the room that a chunk before the image data claims before it reads the
// chunk, so a file of a hundred bytes could ask for gigabytes. Such a chunk cannot be real: it
// claims more bytes than the file holds, and the file is refused before libpng sees it. Chunks
// after the first image data are not read at all.
void checkPngChunksBeforeImageData(std::span<const std::uint8_t> bytes) {
    std::size_t at = 8; // past the signature
    while (at + 8 <= bytes.size()) {
        const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) |
                                     (std::uint32_t{bytes[at + 1]} << 16) |
                                     (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) {
            return;
        }
        if (length > bytes.size() - at - 8) {
            failDecode("The PNG could not be read: a chunk claims more bytes than the file holds.");
        }
        at += 12 + std::size_t{length};
    }
}

PngImage beginPng(png_image& image, std::span<const std::uint8_t> bytes) {
    checkPngChunksBeforeImageData(bytes);
    image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        failDecode(std::string("The PNG could not be read: ") + image.message);
    }
    // Sixteen-bit samples without gamma information are ordinary sRGB values, as every other
    // program shows them, not linear light that would come out brightened.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    return PngImage(&image);
}

ImageHeader readJpegHeader(std::span<const std::uint8_t> bytes) {
    const JpegFrame frame = readJpegFrame(bytes);
    checkLimit(frame.width, frame.height, decodingBytesPerPixel(frame.colours));
    return {ImageFormat::jpeg, frame.width, frame.height, readJpegOrientation(bytes)};
}

ImageHeader readPngHeader(std::span<const std::uint8_t> bytes) {
    png_image image;
    const PngImage guard = beginPng(image, bytes);
    const std::size_t sampleBytes = (image.format & PNG_FORMAT_FLAG_LINEAR) ? 2 : 1;
    checkLimit(image.width, image.height, sampleBytes * pngChannels(image.format));
    return {ImageFormat::png, image.width, image.height, readPngOrientation(bytes)};
}

RasterImage decodeJpeg(std::span<const std::uint8_t> bytes) {
    const JpegFrame frame = readJpegFrame(bytes);
    checkLimit(frame.width, frame.height, decodingBytesPerPixel(frame.colours));
    return decodeJpegPixels(bytes, frame);
}

RasterImage decodePng(std::span<const std::uint8_t> bytes) {
    png_image image;
    const PngImage guard = beginPng(image, bytes);
    const std::size_t sampleBytes = (image.format & PNG_FORMAT_FLAG_LINEAR) ? 2 : 1;
    checkLimit(image.width, image.height, sampleBytes * pngChannels(image.format));
    image.format = pngTargetFormat(image.format);
    RasterImage raster(image.width, image.height, pngChannels(image.format));
    if (!png_image_finish_read(&image, nullptr, raster.pixels.data(), 0, nullptr)) {
        failDecode(std::string("The PNG could not be decoded: ") + image.message);
    }
    return raster;
}

} // namespace

ImageHeader readImageHeader(std::span<const std::uint8_t> bytes) {
    return requireReadableFormat(bytes) == ImageFormat::jpeg ? readJpegHeader(bytes)
                                                             : readPngHeader(bytes);
}

RasterImage decodeImage(std::span<const std::uint8_t> bytes) {
    return requireReadableFormat(bytes) == ImageFormat::jpeg ? decodeJpeg(bytes) : decodePng(bytes);
}

std::vector<std::uint8_t> encodeJpeg(const RasterImage& image, int quality) {
    if (image.channels != 1 && image.channels != 3) {
        throw PhotoError(PhotoErrorKind::encodeFailed,
                         "The JPEG encoder takes grey or RGB pixels only.");
    }
    TjHandle handle(tjInitCompress());
    if (!handle) {
        throw PhotoError(PhotoErrorKind::encodeFailed,
                         std::string("The JPEG encoder could not start: ") +
                             tjGetErrorStr2(nullptr));
    }
    const bool grey = image.channels == 1;
    unsigned char* output = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(handle.get(), image.pixels.data(), static_cast<int>(image.width),
                                   0, static_cast<int>(image.height), grey ? TJPF_GRAY : TJPF_RGB,
                                   &output, &size, grey ? TJSAMP_GRAY : TJSAMP_444, quality, 0);
    const std::unique_ptr<unsigned char, TjBufferFree> owned(output);
    if (status != 0) {
        throw PhotoError(PhotoErrorKind::encodeFailed,
                         std::string("The JPEG could not be encoded: ") +
                             tjGetErrorStr2(handle.get()));
    }
    return {output, output + size};
}

std::vector<std::uint8_t> encodePngRgb(const RasterImage& image, PngEffort effort) {
    if (image.channels != 3) {
        throw PhotoError(PhotoErrorKind::encodeFailed, "The PNG encoder takes RGB pixels only.");
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    if (effort == PngEffort::fast) {
        png.flags = PNG_IMAGE_FLAG_FAST;
    }
    // One pass into a buffer of the largest size the picture can take: asking for the size first
    // would compress the whole picture twice.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
        throw PhotoError(PhotoErrorKind::encodeFailed,
                         std::string("The PNG could not be encoded: ") + png.message);
    }
    bytes.resize(size);
    return bytes;
}

} // namespace nativecore::hardware
