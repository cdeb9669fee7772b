/*
 * Pins the English wording of the status messages, text by text. One table lists the whole
 * vocabulary with the same detail for each code, and a second one holds the cases where the detail
 * is empty, ignored, or treated in a special way, along with codes outside the vocabulary. Both
 * run through the status_message that returns a string. Two further tests cover what the tables
 * cannot show: that the other overload appends to existing text, and that status_text keeps its
 * inputs beside the message.
 */
#include "core/hardware/status_text.h"

#include <gtest/gtest.h>
#include <string>

namespace nativecore::hardware {
namespace {

// The expected text is written out in full and not built from the table in the implementation, so
// a changed wording there fails here until it is changed in both places.
struct MessageCase {
    const char* code;
    // "DETAIL" occurs in none of the fixed wordings, so wherever it shows in a message it came
    // from the argument.
    const char* message; // with "DETAIL" given as the detail
};

// The whole vocabulary, rendered with a non-empty detail, so that a fixed message that wrongly
// took the detail shows as well as a placeholder in the wrong place.
const MessageCase vocabulary[] = {
    {"core.ready", "Native core ready"},
    {"camera.not_detected",
     "No gPhoto-compatible camera detected. Ensure the camera is powered on, connected over USB, "
     "and bound to the libusbK driver."},
    {"camera.detected", "Camera detected for gPhoto. Runtime: DETAIL"},
    {"camera.mtp_mode",
     "DETAIL is connected in file-transfer (MTP) mode, which cannot be controlled remotely. Set "
     "the camera's USB connection mode to PC Remote and reconnect it."},
    {"camera.wrong_driver", "Camera is connected but is not on the gPhoto (libusbK) driver. Use "
                            "'Reset camera USB' to rebind it."},
    {"camera.needs_driver_switch",
     "DETAIL is connected but still uses the manufacturer's USB driver. Switch it to the Mivobox "
     "driver to let the booth control it."},
    {"camera.session_opened", "gPhoto camera session opened."},
    {"camera.preview_started", "Camera preview started."},
    {"camera.photo_saved", "Photo downloaded and normalized."},
    {"camera.save_failed", "Could not save captured photo: DETAIL"},
    {"camera.no_download", "DETAIL"},
    {"camera.capture_refused",
     "The camera refused both autofocus and forced shutter capture. Ask the guest to face the "
     "camera and try again; if it repeats, check the lens and lighting.\nDETAIL"},
    {"camera.setting_rejected",
     "The camera rejected a capture setting. Set the camera to P mode (not Auto/A+ or video) with "
     "autofocus on, then power-cycle it and reset the camera USB."},
    {"camera.not_connected",
     "No camera connection. Turn the camera on, check the USB cable, and confirm Windows shows it "
     "as a gPhoto camera, then reset the camera USB and reconnect."},
    {"camera.not_responding", "The camera stopped responding. Power-cycle the camera, then reset "
                              "the camera USB and reconnect."},
    {"camera.busy", "The camera is busy. Wait a few seconds; if it does not recover, power-cycle "
                    "the camera and reset the camera USB."},
    {"camera.in_use", "Another program is using the camera. Close Canon EOS Utility or any other "
                      "camera app, then power-cycle the camera."},
    {"camera.unexpected_error", "Unexpected camera error. Reset the camera USB and reconnect; if "
                                "it persists, power-cycle the camera. Details: DETAIL"},
    {"camera.sony_ready", "Sony camera detected and ready."},
    {"camera.sony_not_detected", "No Sony remote-shooting camera detected."},
    {"camera.sony_wrong_driver", "Sony camera is connected but not in Remote Shoot mode or not "
                                 "using the Sony remote-control driver."},
    {"camera.sony_session_opened", "Sony camera session opened."},
    {"camera.sony_preview_started", "Sony camera preview started."},
    {"camera.sony_captured", "Sony camera captured a photo."},
    {"camera.sony_captured_non_af", "Sony camera captured a photo using the non-AF fallback."},
    {"camera.sony_error", "Sony camera error: DETAIL"},
    {"camera.sony_not_connected", "No Sony camera connection. Turn the camera on, select Remote "
                                  "Shoot USB mode, and check the data cable."},
    {"camera.sony_not_responding", "The Sony camera stopped responding. Power-cycle it, then "
                                   "reset the camera USB and reconnect."},
    {"camera.connect_before_preview", "Connect the camera before starting preview."},
    {"camera.connect_before_capture", "Connect the camera before taking a photo."},
    {"camera.usb_reset_complete", "Camera USB reset complete."},
    {"camera.usb_reset_complete_ready", "Camera USB reset complete. The camera is ready."},
    {"camera.usb_reset_failed", "Camera USB reset failed: DETAIL"},
    {"camera.driver_switched_mivobox", "Switched the camera to the Mivobox (libusbK) driver."},
    {"camera.driver_switched_manufacturer",
     "Switched the camera to the standard manufacturer driver used by other software."},
    {"camera.driver_switched_other", "Switched the camera driver to DETAIL."},
    {"camera.driver_switch_failed", "Camera driver switch failed: DETAIL"},
    {"camera.driver_switch_unsupported", "Sony cameras use the bundled Sony remote-control driver "
                                         "and do not support Canon driver switching."},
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
    {"printer.hardware_error", "The printer reports a hardware error (DETAIL)."},
    {"printer.windows_error", "The printer reports an error: DETAIL"},
    {"printer.no_response", "The printer is not responding."},
    {"printer.status_unavailable", "The printer status could not be read."},
    {"printer.none_selected", "No Windows default printer or Mivobox printer selection was found."},
    {"printer.not_installed", "The selected printer 'DETAIL' is not installed."},
    {"printer.usb_disconnected", "The selected USB printer is not physically connected."},
    {"printer.not_found", "The printer was not found."},
    {"printer.take_photo_first", "Take a photo before printing."},
    {"printer.submitted", "Print submitted to Windows: DETAIL."},
    {"printer.command_start_failed", "Could not start print command: DETAIL"},
    {"printer.command_failed", "Print command failed."},
    {"printer.fake_ready", "Fake printer ready."},
    {"printer.fake_submitted", "Fake print submitted."},
};

// Runs each listed code through the real lookup. A code that was renamed or dropped in the
// implementation would render as itself and so differ from the message expected here.
TEST(StatusMessage, EveryCodeRendersItsMessage) {
    // The implementation asserts the same number when it is compiled. Together the two counts keep
    // a new code from being added there without a row here: the build asks for the new count, and
    // this line is the reminder to extend the list. The list has to be kept complete by hand,
    // since the implementation's table is not visible to the test.
    EXPECT_EQ(std::size(vocabulary), 67u);
    for (const auto& entry : vocabulary) {
        // The left side is a std::string, so the comparison is by content and not by pointer. The
        // code is printed on a failure because the loop would otherwise not tell which row it was
        // at.
        EXPECT_EQ(status_message(entry.code, "DETAIL"), entry.message) << entry.code;
    }
}

// Unlike MessageCase it carries its own detail, so that one code can appear with several details,
// as "printer.submitted" does with an empty one and with a printer name.
struct DetailCase {
    const char* code;
    const char* detail;
    const char* message;
};

// Empty details and the codes whose rules differ from plain substitution.
const DetailCase detailCases[] = {
    {"core.ready", "", "Native core ready"},
    {"printer.ready", "anything at all", "The printer is ready."},
    {"printer.submitted", "", "Print submitted to Windows."},
    {"printer.submitted", "DNP DS620", "Print submitted to Windows: DNP DS620."},
    {"camera.no_download", "", "gPhoto completed but did not download a photo file."},
    {"camera.no_download", "no file appeared in /tmp/x", "no file appeared in /tmp/x"},
    {"camera.capture_refused", "",
     "The camera refused both autofocus and forced shutter capture. Ask the guest to face the "
     "camera and try again; if it repeats, check the lens and lighting."},
    {"camera.sony_error", "", "Sony camera error: "},
    {"camera.mtp_mode", "",
     " is connected in file-transfer (MTP) mode, which cannot be controlled remotely. Set the "
     "camera's USB connection mode to PC Remote and reconnect it."},
    {"printer.not_installed", "DNP DS-RX1", "The selected printer 'DNP DS-RX1' is not installed."},
    // A detail that looks like a placeholder is still just text.
    {"camera.detected", "{}", "Camera detected for gPhoto. Runtime: {}"},
    // Outside the vocabulary the code is its own message, whatever the detail.
    {"camera.exploded", "detail", "camera.exploded"},
    {"Core.Ready", "", "Core.Ready"},
    {"PRINTER.SUBMITTED", "x", "PRINTER.SUBMITTED"},
    {"core.ready ", "", "core.ready "},
    {"", "detail", ""},
};

// The rows follow the branches of status_message. An empty detail picks the plain text for
// "printer.submitted", gives the fixed text for "camera.no_download" and adds no line break to
// "camera.capture_refused", while an ordinary placeholder simply closes up. The rows outside the
// vocabulary differ from a real code by case or by a trailing space, which shows that codes are
// neither folded nor trimmed before they are compared. The empty code is unknown as well and
// renders as an empty message.
TEST(StatusMessage, DetailRulesAndUnknownCodes) {
    for (const auto& entry : detailCases) {
        // The detail is printed too, since the code alone does not identify a row in this table.
        EXPECT_EQ(status_message(entry.code, entry.detail), entry.message)
            << entry.code << " / " << entry.detail;
    }
}

TEST(StatusMessage, AppendsToTheSink) {
    // Starts with text in place, so a version that assigned to the sink instead of appending would
    // lose the "camera: " in front.
    std::string sink = "camera: ";
    status_message("camera.busy", "", sink);
    // The second call goes through a special case and the first through the table, so both ways of
    // writing are shown to append.
    status_message("printer.submitted", "", sink);
    // The messages meet without a space, as in "USB.Print": no separator is added, and a caller
    // who joins several messages has to put one in.
    EXPECT_EQ(sink, "camera: The camera is busy. Wait a few seconds; if it does not recover, "
                    "power-cycle the camera and reset the camera USB.Print submitted to Windows.");
}

// Equality of StatusText compares code, detail and message, so each check covers all three at
// once. It would also notice if the code or the detail had been moved away before the message was
// made from them.
TEST(StatusText, KeepsCodeAndDetailAndRendersTheMessage) {
    EXPECT_EQ(status_text("printer.hardware_error", "0x1F"),
              (StatusText{"printer.hardware_error", "0x1F",
                          "The printer reports a hardware error (0x1F)."}));
    // For an unknown code the message leaves the detail out, but the detail field still holds it,
    // so nothing the producer passed in is lost.
    EXPECT_EQ(status_text("camera.unknown_thing", "d"),
              (StatusText{"camera.unknown_thing", "d", "camera.unknown_thing"}));
}

} // namespace
} // namespace nativecore::hardware
