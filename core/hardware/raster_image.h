#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nativecore::hardware {

// Decoded 8-bit pixels, rows top to bottom, channels interleaved without padding.
// channels is 1 (grey), 2 (grey and alpha), 3 (RGB) or 4 (RGB and alpha).
struct RasterImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels;

    RasterImage() = default;
    RasterImage(std::uint32_t w, std::uint32_t h, int c)
        : width(w), height(h), channels(c), pixels(std::size_t{w} * h * c) {}

    std::size_t rowBytes() const { return std::size_t{width} * channels; }
    std::uint8_t* row(std::uint32_t y) { return pixels.data() + y * rowBytes(); }
    const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + y * rowBytes(); }
};

} // namespace nativecore::hardware
