/*
 * Drives a Sony camera through a helper process that answers text commands. One session sits in
 * slot_ and is used under its lock, so commands run one after another; ensureSession starts the
 * helper on first need, and a failure saying that the helper stopped drops the session, so a later
 * operation can start a new one. Replies carry file paths, and frames and photos are read from
 * those files. Live view takes a pending frame first, then asks the session without waiting, and
 * reconnects after repeated failures. Failure texts become status codes in sony_error_code.
 */
#include "core/cameras/sony_backend.h"

#include "core/boundary/thread_spawn.h"
#include "core/cameras/camera_status_code.h"
#include "core/cameras/task_log_wait.h"
#include "core/cameras/usb_reset.h"
#include "core/hardware/captured_photo_saver.h"
#include "core/hardware/file_bytes.h"
#include "core/hardware/unicode_text.h"

#include <algorithm>
#include <cctype>
#include <thread>

namespace nativecore::cameras {

namespace {

constexpr const char* poisonedText = "Sony camera session lock was poisoned.";

std::string lowered(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Decides from the wording whether the session is lost; a failure without this phrase keeps the
// session for the next command.
bool helperStopped(const std::string& error) {
    return error.find("helper stopped unexpectedly") != std::string::npos;
}

hardware::CameraStatus withCode(hardware::CameraStatus status, const CodedError& error) {
    return set_camera_status_code(std::move(status), error.code, error.detail);
}

} // namespace

// Holds the session lock; a holder that leaves through an exception marks the slot broken, since
// the session may be half-changed.
class SonyBackend::SlotGuard {
  public:
    // With wait false the lock is only tried, and the caller must ask held() before it touches the
    // slot. The exception count is taken at entry, so a guard made during stack unwinding does not
    // mistake the older exception for its own.
    SlotGuard(Slot& slot, bool wait)
        : slot_(slot), lock_(slot.lock, std::defer_lock), exceptions_(std::uncaught_exceptions()) {
        if (wait) {
            lock_.lock();
        } else {
            (void)lock_.try_lock();
        }
    }
    // This body runs before lock_ is destroyed, so broken is written while the lock is still held.
    ~SlotGuard() {
        if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) {
            slot_.broken = true;
        }
    }
    bool held() const { return lock_.owns_lock(); }
    void release() { lock_.unlock(); }

