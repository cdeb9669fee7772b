#pragma once

#include "core/cameras/maintenance_context.h"
#include "core/cameras/maintenance_result.h"

#include <optional>
#include <string>
#include <string_view>

// Binding the camera to the booth's libusbK driver ("mivobox") or back to the manufacturer's
// ("dslrbooth"), each through an elevated task of its own whose completion line names the driver.
namespace nativecore::cameras {

struct DriverTask {
    const char* code;
    const char* taskName;
    const char* label; // how a message names the driver
};

// The task of a driver code (exact, case-sensitive); none for any other code.
std::optional<DriverTask> driverTaskFor(std::string_view code);

// True when the first output line that holds "Camera driver switch task finished." carries, among
// its blank-separated words, both "result=ok" and "driver=" with the code.
bool parse_driver_switch_output(std::string_view output, std::string_view code);

// Ends the gPhoto shell, runs the driver's task and waits for its completion line. Success carries
// the trimmed output. Holds the maintenance lock throughout.
MaintenanceResult gphoto_switch_driver(const std::string& code, const MaintenanceContext& context);

} // namespace nativecore::cameras
