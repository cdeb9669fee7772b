#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nativecore::hardware {

// Every stored or filtered photo is upright, JPEG and within these bounds.
inline constexpr std::uint32_t maxLongSide = 3000;
inline constexpr std::uint32_t maxShortSide = 2000;
inline constexpr int normalizedJpegQuality = 90;

struct NormalizedPhoto {
    std::vector<std::uint8_t> bytes; // JPEG
    std::uint32_t sourceWidth = 0;   // as stored in the input, before orientation
    std::uint32_t sourceHeight = 0;
    std::uint32_t outputWidth = 0; // of bytes, upright
    std::uint32_t outputHeight = 0;
    bool reencoded = false; // false: bytes are a copy of the input
};

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The size a displayed picture is brought to: unchanged when it fits the bounds, else scaled by
// one factor so that the long side is at most 3000 and the short side at most 2000.
PixelSize normalizedTargetSize(PixelSize displayed);

// Upright by EXIF orientation, mirrored left to right when asked, at most 3000 by 2000, JPEG of
// quality 90 without chroma subsampling; a JPEG that already complies is returned byte for byte
// after reading only its header. Accepts JPEG and PNG. Throws PhotoError.
NormalizedPhoto normalizePhoto(std::span<const std::uint8_t> bytes, bool mirror);

// normalizePhoto without mirroring; takes the buffer over and frees it before returning.
std::vector<std::uint8_t> normalizeJpegBytes(std::vector<std::uint8_t> bytes);

} // namespace nativecore::hardware
