/*
 * Takes one still through a gphoto2 shell and returns the downloaded JPEG as bytes or saves it. A
 * capture clears the shell's working folder of earlier captures, prepares the camera by vendor and
 * sends the normal capture command, with a forced release as second try for some failures. It then
 * looks for the JPEG in that same folder, reads it and removes it. Saving checks and creates the
 * target folder first, so a bad path fails before the shutter is released.
 */
#include "core/cameras/still_capture.h"

#include "core/cameras/capture_download.h"
#include "core/cameras/capture_stage.h"
#include "core/cameras/forced_shutter.h"
#include "core/cameras/gphoto_error_code.h"
#include "core/cameras/shell_dialogue.h"
#include "core/hardware/captured_photo_saver.h"
#include "core/hardware/file_bytes.h"
#include "core/hardware/unicode_text.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace nativecore::cameras {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long long elapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

const char* truth(bool value) {
    return value ? "true" : "false";
}

// Live view off on Canon and other bodies, autofocus on Nikon ones; nothing on Sony. Whatever
// the camera answers, the still goes on.
void prepareVendor(GphotoShell& shell, const GphotoContext& context) {
    const auto limit = context.timings.configCommand;
    switch (shell.vendor()) {
    case CameraVendor::canon:
    case CameraVendor::other: {
        // The settings are tried in order and the first one accepted ends the preparation, after a
        // pause. A refusal is logged and leads to the next setting.
        for (const char* command : {"set-config /main/actions/eosviewfinder=0",
                                    "set-config /main/actions/viewfinder=0"}) {
            if (auto sent = shell.command(command, limit)) {
                std::this_thread::sleep_for(context.timings.liveViewOffPause);
                return;
            } else {
                context.log(std::string("gphoto still capture could not disable live view via ") +
                            command + ": " + sent.error());
            }
        }
        context.log("gphoto still capture proceeding without disabling live view (no viewfinder "
                    "node)");
        return;
    }
    case CameraVendor::nikon:
        // A failed focus drive is only logged, because the capture command is sent either way.
        if (auto sent = shell.command("set-config /main/actions/autofocusdrive=1", limit); !sent) {
            context.log("gphoto autofocus drive did not lock: " + sent.error());
        }
        return;
    case CameraVendor::sony:
        return;
    }
}

Outcome<Done> forcedFallback(GphotoShell& shell, const GphotoContext& context) {
    switch (shell.vendor()) {
    case CameraVendor::sony:
        return gphoto_forced_capture(shell, context, sonyAutofocusSwitch(), "Sony");
    case CameraVendor::nikon:
        return gphoto_forced_capture(shell, context, nikonAutofocusSwitch(), "Nikon");
    case CameraVendor::canon:
    case CameraVendor::other:
        break;
    }
    // Canon and unrecognised bodies share this release; Sony and Nikon returned above with their
    // own autofocus switch.
    return canonRemoteReleaseFallback(shell, context);
}

} // namespace

// Decides whether a second shutter command makes sense. The text must carry a shell error marker,
// and must not speak of a time-out, closed output or failed write, where the shell itself may no
// longer answer. Claim errors are excluded as well. The comparison is in lower case, so "Timed
// out" also rules the fallback out.
bool worthForcedFallback(const std::string& errorText) {
    if (!hasShellErrorMarker(errorText)) {
        return false;
    }
    const std::string lower = hardware::toUnicodeLower(errorText);
    for (const char* lost : {"timed out", "output closed", "could not write"}) {
        if (lower.find(lost) != std::string::npos) {
            return false;
        }
    }
    return !is_claim_error(errorText);
}

