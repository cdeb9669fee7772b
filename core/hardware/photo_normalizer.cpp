#include "core/hardware/photo_normalizer.h"

#include "core/hardware/exif_orientation.h"
#include "core/hardware/image_codec.h"
#include "core/hardware/image_transforms.h"
#include "core/hardware/jpeg_row_reader.h"
#include "core/hardware/lanczos_resampler.h"

#include <algorithm>
#include <cmath>

namespace nativecore::hardware {
namespace {

std::uint32_t scaled(std::uint32_t side, double factor) {
    // std::round rounds halves away from zero.
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(side * factor)));
}

} // namespace

PixelSize normalizedTargetSize(PixelSize displayed) {
    const std::uint32_t longSide = std::max(displayed.width, displayed.height);
    const std::uint32_t shortSide = std::min(displayed.width, displayed.height);
    if (longSide <= maxLongSide && shortSide <= maxShortSide) {
        return displayed;
    }
    const double factor = std::min(static_cast<double>(maxLongSide) / longSide,
                                   static_cast<double>(maxShortSide) / shortSide);
    return {scaled(displayed.width, factor), scaled(displayed.height, factor)};
}

NormalizedPhoto normalizePhoto(std::span<const std::uint8_t> bytes, bool mirror) {
    const ImageHeader header = readImageHeader(bytes);
    const int orientation = header.orientation.value_or(1);
    const bool turned = swapsAxes(orientation);
    const PixelSize displayed =
        turned ? PixelSize{header.height, header.width} : PixelSize{header.width, header.height};
    const PixelSize target = normalizedTargetSize(displayed);

    NormalizedPhoto result;
    result.sourceWidth = header.width;
    result.sourceHeight = header.height;
    if (header.format == ImageFormat::jpeg && !mirror && orientation == 1 && target == displayed) {
        result.bytes.assign(bytes.begin(), bytes.end());
        result.outputWidth = header.width;
        result.outputHeight = header.height;
        return result;
    }

    const int turn = orientationWithMirror(orientation, mirror);
    RasterImage image;
    if (target != displayed && header.format == ImageFormat::jpeg) {
        // A camera photo made smaller: decoded a band of rows at a time straight into the
        // resampler, so that the whole decoded photo (72 MB for 24 megapixels) is never held.
        JpegRowReader rows(bytes, readJpegFrame(bytes));
        const PixelSize stored = turned ? PixelSize{target.height, target.width} : target;
        image = resampleLanczos3UprightFromRows(rows, stored.width, stored.height, turn);
    } else {
        image = decodeImage(bytes);
        if (target != displayed) {
            // Resampling in the stored orientation and turning afterwards gives the same
            // picture (the filter is separable and symmetric), and the turn then moves only the
            // pixels that remain.
            const PixelSize stored = turned ? PixelSize{target.height, target.width} : target;
            image = resampleLanczos3Upright(image, stored.width, stored.height, turn);
        } else {
            image = orientUpright(std::move(image), turn, false);
        }
    }
    image = toRgb(std::move(image));
    result.bytes = encodeJpeg(image, normalizedJpegQuality);
    result.outputWidth = image.width;
    result.outputHeight = image.height;
    result.reencoded = true;
    return result;
}

std::vector<std::uint8_t> normalizeJpegBytes(std::vector<std::uint8_t> bytes) {
    const std::vector<std::uint8_t> input = std::move(bytes);
    return normalizePhoto(input, false).bytes;
}

} // namespace nativecore::hardware
