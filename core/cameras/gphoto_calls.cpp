/*
 * Turns camera operations into requests for the worker's queue and translates the answers back.
 * The template ask does the round trip and folds its own failures, a refused submission or no
 * reply in time, into the result type the worker itself answers with, so callers test a single
 * outcome. Connect and preview start then build a CameraStatus, capture builds a
 * GphotoCaptureResult, and the error texts of all three pass through gphoto_error_code. Stop,
 * autofocus and studio flash return nothing to the caller. Session reset does its own exchange,
 * and reading the latest frame queues nothing.
 */
#include "core/cameras/gphoto_calls.h"

#include "core/hardware/camera_status_code.h"

namespace nativecore::cameras {
namespace {

using std::chrono::milliseconds;

// gphoto_error_code has no rule for this text, so it reaches the operator as
// "camera.unexpected_error" with the text as detail.
constexpr const char* workerUnavailable = "gPhoto worker is not available.";
// The words "timed out" matter: they make gphoto_error_code answer "camera.not_responding", with
// an empty detail.
constexpr const char* callTimedOut = "gPhoto camera call timed out.";

// Queues the request that makeRequest builds around a fresh reply channel and waits for the reply.
template <class T, class MakeRequest>
T ask(GphotoWorker& worker, milliseconds wait, MakeRequest makeRequest) {
    // T must be constructible from fail(...), because both early returns below build their result
    // that way.
    auto [sender, receiver] = boundary::makeChannel<T>();
    if (!worker.submit(makeRequest(std::move(sender)))) {
        return T(fail(workerUnavailable));
    }
    auto answer = receiver.receiveFor(wait);
    // Any status other than received gets the time-out text; answer.value is read only after this
    // test.
    if (answer.status != boundary::ReceiveStatus::received) {
        return T(fail(callTimedOut));
    }
    return std::move(*answer.value);
}

hardware::CameraStatus withError(hardware::CameraStatus status, const std::string& errorText) {
    CodedError coded = gphoto_error_code(errorText);
    return set_camera_status_code(std::move(status), std::move(coded.code),
                                  std::move(coded.detail));
}

} // namespace

hardware::CameraStatus gphoto_connect(const hardware::CameraStatus& current, GphotoWorker& worker) {
    auto model =
        ask<Outcome<std::string>>(worker, worker.context().timings.connectCall,
                                  [](auto reply) { return ConnectRequest{std::move(reply)}; });
    // Starts from a fresh status, so connected, previewing and an old code are not carried over
    // from current. The name is kept, and detected is kept only when the connect fails.
    hardware::CameraStatus status;
    status.name = current.name;
    if (!model) {
        status.detected = current.detected;
        return withError(std::move(status), model.error());
    }
    // An empty model still counts as a successful connect; the earlier name then stays.
    if (!model->empty()) {
        status.name = *model;
    }
    status.detected = true;
    status.connected = true;
    return set_camera_status_code(std::move(status), "camera.session_opened", "");
}

hardware::CameraStatus gphoto_start_preview(const hardware::CameraStatus& current,
                                            GphotoWorker& worker) {
    auto started =
        ask<Outcome<Done>>(worker, worker.context().timings.startPreviewCall,
                           [](auto reply) { return StartPreviewRequest{std::move(reply)}; });
    hardware::CameraStatus status = current;
    // A failed start also clears previewing when current had it set; the other copied fields stay.
    status.previewing = started.ok();
    if (!started) {
        return withError(std::move(status), started.error());
    }
    return set_camera_status_code(std::move(status), "camera.preview_started", "");
}

void gphoto_stop_preview(GphotoWorker& worker) {
    // The outcome is dropped, so a return does not prove that the preview has stopped: the wait
    // may simply have run out.
    ask<Outcome<Done>>(worker, worker.context().timings.stopPreviewCall,
                       [](auto reply) { return StopPreviewRequest{std::move(reply)}; });
}

void gphoto_preview_autofocus(GphotoWorker& worker) {
    auto focused =
        ask<Outcome<Done>>(worker, worker.context().timings.autofocusCall,
                           [](auto reply) { return PreviewAutofocusRequest{std::move(reply)}; });
    if (!focused) {
        worker.context().log("gphoto preview autofocus could not start or is unsupported: " +
                             focused.error());
    }
}

void gphoto_studio_flash(bool enabled, GphotoWorker& worker) {
    auto applied =
        ask<Outcome<Done>>(worker, worker.context().timings.studioFlashCall, [enabled](auto reply) {
            return StudioFlashRequest{enabled, std::move(reply)};
        });
    if (!applied) {
        worker.context().log("gphoto studio flash could not be applied: " + applied.error());
    }
}

GphotoCaptureResult gphoto_capture(const std::string& originalPath, const std::string& finalPath,
                                   bool blackAndWhite, GphotoWorker& worker) {
    // The lambda runs before ask returns, so capturing by reference is valid. The request holds
    // its own copies of both paths, which it needs because it can outlive a call that gave up
    // waiting.
    auto saved =
        ask<Outcome<SavedCapture>>(worker, worker.context().timings.captureCall, [&](auto reply) {
            return CaptureRequest{originalPath, finalPath, blackAndWhite, std::move(reply)};
        });
    if (!saved) {
        return {std::nullopt, gphoto_error_code(saved.error())};
    }
    return {std::move(saved).value(), {}};
}

void gphoto_reset_session(GphotoWorker& worker) {
    if (!worker.started()) {
        return;
    }
    auto [sender, receiver] = boundary::makeChannel<Done>();
    if (!worker.submit(ResetSessionRequest{std::move(sender)})) {
        return;
    }
    // Waits so that the reset is normally complete on return, but gives up silently after
    // resetSessionCall, 5000 ms by default.
    receiver.receiveFor(worker.context().timings.resetSessionCall);
}

std::optional<hardware::CameraPreviewFrame> gphoto_latest_frame(GphotoWorker& worker) {
    return worker.latestFrame();
}

} // namespace nativecore::cameras
