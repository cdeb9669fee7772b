/*
 * Computes a synthetic three-channel picture from pixel coordinates alone, so a given size yields
 * the same pixels on every call.
 */
#include "bench/camera_scene.h"

#include <algorithm>
#include <cmath>

namespace mivo::bench {

nativecore::hardware::RasterImage cameraScene(std::uint32_t width, std::uint32_t height) {
    nativecore::hardware::RasterImage image(width, height, 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.row(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const double detail = 24.0 * std::sin(x * 0.07) * std::cos(y * 0.05);
            // Near the left edge of a wide picture the sum can dip just below zero, and converting
            // a negative double to a byte is undefined, hence the clamp.
            row[x * 3 + 0] = static_cast<std::uint8_t>(
                std::clamp(255.0 * x / width * 0.8 + detail + 20.0, 0.0, 255.0));
            row[x * 3 + 1] = static_cast<std::uint8_t>(
                std::clamp(255.0 * y / height * 0.7 + detail * 0.5 + 40.0, 0.0, 255.0));
            row[x * 3 + 2] = static_cast<std::uint8_t>(
                std::clamp(128.0 + detail * 2.0 + ((x ^ y) & 15), 0.0, 255.0));
        }
    }
    return image;
}

} // namespace mivo::bench
