#pragma once

#include "core/hardware/raster_image.h"

namespace nativecore::hardware {

// Resamples to exactly width by height with a three-lobe Lanczos filter, separable (rows, then
// columns) with precomputed fixed-point weights. Keeps the channel count. width and height are
// at least 1.
RasterImage resampleLanczos3(const RasterImage& image, std::uint32_t width, std::uint32_t height);

} // namespace nativecore::hardware
