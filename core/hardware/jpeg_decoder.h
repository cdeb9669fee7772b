#pragma once

#include "core/hardware/raster_image.h"

#include <cstdint>
#include <span>

namespace nativecore::hardware {

struct JpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool grey = false;
};

// The frame header of a JPEG, read up to the start of the first scan. Throws PhotoError.
JpegFrame readJpegFrame(std::span<const std::uint8_t> jpeg);

// Decodes a JPEG as 8-bit grey (one channel) or RGB (three channels); CMYK and YCCK files become
// RGB, as inverted ink values when an Adobe marker says so (as Adobe's programs and libjpeg
// write them), as plain ink values otherwise. A file whose scan data is missing or corrupt
// (cut short, bad entropy codes, a broken progression) fails as undecodable instead of coming
// out half grey; bytes skipped between segments or an unknown JFIF revision do not matter to
// the picture and pass. Refuses progressive files with more than 500 scans. The caller checks
// the decoding limit on readJpegFrame first. Throws PhotoError.
RasterImage decodeJpegPixels(std::span<const std::uint8_t> jpeg);

// One CMYK sample to RGB: with inverted values (255 is no ink) each colour is C K / 255, with
// plain ink values (255 - C)(255 - K) / 255, rounded to the nearest.
void cmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, bool inverted);

} // namespace nativecore::hardware
