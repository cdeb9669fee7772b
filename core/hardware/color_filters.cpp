/*
 * Applies colour changes to photos by decoding them, working on the raw pixels and encoding a new
 * JPEG. The functions that take a path normalise the file first, without mirroring; the byte and
 * pixel functions work on what they are given.
 */
#include "core/hardware/color_filters.h"

#include "core/hardware/file_bytes.h"
#include "core/hardware/image_codec.h"
#include "core/hardware/image_transforms.h"
#include "core/hardware/photo_error.h"
#include "core/hardware/photo_normalizer.h"

#include <cmath>
#include <string>

namespace nativecore::hardware {
namespace {

// Rounds first and clamps afterwards, so the cast only sees values from 1 to 254: 127.5 gives 128,
// 254.6 gives 255 and -3 gives 0.
std::uint8_t channelValue(float value) {
    const float rounded = std::round(value);
    if (!(rounded > 0.0f)) { // negative, zero or not a number
        return 0;
    }
    return rounded >= 255.0f ? 255 : static_cast<std::uint8_t>(rounded);
}

} // namespace

void applyColorMatrixToPixels(RasterImage& rgb, std::span<const float> m) {
    // The input alpha is always 255: its weights become constants before the pass.
    const float redAlpha = m[3] * 255.0f;
    const float greenAlpha = m[8] * 255.0f;
    const float blueAlpha = m[13] * 255.0f;
    std::uint8_t* p = rgb.pixels.data();
    const std::size_t count = std::size_t{rgb.width} * rgb.height;
    for (std::size_t i = 0; i < count; ++i, p += 3) {
        // All three inputs are read before the first write, because green and blue also depend on
        // the old red.
        const float r = p[0];
        const float g = p[1];
        const float b = p[2];
        const float red = ((m[0] * r + m[1] * g) + m[2] * b) + redAlpha + m[4];
        const float green = ((m[5] * r + m[6] * g) + m[7] * b) + greenAlpha + m[9];
        const float blue = ((m[10] * r + m[11] * g) + m[12] * b) + blueAlpha + m[14];
        p[0] = channelValue(red);
        p[1] = channelValue(green);
        p[2] = channelValue(blue);
    }
}

std::vector<std::uint8_t> applyColorMatrix(const std::filesystem::path& path,
                                           std::span<const float> matrix) {
    const NormalizedPhoto photo = normalizePhoto(readFileBytes(path), false);
    if (matrix.size() != colorMatrixValues) {
        throw PhotoError(PhotoErrorKind::invalidInput,
                         "colour matrix needs " + std::to_string(colorMatrixValues) +
                             " values, got " + std::to_string(matrix.size()));
    }
    // The pixel pass steps three bytes per pixel, so the image must be RGB before it starts.
    RasterImage image = toRgb(decodeImage(photo.bytes));
    applyColorMatrixToPixels(image, matrix);
    return encodeJpeg(image, normalizedJpegQuality);
}

std::vector<std::uint8_t> blackAndWhiteJpeg(const std::filesystem::path& path) {
    return blackAndWhiteJpegBytes(normalizePhoto(readFileBytes(path), false).bytes);
}

std::vector<std::uint8_t> blackAndWhiteJpegBytes(std::span<const std::uint8_t> bytes) {
    return encodeJpeg(toGrey(decodeImage(bytes)), blackAndWhiteJpegQuality);
}

} // namespace nativecore::hardware
