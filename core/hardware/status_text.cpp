/*
 * Turns a status code and its detail into the English message. The lookup is a plain table from
 * code to message, where a "{}" takes the detail, but three codes with rules of their own are
 * handled before the table is searched. All rendering goes through the status_message that appends
 * to a sink; the other overload and status_text wrap it. There is no changing state here, only
 * constants fixed at compile time.
 */
#include "core/hardware/status_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace nativecore::hardware {

namespace {

// Both views point at string literals, which live as long as the program, so the table owns no
// text and can be constexpr.
struct Entry {
    std::string_view code;
    // "{}" marks where the detail goes; a message without it ignores the detail.
    std::string_view message;
};

// The named texts serve both the table and the special cases in status_message, so each wording
// stands in one place.
constexpr std::string_view submittedPlain = "Print submitted to Windows.";
// Not in the table: it is reached only through the "printer.submitted" case, when there is a
// detail to show.
constexpr std::string_view submittedWithDetail = "Print submitted to Windows: {}.";
constexpr std::string_view noDownloadPlain = "gPhoto completed but did not download a photo file.";
constexpr std::string_view captureRefused =
    "The camera refused both autofocus and forced shutter capture. Ask the guest to face the "
    "camera and try again; if it repeats, check the lens and lighting.";

// The order of rows does not matter to the lookup, which compares whole codes. If a code stood
// here twice, the first row would win. For the codes that status_message handles itself, the row
// keeps the vocabulary complete but does not decide the message, so a change to such a row alone
// has no effect on the output.
constexpr std::array entries = std::to_array<Entry>({
    {"core.ready", "Native core ready"},
    {"camera.not_detected",
     "No gPhoto-compatible camera detected. Ensure the camera is powered on, connected over USB, "
     "and bound to the libusbK driver."},
    {"camera.detected", "Camera detected for gPhoto. Runtime: {}"},
    {"camera.mtp_mode",
     "{} is connected in file-transfer (MTP) mode, which cannot be controlled remotely. Set the "
     "camera's USB connection mode to PC Remote and reconnect it."},
    {"camera.wrong_driver",
     "Camera is connected but is not on the gPhoto (libusbK) driver. Use 'Reset camera USB' to "
     "rebind it."},
    {"camera.needs_driver_switch",
     "{} is connected but still uses the manufacturer's USB driver. Switch it to the Mivobox "
     "driver to let the booth control it."},
    {"camera.session_opened", "gPhoto camera session opened."},
    {"camera.preview_started", "Camera preview started."},
    {"camera.photo_saved", "Photo downloaded and normalized."},
    {"camera.save_failed", "Could not save captured photo: {}"},
    {"camera.no_download", noDownloadPlain},
    {"camera.capture_refused", captureRefused},
    {"camera.setting_rejected",
     "The camera rejected a capture setting. Set the camera to P mode (not Auto/A+ or video) with "
     "autofocus on, then power-cycle it and reset the camera USB."},
    {"camera.not_connected",
     "No camera connection. Turn the camera on, check the USB cable, and confirm Windows shows it "
     "as a gPhoto camera, then reset the camera USB and reconnect."},
    {"camera.not_responding",
     "The camera stopped responding. Power-cycle the camera, then reset the camera USB and "
     "reconnect."},
    {"camera.busy",
     "The camera is busy. Wait a few seconds; if it does not recover, power-cycle the camera and "
     "reset the camera USB."},
    {"camera.in_use",
     "Another program is using the camera. Close Canon EOS Utility or any other camera app, then "
     "power-cycle the camera."},
    {"camera.unexpected_error",
     "Unexpected camera error. Reset the camera USB and reconnect; if it persists, power-cycle "
     "the camera. Details: {}"},
    {"camera.sony_ready", "Sony camera detected and ready."},
    {"camera.sony_not_detected", "No Sony remote-shooting camera detected."},
    {"camera.sony_wrong_driver",
     "Sony camera is connected but not in Remote Shoot mode or not using the Sony remote-control "
     "driver."},
    {"camera.sony_session_opened", "Sony camera session opened."},
    {"camera.sony_preview_started", "Sony camera preview started."},
    {"camera.sony_captured", "Sony camera captured a photo."},
    {"camera.sony_captured_non_af", "Sony camera captured a photo using the non-AF fallback."},
    {"camera.sony_error", "Sony camera error: {}"},
    {"camera.sony_not_connected",
     "No Sony camera connection. Turn the camera on, select Remote Shoot USB mode, and check the "
     "data cable."},
    {"camera.sony_not_responding",
     "The Sony camera stopped responding. Power-cycle it, then reset the camera USB and "
     "reconnect."},
    {"camera.connect_before_preview", "Connect the camera before starting preview."},
    {"camera.connect_before_capture", "Connect the camera before taking a photo."},
    {"camera.usb_reset_complete", "Camera USB reset complete."},
    {"camera.usb_reset_complete_ready", "Camera USB reset complete. The camera is ready."},
    {"camera.usb_reset_failed", "Camera USB reset failed: {}"},
    {"camera.driver_switched_mivobox", "Switched the camera to the Mivobox (libusbK) driver."},
    {"camera.driver_switched_manufacturer",
     "Switched the camera to the standard manufacturer driver used by other software."},
    {"camera.driver_switched_other", "Switched the camera driver to {}."},
    {"camera.driver_switch_failed", "Camera driver switch failed: {}"},
    {"camera.driver_switch_unsupported",
     "Sony cameras use the bundled Sony remote-control driver and do not support Canon driver "
     "switching."},
    {"camera.fake_ready", "Fake camera ready for macOS development."},
    {"camera.fake_connected", "Fake camera connected."},
    {"camera.fake_preview_started", "Fake live preview started."},
    {"camera.fake_captured", "Fake camera captured a photo."},
    {"printer.ready", "The printer is ready."},
    {"printer.offline", "The printer is offline."},
    {"printer.cooling", "The printer is cooling down."},
    {"printer.paper_out", "The printer is out of paper."},
    {"printer.paper_jam", "Paper is jammed in the printer."},
    {"printer.paper_problem", "The printer reports a paper problem."},
    {"printer.ribbon_out", "The printer is out of ribbon."},
    {"printer.ribbon_problem", "The printer reports a ribbon problem."},
    {"printer.cover_open", "The printer cover is open."},
    {"printer.waste_bin", "Check the printer's waste bin."},
    {"printer.setting_error", "The printer reports a setting or data error."},
    {"printer.hardware_error", "The printer reports a hardware error ({})."},
    {"printer.windows_error", "The printer reports an error: {}"},
    {"printer.no_response", "The printer is not responding."},
    {"printer.status_unavailable", "The printer status could not be read."},
    {"printer.none_selected", "No Windows default printer or Mivobox printer selection was found."},
    {"printer.not_installed", "The selected printer '{}' is not installed."},
    {"printer.usb_disconnected", "The selected USB printer is not physically connected."},
    {"printer.not_found", "The printer was not found."},
    {"printer.take_photo_first", "Take a photo before printing."},
    {"printer.submitted", submittedPlain},
    {"printer.command_start_failed", "Could not start print command: {}"},
    {"printer.command_failed", "Print command failed."},
    {"printer.fake_ready", "Fake printer ready."},
    {"printer.fake_submitted", "Fake print submitted."},
});

// Adding or removing a row stops the build until this number is changed too. The test of the
// vocabulary counts the same 67 codes, so its list has to follow.
static_assert(entries.size() == 67, "the status vocabulary has 67 codes");

// Writes message with the detail in place of its "{}", if it has one.
void fill(std::string_view message, std::string_view detail, std::string& sink) {
    // Only the first "{}" is replaced; a second one in the same message would come out as it
    // stands.
    const auto hole = message.find("{}");
    if (hole == std::string_view::npos) {
        sink += message;
        return;
    }
    // The detail is appended between the two halves and is never searched itself, so a detail of
    // "{}" stays as text. For "The printer reports a hardware error ({})." and "0x1F" the sink
    // gets the text up to "(", then "0x1F", then ").".
    sink += message.substr(0, hole);
    sink += detail;
    // Skips the two characters of the placeholder. When it ends the message, hole + 2 equals the
    // length, for which substr gives an empty view.
    sink += message.substr(hole + 2);
}

} // namespace

