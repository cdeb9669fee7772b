/*
 * Sends preview and autofocus commands over the worker's shell and turns the replies into frames,
 * log lines or failure texts. A frame travels through a file on disk: the command writes it and it
 * is read back at once. Autofocus branches on the vendor, and just one branch, the Canon drive,
 * leaves something running; its deadline goes to the caller, who hands it back to
 * gphoto_stop_autofocus to end the drive.
 */
#include "core/cameras/preview_frames.h"

#include "core/cameras/forced_shutter.h"
#include "core/cameras/shell_dialogue.h"
#include "core/hardware/file_bytes.h"

#include <system_error>
#include <thread>
#include <utility>

namespace nativecore::cameras {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* previewFileName = "capture_preview.jpg";

// Frames 5, 50 and 100 are logged, 6 and 49 are not, so a long live view does not flood the log.
bool logsFrame(std::uint64_t count) {
    return count <= 5 || count % 50 == 0;
}

// A Canon half press through the remote release, between two shutter releases.
Outcome<Done> canonHalfPress(GphotoShell& shell, const GphotoContext& context) {
    auto listing =
        shell.command("get-config /main/actions/eosremoterelease", context.timings.configCommand);
    if (!listing) {
        return fail(listing.error());
    }
    // Labels are compared whole, so "Press Half" does not match a "Press Half AF" entry and needs
    // its own lookup.
    auto half = gphoto_choice_index(*listing, "Press Half AF");
    if (!half) {
        half = gphoto_choice_index(*listing, "Press Half");
    }
    const auto releaseHalf = gphoto_choice_index(*listing, "Release Half");
    const auto releaseFull = gphoto_choice_index(*listing, "Release Full");
    // Checked before anything is sent, so a press never goes out without a known choice to release
    // it.
    if (!half || !releaseHalf || !releaseFull) {
        return fail("Canon does not expose an autofocus half-press action.");
    }
    const ReleaseActions actions{*releaseFull, *releaseHalf,
                                 gphoto_choice_index(*listing, "Release")};
    gphoto_release_shutter(shell, context, actions, "pre-preview-focus");
    Outcome<Done> pressed = Done{};
    if (auto sent = shell.command(remoteReleaseCommand(*half), context.timings.configCommand)) {
        std::this_thread::sleep_for(context.timings.focusPause);
    } else {
        pressed = fail(sent.error());
    }
    // Sent after a failed press as well, so the button is not left half pressed; the outcome stays
    // that of the press.
    gphoto_release_shutter(shell, context, actions, "post-preview-focus");
    return pressed;
}

Outcome<Done> sonyAutofocus(GphotoShell& shell, const GphotoContext& context) {
    Outcome<Done> outcome = Done{};
    if (auto sent =
            shell.command("set-config /main/actions/autofocus=1", context.timings.configCommand)) {
        std::this_thread::sleep_for(context.timings.focusPause);
    } else {
        outcome = fail(sent.error());
    }
    // The action is set back to 0 even when setting it to 1 failed. A failure here is only logged
    // and does not change the outcome.
    if (auto released =
            shell.command("set-config /main/actions/autofocus=0", context.timings.configCommand);
        !released) {
        context.log("gphoto Sony preview autofocus release failed: " + released.error());
    }
    return outcome;
}

Outcome<Done> asDone(const Outcome<std::string>& sent) {
    if (!sent) {
        return fail(sent.error());
    }
    return Done{};
}

} // namespace

Outcome<hardware::CameraPreviewFrame> gphoto_capture_preview(GphotoShell& shell,
                                                             const GphotoContext& context) {
    const auto started = Clock::now();
    const auto file = shell.workingFolder() / previewFileName;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);

    CommandStyle quiet;
    quiet.quiet = true;
    if (auto sent = shell.command("capture-preview", context.timings.previewCommand, quiet);
        !sent) {
        return fail(sent.error());
    }
    hardware::CameraPreviewFrame frame;
    try {
        frame.jpeg_bytes = hardware::readFileBytes(file);
    } catch (const std::exception& error) {
        return fail(std::string("gPhoto preview file was not readable: ") + error.what());
    }
    if (frame.jpeg_bytes.empty()) {
        return fail("gPhoto returned an empty preview frame.");
    }
    frame.mime_type = "image/jpeg";
    // Counts only frames that were read and not empty, so failed attempts do not shift which ones
    // are logged.
    const std::uint64_t count = ++shell.previewFrameCount;
    if (logsFrame(count)) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        context.log("gphoto preview frame captured in " + std::to_string(ms) + " ms bytes=" +
                    std::to_string(frame.jpeg_bytes.size()) + " count=" + std::to_string(count));
    }
    return frame;
}

AutofocusDeadline gphoto_preview_autofocus_run(GphotoShell& shell, const GphotoContext& context) {
    const auto limit = context.timings.configCommand;
    Outcome<Done> outcome = Done{};
    switch (shell.vendor()) {
    case CameraVendor::nikon:
    case CameraVendor::other:
        outcome = asDone(shell.command("set-config /main/actions/autofocusdrive=1", limit));
        break;
    case CameraVendor::sony:
        outcome = sonyAutofocus(shell, context);
        break;
    case CameraVendor::canon: {
        auto drive = shell.command("set-config /main/actions/autofocusdrive=1", limit);
        if (drive) {
            // The drive keeps running by itself; the preview goes on meanwhile.
            context.log("gphoto Canon preview autofocus started without pausing Live View");
            // Returns before the common log line below, since the drive has only been started. The
            // caller gets the moment of cancelling, now plus canonAutofocusDrive.
            return Clock::now() + context.timings.canonAutofocusDrive;
        }
        context.log("gphoto Canon asynchronous autofocus is unsupported; using half-press: " +
                    drive.error());
        // The half press finishes within this call, with its own releases, so no deadline is
        // returned for it.
        outcome = canonHalfPress(shell, context);
        break;
    }
    }
    if (outcome) {
        context.log("gphoto preview autofocus completed");
    } else {
        context.log("gphoto preview autofocus did not lock or is unsupported: " + outcome.error());
    }
    return std::nullopt;
}

void gphoto_stop_autofocus(AutofocusDeadline& deadline, GphotoShell* shell,
                           const GphotoContext& context) {
    // Emptied before any check, so a second call does nothing, even if the shell was null or the
    // cancel command failed. The time itself is not compared with the clock: the caller decides
    // when to stop.
    const AutofocusDeadline taken = std::exchange(deadline, std::nullopt);
    if (!taken || shell == nullptr || shell->vendor() != CameraVendor::canon) {
        return;
    }
    if (auto sent = shell->command("set-config /main/actions/cancelautofocus=1",
                                   context.timings.configCommand)) {
        context.log("gphoto Canon preview autofocus stopped");
    } else {
        context.log("gphoto Canon preview autofocus stop failed: " + sent.error());
    }
}

} // namespace nativecore::cameras
