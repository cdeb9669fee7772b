#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nativecore::hardware {

enum class ImageFormat { unknown, jpeg, png, gif, bmp, tiff, webp, ico, qoi, avif, pnm };

// Recognises an encoded image by the signature in its first bytes (at most 16 are read).
ImageFormat detectImageFormat(std::span<const std::uint8_t> bytes);

std::string_view imageFormatName(ImageFormat format);

// Throws the unknown-format or unsupported-format PhotoError unless the bytes are JPEG or PNG.
ImageFormat requireReadableFormat(std::span<const std::uint8_t> bytes);

} // namespace nativecore::hardware
