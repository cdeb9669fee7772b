#pragma once

#include "core/hardware/raster_image.h"
#include "platform/known_folders.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

// The light unsharp mask that every photo gets before it is printed: a copy blurred with a
// three-tap Gaussian (standard deviation 0.8 pixel) and each sample pushed away from its blurred
// value by 0.35 of the difference, leaving differences of at most 2 alone so that flat areas and
// sensor noise stay as they were.
namespace nativecore::hardware {

// One sample: the source value when |source - blurred| <= 2, else source + 0.35 (source -
// blurred), the whole sum rounded half away from zero, then clamped to 0..255. Exact: the
// arithmetic runs in hundredths.
std::uint8_t unsharpSample(std::uint8_t source, std::uint8_t blurred);

// The blurred copy of an 8-bit picture. The copy is a picture like the source, so each of its
// values is a whole 8-bit sample (the exact weighted sum rounded to the nearest, halves up) before
// the difference is taken; the threshold of 2 and the step 0.35 d then work on whole differences,
// as for source 100 over blurred 97. Border pixels repeat.
RasterImage gaussianBlurForSharpening(const RasterImage& image);

// The sharpened picture, the same shape as the input.
RasterImage unsharpMask(const RasterImage& image);

// Where the temporary copies go: TMPDIR, else "/tmp".
std::filesystem::path systemTempFolder(const platform::KnownFolders& folders);

// Reads a PNG or JPEG file, sharpens it as 8-bit RGB and writes it as a new PNG named
// "mivobox-print-<pid>-<ns since 1970>-<counter>.png" in the system temporary folder, readable by
// this user only. The file is created exclusively, never replacing or following what is already
// there. Returns its path, or the reason as text (nothing is left behind then).
std::variant<std::filesystem::path, std::string>
sharpen_for_print(const std::filesystem::path& path,
                  const platform::KnownFolders& folders = platform::KnownFolders());

} // namespace nativecore::hardware
