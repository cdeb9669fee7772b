#pragma once

#include "core/hardware/boundary_records.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace nativecore::hardware {

// Makes the camera's photo into files: creates both parent folders, normalises the photo
// (mirrored when the camera-mirror setting is on), logs the normalisation to the camera log,
// writes the original, then the final (black and white when asked; skipped when it would be the
// same bytes at the same path) and returns the final photo. Each file is flushed to the disk.
// A failure ends the call at once with a PhotoError; what was written before stays.
// readMirrorSetting is asked once per call; by default it reads the camera-mirror setting file.
CapturedPhoto saveCapturedJpeg(std::span<const std::uint8_t> cameraBytes,
                               const std::string& originalPath, const std::string& finalPath,
                               bool blackAndWhite,
                               const std::function<bool()>& readMirrorSetting = {});

} // namespace nativecore::hardware
