// The photo entry points' readers: the format signature, the header with its EXIF orientation
// (JPEG APP1, PNG eXIf, TIFF) and the size check before any pixel is decoded. Any bytes give a
// header or a PhotoError; a header that passes never needs more than the decoding limit, its
// orientation is one of the eight EXIF values, and a small image decodes to exactly the size
// that its header gave, or fails with a PhotoError.
#include "core/hardware/exif_orientation.h"
#include "core/hardware/image_codec.h"
#include "core/hardware/photo_error.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void checkOrientation(const std::optional<int>& orientation) {
    if (orientation && (*orientation < 1 || *orientation > 8)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nativecore::hardware;
    const std::span bytes(data, size);
    checkOrientation(readJpegOrientation(bytes));
    checkOrientation(readPngOrientation(bytes));
    checkOrientation(readTiffOrientation(bytes));
    try {
        const ImageHeader header = readImageHeader(bytes);
        checkOrientation(header.orientation);
        const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
        if (header.width == 0 || header.height == 0 || pixels > decodeAllocationLimit) {
            std::abort();
        }
        // Large pictures are left to the header check: decoding them would only slow the run.
        if (pixels <= 256 * 256) {
            const RasterImage image = decodeImage(bytes);
            if (image.width != header.width || image.height != header.height ||
                image.pixels.size() != image.rowBytes() * image.height) {
                std::abort();
            }
        }
    } catch (const PhotoError&) {
    }
    return 0;
}
