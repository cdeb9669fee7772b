#pragma once

#include "core/hardware/raster_image.h"

namespace nativecore::hardware {

// Resamples to exactly width by height with a three-lobe Lanczos filter, separable (columns,
// then rows) with precomputed fixed-point weights. Keeps the channel count. width and height
// are at least 1.
RasterImage resampleLanczos3(const RasterImage& image, std::uint32_t width, std::uint32_t height);

// The same resampling to width by height in the stored orientation, with the picture then
// turned upright by the EXIF orientation (1 to 8). The turn rides along with the row pass, so
// that the resampled picture is written only once.
RasterImage resampleLanczos3Upright(const RasterImage& image, std::uint32_t width,
                                    std::uint32_t height, int orientation);

} // namespace nativecore::hardware
