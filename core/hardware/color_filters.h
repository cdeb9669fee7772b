#pragma once

#include "core/hardware/raster_image.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace nativecore::hardware {

inline constexpr std::size_t colorMatrixValues = 20;
inline constexpr int blackAndWhiteJpegQuality = 75;

// The photo file, normalised, through a 4 by 5 colour matrix (row by row: red, green, blue,
// alpha; four weights and an offset each, in 0 to 255 units), as a JPEG of quality 90.
// The matrix length is checked only after the file was read and normalised. Throws PhotoError.
std::vector<std::uint8_t> applyColorMatrix(const std::filesystem::path& path,
                                           std::span<const float> matrix);

// The photo file, normalised, as a single-channel JPEG. Throws PhotoError.
std::vector<std::uint8_t> blackAndWhiteJpeg(const std::filesystem::path& path);

// JPEG or PNG bytes as a single-channel JPEG of quality 75 (Rec. 709 luma, rounded down).
// Throws PhotoError.
std::vector<std::uint8_t> blackAndWhiteJpegBytes(std::span<const std::uint8_t> bytes);

// The pixel arithmetic of applyColorMatrix, in place on 8-bit RGB: single precision, halves
// rounded away from zero, clamped to 0 to 255, not-a-number as 0. matrix holds 20 values.
void applyColorMatrixToPixels(RasterImage& rgb, std::span<const float> matrix);

} // namespace nativecore::hardware