Outcome<std::vector<std::uint8_t>> gphoto_still_capture(GphotoShell& shell,
                                                        const GphotoContext& context) {
    const auto started = Clock::now();
    // Must come before the shot: the search below looks in the same folder and could otherwise
    // pick up an earlier photo.
    clear_capture_files(shell.workingFolder());
    // Lives until the function returns, so the stage scope also closes on each failure path.
    const CaptureStageScope stage;
    prepareVendor(shell, context);

    context.log("gphoto still capture command start");
    if (auto shot =
            sendCaptureCommand(shell, "capture-image-and-download", context.timings.captureCommand);
        !shot) {
        // An error not worth the fallback goes to the caller unchanged; when both tries fail, the
        // caller gets both texts.
        if (!worthForcedFallback(shot.error())) {
            return fail(shot.error());
        }
        context.log("gphoto autofocus capture failed; trying non-AF forced shutter fallback: " +
                    shot.error());
        if (auto forced = forcedFallback(shell, context); !forced) {
            return fail("The camera refused both autofocus and forced shutter capture.\n"
                        "Autofocus capture: " +
                        shot.error() + "\nForced capture: " + forced.error());
        }
        context.log("gphoto non-AF forced shutter fallback succeeded");
    }
    context.log("gphoto still capture command finished in " + std::to_string(elapsedMs(started)) +
                " ms");

    // A successful command does not prove that a file arrived, so its absence is a separate
    // failure, logged with the folder's contents.
    const auto file = find_downloaded_jpeg(shell.workingFolder());
    if (!file) {
        context.log("gphoto still capture found no downloaded jpeg in " +
                    shell.workingFolder().string() +
                    " files=" + folderListingText(shell.workingFolder()));
        return fail("gPhoto completed but did not download a photo file.");
    }
    const auto readStarted = Clock::now();
    std::vector<std::uint8_t> bytes;
    // The read error is kept instead of returned at once, so the temporary file is removed whether
    // or not it could be read.
    std::string readError;
    try {
        bytes = hardware::readFileBytes(*file);
    } catch (const std::exception& error) {
        readError = error.what();
    }
    std::error_code removeError;
    // Remove returns false without an error when the file is already gone. A real error is logged
    // but does not fail the capture, since the bytes are in memory.
    const bool removed = fs::remove(*file, removeError) && !removeError;
    if (removeError) {
        context.log("gphoto still capture could not remove raw temporary " + file->string() + ": " +
                    removeError.message());
    }
    if (!readError.empty()) {
        return fail("Captured photo was not readable: " + readError);
    }
    context.log("gphoto still capture file read in " + std::to_string(elapsedMs(readStarted)) +
                " ms bytes=" + std::to_string(bytes.size()) +
                " raw_temporary_removed=" + truth(removed) + " path=" + file->string());
    context.log("gphoto still capture total before save " + std::to_string(elapsedMs(started)) +
                " ms");
    return bytes;
}

Outcome<SavedCapture> gphoto_save_capture(GphotoShell& shell, const GphotoContext& context,
                                          const std::string& originalPath,
                                          const std::string& finalPath, bool blackAndWhite) {
    const auto started = Clock::now();
    context.log("gphoto save capture start original_path=" + originalPath +
                " final_path=" + finalPath + " black_and_white=" + truth(blackAndWhite));
    const fs::path original(originalPath);
    // Rejects an empty path and a bare root such as "/". A plain "photo.jpg" passes: its parent is
    // empty, so no folder is created.
    if (original.empty() || !original.has_relative_path()) {
        return fail("Captured photo path has no parent folder.");
    }
    if (const fs::path folder = original.parent_path(); !folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        // A folder that already exists is not an error for create_directories, so repeated
        // captures into it pass.
        if (ec) {
            return fail("Could not create photo folder: " + ec.message());
        }
    }
    auto bytes = gphoto_still_capture(shell, context);
    if (!bytes) {
        return fail(bytes.error());
    }
    // The capture returns whatever the file held, so a file of zero bytes is caught here, before
    // the saver gets it.
    if (bytes->empty()) {
        return fail("gPhoto returned an empty captured photo.");
    }
    SavedCapture saved{"camera.photo_saved", "", {}};
    try {
        // The saver reports failure by throwing; the catch turns that into an error text, as
        // callers expect an Outcome.
        saved.photo = hardware::saveCapturedJpeg(*bytes, originalPath, finalPath, blackAndWhite,
                                                 context.cameraMirrored);
    } catch (const std::exception& error) {
        return fail(std::string("Could not save captured photo: ") + error.what());
    }
    context.log("gphoto save capture complete in " + std::to_string(elapsedMs(started)) +
                " ms final_bytes=" + std::to_string(saved.photo.jpeg_bytes.size()));
    return saved;
}

} // namespace nativecore::cameras
