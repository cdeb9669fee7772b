#pragma once

#include "core/hardware/image_format.h"
#include "core/hardware/raster_image.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nativecore::hardware {

// No photo may need more than this for its decoded pixels (512 MiB); a larger one is refused
// before any pixel is decoded.
inline constexpr std::size_t decodeAllocationLimit = 536870912;

// What the header of a JPEG or PNG tells without decoding pixels.
struct ImageHeader {
    ImageFormat format = ImageFormat::unknown;
    std::uint32_t width = 0;  // as stored, before orientation
    std::uint32_t height = 0; // as stored, before orientation
    std::optional<int> orientation;
};

// Recognises the format (unknown/unsupported errors), reads the header and the EXIF orientation
// and checks the allocation limit. Throws PhotoError.
ImageHeader readImageHeader(std::span<const std::uint8_t> bytes);

// Decodes the whole image as 8-bit pixels: JPEG as grey or RGB (CMYK converted to RGB); PNG as
// grey, grey and alpha, RGB or RGB and alpha. A JPEG whose data is cut short or corrupt fails.
// Throws PhotoError.
RasterImage decodeImage(std::span<const std::uint8_t> bytes);

// Encodes a grey (1 channel) or RGB (3 channels) image as a baseline JPEG: grey as a single
// component, RGB with every component at full resolution. No metadata is written.
std::vector<std::uint8_t> encodeJpeg(const RasterImage& image, int quality);

// How hard the PNG encoder works: `compact` for files that are kept, `fast` for a copy that is
// read once and thrown away (a few times larger, several times quicker to make).
enum class PngEffort { compact, fast };

// Encodes an 8-bit RGB (3 channels) image as a PNG without metadata. Throws PhotoError.
std::vector<std::uint8_t> encodePngRgb(const RasterImage& image,
                                       PngEffort effort = PngEffort::compact);

} // namespace nativecore::hardware
