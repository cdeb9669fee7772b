#pragma once

#include "core/hardware/raster_image.h"

namespace nativecore::hardware {

// Turns a picture stored with the given EXIF orientation (1 to 8) upright, then mirrors it left
// to right when mirror is set. Orientation 1 without mirror returns the picture unchanged.
RasterImage orientUpright(RasterImage image, int orientation, bool mirror);

// The one orientation that does both: the stored orientation, then a left-right mirror when
// mirror is set. Values outside 1 to 8 count as 1.
int orientationWithMirror(int orientation, bool mirror);

// 8-bit RGB: alpha is dropped, grey is widened to three equal channels.
RasterImage toRgb(RasterImage image);

// One 8-bit luma value per pixel, (2126 R + 7152 G + 722 B) / 10000 rounded down; alpha is
// dropped and a grey picture keeps its values.
RasterImage toGrey(RasterImage image);

} // namespace nativecore::hardware
