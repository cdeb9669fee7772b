#pragma once

#include "core/hardware/usb_device.h"
#include "platform/known_folders.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

// What the gPhoto back end reads of the world around it: the native core's environment, where the
// running program lies, the camera log, the USB devices and the studio-flash setting. The native
// core passes the real ones; tests pass their own folders, logs and device lists.
namespace nativecore::cameras {

using std::chrono::milliseconds;

// The waits of the gPhoto back end. The values here are the ones the booth ships with.
struct GphotoTimings {
    milliseconds autoDetect{10000};   // one "--auto-detect" run for status and shell start
    milliseconds firstPrompt{10000};  // a new shell's first prompt
    milliseconds setupCommand{12000}; // each capture setting of a new shell
    milliseconds quitGrace{2000};     // a shell that was told "quit" before it is terminated
    milliseconds strayPause{1500};    // after ending a stray gphoto2, before the camera is used
    milliseconds exitReportWait{500}; // for the exit status of a shell whose output closed
    milliseconds oneShotPoll{50};     // asking a one-shot run whether it has ended

    // Commands of the capture, preview and autofocus work.
    milliseconds connectDetect{15000};   // the "--auto-detect" run of a connect
    milliseconds configCommand{5000};    // each configuration, release and autofocus command
    milliseconds captureCommand{12000};  // "capture-image-and-download": expose, save, hand over
    milliseconds waitEventCommand{3000}; // each "wait-event-and-download 1s" of the Canon fallback
    milliseconds previewCommand{5000};   // each "capture-preview"
    milliseconds liveViewOffPause{400};  // after live view is switched off for a still
    milliseconds halfPressPause{150};    // between the manual-focus half and full press
    milliseconds focusPause{800};        // a Sony autofocus or a Canon half press is held this long
    milliseconds canonAutofocusDrive{5000}; // a Canon autofocus drive is cancelled after this
    milliseconds retryPause{1000};          // before a fresh shell replaces a failed one
    milliseconds claimedRetryPause{3000};   // the same when another program held the camera
    milliseconds resetPause{500};           // after a session reset, before it is reported done
    milliseconds previewRequestWait{15};    // waiting for a request between two preview frames

    // How long each camera call waits for the worker's reply, counted from queueing.
    milliseconds connectCall{25000};
    milliseconds startPreviewCall{60000};
    milliseconds stopPreviewCall{10000};
    milliseconds autofocusCall{10000};
    milliseconds studioFlashCall{30000};
    milliseconds captureCall{180000};
    milliseconds resetSessionCall{5000};
};

struct GphotoContext {
    // The native core's own environment (never changed: each child gets its own, built anew).
    platform::EnvironmentLookup environment = platform::processEnvironment();
    // The folder of the running program, where "vendor/gphoto2" may lie.
    std::filesystem::path executableFolder = runningProgramFolder();
    // The camera log ("gphoto-helper.log").
    std::function<void(std::string_view)> log = defaultLog();
    // The present USB devices.
    std::function<std::vector<hardware::UsbDevice>()> usbDevices = defaultUsbDevices();
    // The studio-flash setting, read afresh at each shell start.
    std::function<bool()> studioFlash = defaultStudioFlash();
    // The camera-mirror setting, read afresh for each captured photo.
    std::function<bool()> cameraMirrored = defaultCameraMirrored();
    // Where the process table lies, for telling our own stray gphoto2 apart from others.
    std::filesystem::path procRoot = "/proc";
    GphotoTimings timings;

    static std::filesystem::path runningProgramFolder();
    static std::function<void(std::string_view)> defaultLog();
    static std::function<std::vector<hardware::UsbDevice>()> defaultUsbDevices();
    static std::function<bool()> defaultStudioFlash();
    static std::function<bool()> defaultCameraMirrored();
};

} // namespace nativecore::cameras
