#pragma once

#include "core/cameras/gphoto_context.h"
#include "core/cameras/gphoto_shell.h"
#include "core/cameras/outcome.h"
#include "core/hardware/boundary_records.h"

#include <cstdint>
#include <string>
#include <vector>

// One still photo on the worker's gphoto2 shell: the camera dialogue that ends with the JPEG's
// bytes, and the request-level step that makes them into the original and the final file.
namespace nativecore::cameras {

// A photo saved by the gPhoto back end: "camera.photo_saved", an empty detail and the record.
struct SavedCapture {
    std::string code;
    std::string detail;
    hardware::CapturedPhoto photo;
};

// Vendor preparation, the autofocus shot and, when the camera refuses it with an error of its
// own, the shot that bypasses autofocus; then the newest JPEG of the shell's folder, read and
// removed. Moves the capture stage through capturing and downloading and leaves it idle.
Outcome<std::vector<std::uint8_t>> gphoto_still_capture(GphotoShell& shell,
                                                        const GphotoContext& context);

// Checks and creates the original's folder, takes the still and saves it.
Outcome<SavedCapture> gphoto_save_capture(GphotoShell& shell, const GphotoContext& context,
                                          const std::string& originalPath,
                                          const std::string& finalPath, bool blackAndWhite);

// Whether a failed autofocus shot is worth the fallback: only when the camera itself answered with
// an error that is neither a time-out, a lost shell nor another program holding the camera.
bool worthForcedFallback(const std::string& errorText);

} // namespace nativecore::cameras
