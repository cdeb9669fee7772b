#pragma once

#include "core/hardware/raster_image.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nativecore::hardware::testing {

using Rgb = std::array<std::uint8_t, 3>;

inline constexpr Rgb red{255, 0, 0};
inline constexpr Rgb green{0, 255, 0};
inline constexpr Rgb blue{0, 0, 255};
inline constexpr Rgb white{255, 255, 255};
inline constexpr Rgb black{0, 0, 0};

// One colour everywhere (RGB), or one grey value (1 channel).
RasterImage solidImage(std::uint32_t width, std::uint32_t height, Rgb colour);
RasterImage solidGrey(std::uint32_t width, std::uint32_t height, std::uint8_t value);

// Four quadrants: top left red, top right green, bottom left blue, bottom right white.
RasterImage quadrantImage(std::uint32_t width, std::uint32_t height);

// A camera-like JPEG: RGB with 4:2:0 chroma, or grey.
std::vector<std::uint8_t> encodeCameraJpeg(const RasterImage& image, int quality = 92);
// The same as a progressive JPEG, its picture spread over several scans.
std::vector<std::uint8_t> encodeProgressiveJpeg(const RasterImage& image, int quality = 92);

// The JPEG with an APP1 EXIF segment holding only the orientation tag, right after the SOI.
std::vector<std::uint8_t> withExifOrientation(const std::vector<std::uint8_t>& jpeg,
                                              int orientation, bool littleEndian = false);

// The RGB picture as a four-component JPEG at full resolution, its ink in inverted form (255 is
// no ink), in the three forms that files come in: YCCK with an Adobe marker (as TurboJPEG writes
// it), CMYK with an Adobe marker (as Adobe's programs write it) and CMYK without the marker.
enum class CmykJpeg { adobeYcck, adobeCmyk, cmykWithoutMarker };
std::vector<std::uint8_t> encodeCmykJpeg(const RasterImage& rgb, CmykJpeg form, int quality = 92);

std::vector<std::uint8_t> encodePng(const RasterImage& image);

// A 16-bit RGB PNG of one colour and no gamma information, as many programs write them.
std::vector<std::uint8_t> encodeFlatPng16(std::uint32_t width, std::uint32_t height,
                                          std::array<std::uint16_t, 3> colour);

// The colour of a decoded RGB (or grey, widened) image at a point.
Rgb colourAt(const RasterImage& image, std::uint32_t x, std::uint32_t y);

// Closer than tolerance in every channel.
bool near(Rgb a, Rgb b, int tolerance);

struct JpegFacts {
    int width = 0;
    int height = 0;
    bool grey = false;
    bool fullChroma = false; // 4:4:4
};
JpegFacts jpegFacts(const std::vector<std::uint8_t>& jpeg);

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::filesystem::path& path, const std::string& text);

// Sets an environment variable for the life of the object and restores it afterwards.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace nativecore::hardware::testing
