#pragma once

#include "core/hardware/raster_image.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace nativecore::hardware {

// What a JPEG's pixels are made of: one grey sample, a colour (YCbCr or RGB) or four inks
// (CMYK or YCCK).
enum class JpegColours { grey, colour, ink };

struct JpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    JpegColours colours = JpegColours::colour;
};

// The bytes a pixel that decoding needs: ink comes out of the decoder as four samples, which
// then become three in the same buffer.
constexpr std::size_t decodingBytesPerPixel(JpegColours colours) {
    return colours == JpegColours::grey ? 1 : colours == JpegColours::ink ? 4 : 3;
}

// The frame header of a JPEG. A header the decoder finds corrupt (stray bytes between its
// segments) fails like a header it cannot read. Throws PhotoError.
JpegFrame readJpegFrame(std::span<const std::uint8_t> jpeg);

// Decodes a JPEG, whose frame the caller has read and checked against the decoding limit, as
// 8-bit grey (one channel) or RGB (three channels); ink becomes RGB by the inverted rule of
// cmykToRgb. Any warning of the decoder fails the picture as undecodable with the decoder's
// text (data cut short, bad entropy codes, a broken progression, stray bytes) instead of
// letting it come out half grey; bytes after the end marker are never read and do not matter.
// Refuses progressive files with more than 500 scans. Throws PhotoError.
RasterImage decodeJpegPixels(std::span<const std::uint8_t> jpeg, const JpegFrame& frame);

// One CMYK pixel in inverted form (255 is no ink, as Adobe's programs write them and as
// four-component JPEGs hold them) to RGB: each colour is C K / 255, rounded to the nearest.
void cmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb);

} // namespace nativecore::hardware