// The special codes come first because their table rows hold just the text for an empty detail.
// Code and detail must not be views into sink, since appending may move its buffer while they are
// still being read.
void status_message(std::string_view code, std::string_view detail, std::string& sink) {
    if (code == "printer.submitted") {
        // Without this choice an empty detail would give "Print submitted to Windows: ." with
        // nothing before the full stop.
        fill(detail.empty() ? submittedPlain : submittedWithDetail, detail, sink);
        return;
    }
    if (code == "camera.no_download") {
        // Here the detail is the whole message and the fixed text only stands in when there is
        // none. The detail is appended as it is, without a search for "{}".
        sink += detail.empty() ? noDownloadPlain : detail;
        return;
    }
    if (code == "camera.capture_refused") {
        // The advice always comes first and the detail follows on a line of its own; with an empty
        // detail there is no trailing line break.
        sink += captureRefused;
        if (!detail.empty()) {
            sink += '\n';
            sink += detail;
        }
        return;
    }
    // A linear search is enough for 67 short rows, and it frees the table from having to be
    // sorted.
    const auto* entry = std::find_if(entries.begin(), entries.end(),
                                     [&](const Entry& e) { return e.code == code; });
    // The detail is left out for an unknown code, so "camera.exploded" with any detail renders as
    // "camera.exploded".
    if (entry == entries.end()) {
        sink += code;
        return;
    }
    // An empty detail is filled in like any other: "camera.sony_error" then gives "Sony camera
    // error: " with the trailing space.
    fill(entry->message, detail, sink);
}

// Starts from an empty string, so the result holds this one message and nothing else.
std::string status_message(std::string_view code, std::string_view detail) {
    std::string message;
    status_message(code, detail, message);
    return message;
}

StatusText status_text(std::string code, std::string detail) {
    // The message has to be rendered before the moves below, because code and detail have
    // unspecified content once they are moved from.
    std::string message = status_message(code, detail);
    return StatusText{std::move(code), std::move(detail), std::move(message)};
}

} // namespace nativecore::hardware
