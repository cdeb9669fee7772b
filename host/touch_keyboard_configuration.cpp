/*
 * Runs the touch keyboard's configuration in order, from panel check to creation to the touch-only
 * request, and logs one line for whichever step ends it.
 */
#include "host/touch_keyboard_configuration.h"

#include <cstdio>
#include <fstream>

namespace mivo::host {

namespace {

// 0x80004001 has the high bit and fails; 0x1 does not and counts as success.
bool failed(HResult result) {
    return (result & 0x80000000u) != 0;
}

} // namespace

std::string formatHresult(HResult result) {
    // The longest result, "0x" with eight digits and the terminator, takes 11 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(result));
    return text;
}

void appendNativeLog(const std::filesystem::path& logFile, std::string_view message) {
    // The error code keeps a folder failure from throwing; a stream that did not open then drops
    // the text silently.
    std::error_code ignored;
    std::filesystem::create_directories(logFile.parent_path(), ignored);
    std::ofstream log(logFile, std::ios::binary | std::ios::app);
    log << "[native] " << message << "\r\n";
}

std::unique_ptr<TouchKeyboardConfigurator>
configureTouchKeyboard(std::unique_ptr<TouchKeyboardConfigurator> configurator,
                       const std::filesystem::path& logFile) {
    if (configurator && !configurator->platformHasPanel()) {
        appendNativeLog(logFile, kNoPanelLogLine);
        return nullptr;
    }
    // A null configurator is logged as a failed creation with 0x80004001.
    const HResult created = configurator ? configurator->create() : kNotImplemented;
    if (!configurator || failed(created)) {
        appendNativeLog(logFile, "CoCreateInstance(InputPanelConfiguration) failed " +
                                     formatHresult(created));
        return nullptr;
    }
    appendNativeLog(logFile, "RequireTouchInEditControl result " +
                                 formatHresult(configurator->requireTouchInEditControl()));
    return configurator;
}

} // namespace mivo::host
