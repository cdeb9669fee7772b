#pragma once

#include <string>

namespace nativecore::cameras {

// The outcome of a USB reset or a driver switch: success or failure, each with its text.
struct MaintenanceResult {
    bool ok = false;
    std::string text;

    friend bool operator==(const MaintenanceResult&, const MaintenanceResult&) = default;
};

} // namespace nativecore::cameras
