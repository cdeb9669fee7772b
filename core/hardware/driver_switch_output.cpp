/*
 * Scans the task's output line by line up to the first finish line, then reads that line's words
 * in order to decide the result.
 */
#include "core/hardware/driver_switch_output.h"

#include <sstream>
#include <string>

namespace nativecore::hardware {

namespace {

constexpr std::string_view finishLine = "Camera driver switch task finished.";

} // namespace

bool driver_switch_task_succeeded(std::string_view output, std::string_view driverCode) {
    const std::string marker = "driver=" + std::string(driverCode);
    std::istringstream lines{std::string(output)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find(finishLine) == std::string::npos) {
            continue;
        }
        std::istringstream tokens(line);
        bool resultOk = false;
        for (std::string token; tokens >> token;) {
            // The flag never goes back, so a driver word before "result=ok" is passed over. Words
            // are compared whole: "driver=mivoboxx" does not satisfy the code "mivobox".
            if (!resultOk) {
                resultOk = token == "result=ok";
            } else if (token == marker) {
                return true;
            }
        }
        return false;
    }
    return false;
}

} // namespace nativecore::hardware
