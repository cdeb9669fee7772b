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
    // Where the process table lies, for telling our own stray gphoto2 apart from others.
    std::filesystem::path procRoot = "/proc";
    GphotoTimings timings;

    static std::filesystem::path runningProgramFolder();
    static std::function<void(std::string_view)> defaultLog();
    static std::function<std::vector<hardware::UsbDevice>()> defaultUsbDevices();
    static std::function<bool()> defaultStudioFlash();
};

} // namespace nativecore::cameras
