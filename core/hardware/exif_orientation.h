#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace nativecore::hardware {

// The EXIF orientation tag (1 to 8) of an encoded JPEG (APP1 "Exif" segment) or PNG (eXIf
// chunk). Absent when there is no tag or the metadata cannot be read: such a photo counts as
// upright.
std::optional<int> readJpegOrientation(std::span<const std::uint8_t> jpeg);
std::optional<int> readPngOrientation(std::span<const std::uint8_t> png);

// The orientation tag inside a TIFF-structured EXIF block (starting at "II" or "MM").
std::optional<int> readTiffOrientation(std::span<const std::uint8_t> tiff);

// True for the orientations that turn the picture by a quarter, so that width and height swap.
constexpr bool swapsAxes(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

} // namespace nativecore::hardware