  private:
    Slot& slot_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
};

SonyBackend::SonyBackend(SonyContext context, CameraRouting& routing)
    : context_(std::move(context)), routing_(routing) {}

// The autofocus thread is detached and uses this object, so it cannot be joined; the wait lasts
// until it clears the flag. No new autofocus may be requested meanwhile.
SonyBackend::~SonyBackend() {
    while (autofocusRunning_.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    std::lock_guard lock(slot_.lock);
    slot_.session.reset();
}

SonyBackend& SonyBackend::process() {
    // Built on the first call and never deleted, so the destructor above does not run for it at
    // process exit.
    static auto* backend = new SonyBackend(SonyContext::booth(), CameraRouting::process());
    return *backend;
}

// Matches without regard to case, in this order: a text with both "not connected" and "timed out"
// becomes camera.sony_not_connected. Only the general code carries the text as its detail. Each
// call logs the text, so one failure should pass through here once.
CodedError SonyBackend::sony_error_code(const std::string& text) const {
    context_.log("sony camera operation failed: " + text);
    const std::string lower = lowered(text);
    if (lower.find("no sony") != std::string::npos ||
        lower.find("not connected") != std::string::npos) {
        return {"camera.sony_not_connected", ""};
    }
    if (lower.find("timed out") != std::string::npos) {
        return {"camera.sony_not_responding", ""};
    }
    return {"camera.sony_error", text};
}

std::string SonyBackend::captureStageText() const {
    switch (captureStage()) {
    case SonyCaptureStage::capturing:
        return "capturing";
    case SonyCaptureStage::downloading:
        return "downloading";
    case SonyCaptureStage::idle:
        break;
    }
    return "idle";
}

bool SonyBackend::sessionOpen() {
    std::lock_guard lock(slot_.lock);
    return slot_.session != nullptr;
}

pid_t SonyBackend::helperPid() {
    std::lock_guard lock(slot_.lock);
    return slot_.session ? slot_.session->pid() : -1;
}

// The caller must hold slot_.lock, and may use the returned pointer only while it does, since
// other operations can drop the session. A broken slot fails before any helper is started.
Outcome<SonyHelperSession*> SonyBackend::ensureSession() {
    slotCreated_.store(true);
    if (slot_.broken) {
        return fail(poisonedText);
    }
    if (!slot_.session) {
        auto started = start_sony_helper(context_);
        if (!started) {
            return fail(started.error());
        }
        slot_.session = std::move(started).value();
    }
    return slot_.session.get();
}

// Runs one command under the session lock, which is free again when the caller gets the reply, so
// work on the returned files does not block the session.
Outcome<std::vector<std::string>> SonyBackend::exchange(const std::string& command,
                                                        milliseconds timeout) {
    SlotGuard guard(slot_, true);
    auto session = ensureSession();
    if (!session) {
        return fail(session.error());
    }
    auto reply = sony_command(**session, command, timeout, captureStage_);
    if (!reply && helperStopped(reply.error())) {
        slot_.session.reset();
    }
    return reply;
}

// The caller holds the session lock. A failure is only logged, so a connect or reconnect still
// succeeds without the flash setting.
void SonyBackend::sony_set_studio_flash(SonyHelperSession& session, bool enabled) {
    auto reply = sony_command(session, enabled ? "STUDIO_FLASH_ON" : "STUDIO_FLASH_OFF",
                              context_.timings.studioFlash, captureStage_);
    if (!reply) {
        context_.log("sony studio flash could not be applied: " + reply.error());
    }
}

hardware::CameraStatus SonyBackend::connect(const hardware::CameraStatus& current) {
    std::optional<std::vector<std::string>> fields;
    std::string error;
    {
        SlotGuard guard(slot_, true);
        auto session = ensureSession();
        if (!session) {
            error = session.error();
        } else {
            auto reply =
                sony_command(**session, "CONNECT", context_.timings.connect, captureStage_);
            if (reply) {
                fields = std::move(reply).value();
                sony_set_studio_flash(**session, context_.studioFlash());
            } else {
                error = reply.error();
                if (helperStopped(error)) {
                    slot_.session.reset();
                }
            }
        }
    }
    if (!fields) {
        auto failed = withCode(current, sony_error_code(error));
        failed.connected = false;
        failed.previewing = false;
        return failed;
    }
    hardware::CameraStatus opened;
    opened.name = fields->size() >= 3 ? (*fields)[2] : "Sony camera";
    opened.detected = true;
    opened.connected = true;
    opened.previewing = false;
    return set_camera_status_code(std::move(opened), "camera.sony_session_opened", "");
}

// Asks the routing and not the helper, so it does not wait for the session lock. Both refused
// cases start from a default status and drop what current held.
hardware::CameraStatus SonyBackend::status(const hardware::CameraStatus& current) {
    const auto body = routing_.find_sony_body();
    hardware::CameraStatus next;
    if (!body) {
        return set_camera_status_code(std::move(next), "camera.sony_not_detected", "");
    }
    if (body->on_sony_driver) {
        next.detected = true;
        next.connected = current.connected;
        next.previewing = current.previewing;
        // A name starting with "Sony" that a connected camera already has is kept; otherwise the
        // name of the found body is used.
        next.name =
            current.connected && current.name.rfind("Sony", 0) == 0 ? current.name : body->name;
        return set_camera_status_code(std::move(next), "camera.sony_ready", "");
    }
    next.name = body->name;
    return set_camera_status_code(std::move(next), "camera.sony_wrong_driver", "");
}

// The caller holds the session lock. The reply names a file in its third field, and a missing
// path, an unreadable file and an empty one each give their own failure.
Outcome<hardware::CameraPreviewFrame> SonyBackend::sony_preview_frame(SonyHelperSession& session) {
    auto reply = sony_command(session, "PREVIEW", context_.timings.preview, captureStage_);
    if (!reply) {
        return fail(reply.error());
    }
    if (reply->size() < 3) {
        return fail("Sony camera did not return a live-view frame path.");
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = hardware::readFileBytes((*reply)[2]);
    } catch (const std::exception& error) {
        return fail(std::string("Sony live-view frame was not readable: ") + error.what());
    }
    if (bytes.empty()) {
        return fail("Sony camera returned an empty live-view frame.");
    }
    return hardware::CameraPreviewFrame{std::move(bytes), "image/jpeg", 0, 0};
}

void SonyBackend::putPendingFrame(hardware::CameraPreviewFrame frame) {
    std::lock_guard lock(frameLock_);
    if (!frameBroken_) {
        pendingFrame_ = std::move(frame);
    }
}

// Only tries the lock: a fetch that meets a writer goes on without the pending frame instead of
// waiting.
std::optional<hardware::CameraPreviewFrame> SonyBackend::takePendingFrame() {
    std::unique_lock lock(frameLock_, std::try_to_lock);
    if (!lock.owns_lock() || frameBroken_) {
        return std::nullopt;
    }
    return std::exchange(pendingFrame_, std::nullopt);
}

// Takes one real frame before it reports a started preview, so a camera that gives no live view
// fails here. That frame becomes the pending one, which previewFrame can return without another
// command.
hardware::CameraStatus SonyBackend::startPreview(const hardware::CameraStatus& current) {
    std::optional<hardware::CameraPreviewFrame> frame;
    std::string error;
    {
        SlotGuard guard(slot_, true);
        auto session = ensureSession();
        if (!session) {
            error = session.error();
        } else if (auto taken = sony_preview_frame(**session)) {
            frame = std::move(taken).value();
        } else {
            error = taken.error();
            if (helperStopped(error)) {
                slot_.session.reset();
            }
        }
    }
    if (!frame) {
        auto failed = withCode(current, sony_error_code(error));
        failed.previewing = false;
        return failed;
    }
    putPendingFrame(std::move(*frame));
    hardware::CameraStatus started = current;
    started.previewing = true;
    return set_camera_status_code(std::move(started), "camera.sony_preview_started", "");
}

Outcome<hardware::CameraPreviewFrame> SonyBackend::reconnect_sony_helper() {
    auto started = start_sony_helper(context_);
    if (!started) {
        return fail(started.error());
    }
    std::unique_ptr<SonyHelperSession> fresh = std::move(started).value();
    auto connected = sony_command(*fresh, "CONNECT", context_.timings.connect, captureStage_);
    if (!connected) {
        return fail(connected.error()); // the new helper is stopped with it
    }
    sony_set_studio_flash(*fresh, context_.studioFlash());
    auto frame = sony_preview_frame(*fresh);
    if (!frame) {
        return fail(frame.error());
    }
    // The new session enters the slot only after it has connected and delivered a frame; a failure
    // above leaves the slot empty, as failedPreviewFrame made it.
    slot_.session = std::move(fresh);
    return frame;
}

std::optional<hardware::CameraPreviewFrame> SonyBackend::previewFrame() {
    if (auto pending = takePendingFrame()) {
        return pending;
    }
    SlotGuard guard(slot_, false);
    if (!guard.held() || slot_.broken || !slot_.session) {
        return std::nullopt; // never starts a helper, never waits behind another operation
    }
    auto frame = sony_preview_frame(*slot_.session);
    if (frame) {
        // A good frame ends the row, so only failures in direct succession count towards a
        // reconnect.
        previewFailures_.store(0);
        nextReconnectMs_.store(0);
        return std::move(frame).value();
    }
    return failedPreviewFrame(frame.error());
}

// Under the held session lock: counts the failure and, from the third in a row on, reconnects
// the helper at most once per reconnect spacing.
std::optional<hardware::CameraPreviewFrame>
SonyBackend::failedPreviewFrame(const std::string& error) {
    // fetch_add returns the count before this failure: 0 logs the first, 1 stays silent, and 2,
    // the third in a row, is the first that can go on to a reconnect.
    const std::uint8_t before = previewFailures_.fetch_add(1);
    if (before == 0) {
        context_.log("sony preview failed: " + error);
        return std::nullopt;
    }
    if (before == 1 || before == 255) {
        return std::nullopt;
    }
    if (!routing_.route_camera_backend()) {
        return std::nullopt;
    }
    const std::uint64_t now = context_.nowUnixMs();
    if (now < nextReconnectMs_.load()) {
        return std::nullopt;
    }
    // Set before the attempt, so a failed one also uses up the spacing. With now at 10000 and a
    // spacing of 5000, calls before 15000 are turned away.
    nextReconnectMs_.store(now + context_.timings.reconnectSpacingMs);
    context_.log("sony preview session degraded; reconnecting helper");
    // The old session goes first, so that its helper does not hold the camera while the new one
    // connects.
    slot_.session.reset();
    auto frame = reconnect_sony_helper();
    if (!frame) {
        context_.log("sony preview reconnect failed: " + frame.error());
        return std::nullopt;
    }
    previewFailures_.store(0);
    nextReconnectMs_.store(0);
    context_.log("sony preview session reconnected");
    return std::move(frame).value();
}

CameraCaptureResult SonyBackend::capture(const std::string& originalPath,
                                         const std::string& finalPath, bool blackAndWhite) {
    // Set before the lock is waited for, so a poller sees the capture while it still queues.
    captureStage_.store(SonyCaptureStage::capturing);
    // Each failure return below goes through here, so the stage is back to idle before the result
    // is built.
    const auto failed = [&](const std::string& text) {
        captureStage_.store(SonyCaptureStage::idle);
        CameraCaptureResult result;
        result.error = sony_error_code(text);
        return result;
    };
    auto reply = exchange("CAPTURE", context_.timings.capture);
    if (!reply) {
        return failed(reply.error());
    }
    if (reply->size() < 3) {
        return failed("Sony camera did not return a captured JPEG path.");
    }
    // A forced capture is still a success; the flag may stand in any field and only changes the
    // status code.
    const bool forced = std::find(reply->begin(), reply->end(), "forced=1") != reply->end();
    const std::filesystem::path jpeg = (*reply)[2];
    std::vector<std::uint8_t> bytes;
    try {
        bytes = hardware::readFileBytes(jpeg);
    } catch (const std::exception& error) {
        return failed(std::string("Sony captured JPEG was not readable: ") + error.what());
    }
    hardware::CapturedPhoto photo;
    try {
        photo = hardware::saveCapturedJpeg(bytes, originalPath, finalPath, blackAndWhite,
                                           context_.cameraMirrored);
    } catch (const std::exception& error) {
        // The helper's file stays where it is: it is the only copy of the guest's photo.
        return failed(std::string("Could not save the Sony camera photo: ") + error.what());
    }
    // Reached only once the photo is saved, so a failed removal loses nothing and is ignored.
    std::error_code ignored;
    std::filesystem::remove(jpeg, ignored);
    captureStage_.store(SonyCaptureStage::idle);
    CameraCaptureResult result;
    result.saved = SavedCapture{forced ? "camera.sony_captured_non_af" : "camera.sony_captured", "",
                                std::move(photo)};
    return result;
}

Outcome<Done> SonyBackend::sony_autofocus() {
    auto reply = exchange("AUTOFOCUS", context_.timings.autofocus);
    if (!reply) {
        return fail(reply.error());
    }
    return Done{};
}

void SonyBackend::sony_autofocus_thread() {
    if (auto focused = sony_autofocus()) {
        context_.log("sony preview autofocus completed");
    } else {
        context_.log("sony preview autofocus did not lock or is unsupported: " + focused.error());
    }
    // Must stay the last step: once the flag is false the destructor can finish, and this object
    // may be gone.
    autofocusRunning_.store(false, std::memory_order_release);
}

void SonyBackend::autofocus() {
    if (autofocusRunning_.exchange(true)) {
        return; // one run at a time; this request is dropped
    }
    try {
        boundary::spawnDetachedThread([this] { sony_autofocus_thread(); });
    } catch (const std::system_error& error) {
        context_.log(std::string("sony preview autofocus did not lock or is unsupported: ") +
                     error.code().message());
        // No thread exists to clear the flag, and left set it would drop every later request and
        // keep the destructor waiting.
        autofocusRunning_.store(false, std::memory_order_release);
    }
}

void SonyBackend::studioFlash(bool enabled) {
    if (!slotCreated_.load()) {
        return;
    }
    SlotGuard guard(slot_, true);
    if (slot_.broken || !slot_.session) {
        return; // the next connect or reconnect applies the stored setting
    }
    sony_set_studio_flash(*slot_.session, enabled);
}

void SonyBackend::closeSession() {
    if (slotCreated_.load()) {
        // Moved out under the lock but destroyed after it is released, so stopping the helper does
        // not hold up other threads.
        std::unique_ptr<SonyHelperSession> gone;
        {
            std::lock_guard lock(slot_.lock);
            gone = std::move(slot_.session);
        }
    }
    captureStage_.store(SonyCaptureStage::idle);
    previewFailures_.store(0);
    nextReconnectMs_.store(0);
}

MaintenanceResult SonyBackend::resetUsb() {
    // Closed first, so this session's helper is not using the camera during the reset.
    closeSession();
    if (!routing_.find_sony_body()) {
        return {false, "No Sony camera is connected."};
    }
    std::lock_guard maintenance(maintenanceLock());
    auto run = runSonyResetTask(context_.maintenance);
    if (!run) {
        return {false, "Could not start Sony camera recovery: " + run.error()};
    }
    const std::string output = hardware::trimUnicodeWhitespace(run->output);
    context_.log("sony USB reset output: " + output);
    // Both signs are needed: exit code 0 without "result=ok" in the output still reports a failure
    // with that output.
    if (run->exitCode == 0 && output.find("result=ok") != std::string::npos) {
        return {true, "Sony camera USB reset complete."};
    }
    return {false, "Sony camera USB reset failed: " + output};
}

} // namespace nativecore::cameras
