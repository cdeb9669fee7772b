#pragma once

#include "core/cameras/gphoto_error_code.h"
#include "core/cameras/gphoto_worker.h"
#include "core/cameras/still_capture.h"
#include "core/hardware/boundary_records.h"

#include <optional>
#include <string>

// The only way into the gPhoto worker: each call queues one request, waits a fixed time for its
// reply (time spent behind earlier requests counts) and turns the reply into what the caller
// expects. A call that gives up does not withdraw its request: the worker still performs it and
// its late reply is dropped. The worker argument is the booth's own unless a test brings one.
namespace nativecore::cameras {

// A capture's outcome as the camera entry points take it.
struct GphotoCaptureResult {
    std::optional<SavedCapture> saved;
    CodedError error; // when nothing was saved

    bool ok() const { return saved.has_value(); }
};

hardware::CameraStatus gphoto_connect(const hardware::CameraStatus& current,
                                      GphotoWorker& worker = GphotoWorker::process());
hardware::CameraStatus gphoto_start_preview(const hardware::CameraStatus& current,
                                            GphotoWorker& worker = GphotoWorker::process());
void gphoto_stop_preview(GphotoWorker& worker = GphotoWorker::process());
void gphoto_preview_autofocus(GphotoWorker& worker = GphotoWorker::process());
void gphoto_studio_flash(bool enabled, GphotoWorker& worker = GphotoWorker::process());
GphotoCaptureResult gphoto_capture(const std::string& originalPath, const std::string& finalPath,
                                   bool blackAndWhite,
                                   GphotoWorker& worker = GphotoWorker::process());
// Does nothing (and starts no worker) when the worker was never started.
void gphoto_reset_session(GphotoWorker& worker = GphotoWorker::process());

// The newest preview frame, taken out of the worker's slot.
std::optional<hardware::CameraPreviewFrame>
gphoto_latest_frame(GphotoWorker& worker = GphotoWorker::process());

} // namespace nativecore::cameras
