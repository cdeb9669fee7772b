#pragma once

#include "core/cameras/camera_routing.h"
#include "core/cameras/gphoto_calls.h"
#include "core/cameras/gphoto_error_code.h"
#include "core/cameras/maintenance_result.h"
#include "core/cameras/sony_context.h"
#include "core/cameras/sony_helper.h"
#include "core/hardware/boundary_records.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The Sony back end: the session slot with its lock, under which every operation talks to the
// helper, and the values that live between operations (the first preview frame, the preview
// failure count and reconnect time, the autofocus run, the capture stage).
namespace nativecore::cameras {

// A capture's outcome as the camera entry points take it, for either back end.
using CameraCaptureResult = GphotoCaptureResult;

class SonyBackend {
  public:
    SonyBackend(SonyContext context, CameraRouting& routing);
    // Waits for a running autofocus thread, then stops the helper.
    ~SonyBackend();
    SonyBackend(const SonyBackend&) = delete;
    SonyBackend& operator=(const SonyBackend&) = delete;

    // The booth's, made on first use and never destroyed.
    static SonyBackend& process();

    hardware::CameraStatus connect(const hardware::CameraStatus& current);
    hardware::CameraStatus status(const hardware::CameraStatus& current);
    hardware::CameraStatus startPreview(const hardware::CameraStatus& current);
    std::optional<hardware::CameraPreviewFrame> previewFrame();
    CameraCaptureResult capture(const std::string& originalPath, const std::string& finalPath,
                                bool blackAndWhite);
    // Starts one autofocus thread unless one runs already; returns at once.
    void autofocus();
    void studioFlash(bool enabled);
    MaintenanceResult resetUsb();

    // close_sony_session: stops and forgets the helper, resets the stage and the counters.
    void closeSession();
    CodedError sony_error_code(const std::string& text) const;

    SonyCaptureStage captureStage() const { return captureStage_.load(); }
    // "idle", "capturing" or "downloading".
    std::string captureStageText() const;
    bool autofocusRunning() const { return autofocusRunning_.load(std::memory_order_acquire); }
    bool sessionOpen();
    // The running helper's process id, for tests; -1 when none runs.
    pid_t helperPid();

  private:
    // The session lock and whether a holder failed while holding it.
    struct Slot {
        std::mutex lock;
        bool broken = false;
        std::unique_ptr<SonyHelperSession> session;
    };
    class SlotGuard;

    // Under the held slot lock: the open session, started when the slot is empty.
    Outcome<SonyHelperSession*> ensureSession();
    // Runs command on the session (starting the helper first when needed) and drops the session
    // when the helper stopped on its own.
    Outcome<std::vector<std::string>> exchange(const std::string& command, milliseconds timeout);
    Outcome<hardware::CameraPreviewFrame> sony_preview_frame(SonyHelperSession& session);
    Outcome<hardware::CameraPreviewFrame> reconnect_sony_helper();
    void sony_set_studio_flash(SonyHelperSession& session, bool enabled);
    Outcome<Done> sony_autofocus();
    void sony_autofocus_thread();
    void putPendingFrame(hardware::CameraPreviewFrame frame);
    std::optional<hardware::CameraPreviewFrame> takePendingFrame();
    std::optional<hardware::CameraPreviewFrame> failedPreviewFrame(const std::string& error);

    SonyContext context_;
    CameraRouting& routing_;
    std::atomic<bool> slotCreated_{false};
    Slot slot_;
    std::atomic<SonyCaptureStage> captureStage_{SonyCaptureStage::idle};

    std::mutex frameLock_;
    bool frameBroken_ = false;
    std::optional<hardware::CameraPreviewFrame> pendingFrame_; // guarded by frameLock_

    std::atomic<std::uint8_t> previewFailures_{0};
    std::atomic<std::uint64_t> nextReconnectMs_{0};
    std::atomic<bool> autofocusRunning_{false};
};

} // namespace nativecore::cameras
