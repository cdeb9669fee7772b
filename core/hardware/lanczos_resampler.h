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

// The same resampled, turned picture from a picture whose rows arrive from the source top to
// bottom: only the band of input rows that the next output rows read is held (a few hundred
// rows rather than the whole picture), and each band is resampled on helper threads while the
// source delivers the next. The pixels equal those of resampleLanczos3Upright over the whole
// picture. The source's failures pass through once the helpers are done.
RasterImage resampleLanczos3UprightFromRows(RowSource& source, std::uint32_t width,
                                            std::uint32_t height, int orientation);

} // namespace nativecore::hardware
