#pragma once

#include "core/cameras/maintenance_context.h"
#include "platform/known_folders.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the Sony back end reads of the world around it: where the helper program may lie, the
// environment the helper gets, the camera log, the settings it applies, the clock of the preview
// reconnect and the waits of every command. The booth passes the real ones; tests shorten the
// waits and bring their own folders.
namespace nativecore::cameras {

using std::chrono::milliseconds;

struct SonyTimings {
    milliseconds connect{20000};
    milliseconds preview{5000};
    milliseconds autofocus{5000};
    milliseconds capture{50000};
    milliseconds studioFlash{10000};
    milliseconds quitWait{3000}; // for the helper to end after "QUIT" before it is terminated
    milliseconds quitPoll{50};
    milliseconds write{5000};                 // for room in the helper's input pipe
    std::uint64_t reconnectSpacingMs = 10000; // between two preview reconnects
};

struct SonyContext {
    // The native core's own environment, for MIVOBOX_SONY_DIR.
    platform::EnvironmentLookup environment = platform::processEnvironment();
    // The helper's whole environment, NAME=VALUE each (the inherited one on a booth).
    std::vector<std::string> helperEnvironment;
    std::filesystem::path executableFolder;
    std::filesystem::path workingFolder; // where the relative "vendor/sony-crsdk" is looked for
    std::function<void(std::string_view)> log;
    std::function<bool()> studioFlash;
    std::function<bool()> cameraMirrored;
    std::function<std::uint64_t()> nowUnixMs;
    MaintenanceContext maintenance; // for the USB reset
    SonyTimings timings;

    static SonyContext booth();
};

// The helper program's file name in its folder.
inline constexpr const char* sonyHelperProgramName = "lenslink";

} // namespace nativecore::cameras
