#pragma once

#include "core/cameras/gphoto_context.h"
#include "core/cameras/gphoto_shell.h"
#include "core/cameras/outcome.h"
#include "core/hardware/boundary_records.h"

#include <chrono>
#include <optional>

// Live view on the worker's gphoto2 shell: one "capture-preview" per frame, and the operator's
// autofocus in the way each vendor allows.
namespace nativecore::cameras {

using AutofocusDeadline = std::optional<std::chrono::steady_clock::time_point>;

// One frame: "capture_preview.jpg" of the shell's folder, removed before the command so that a
// command which writes none never hands out the previous frame. Logs frames 1 to 5 and every
// 50th of the shell.
Outcome<hardware::CameraPreviewFrame> gphoto_capture_preview(GphotoShell& shell,
                                                             const GphotoContext& context);

// Focuses the camera; only logs how that went. Returns when a Canon autofocus drive was left
// running, the moment it is to be cancelled.
AutofocusDeadline gphoto_preview_autofocus_run(GphotoShell& shell, const GphotoContext& context);

// Takes the deadline (leaving it empty) and cancels the Canon autofocus drive it belongs to.
void gphoto_stop_autofocus(AutofocusDeadline& deadline, GphotoShell* shell,
                           const GphotoContext& context);

} // namespace nativecore::cameras
