#pragma once

#include "core/hardware/raster_image.h"

#include <cstdint>

namespace mivo::bench {

// A photo-like RGB picture: smooth gradients with fine detail, so that codecs
// and filters see realistic data rather than flat areas.
nativecore::hardware::RasterImage cameraScene(std::uint32_t width, std::uint32_t height);

} // namespace mivo::bench
