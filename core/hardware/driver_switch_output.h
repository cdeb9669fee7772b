#pragma once

#include <string_view>

namespace nativecore::hardware {

// Whether the log output of the driver-switch task reports success for the driver code. Only the
// first line that holds "Camera driver switch task finished." counts: among its blank-separated
// words "result=ok" must come first and "driver=<code>" somewhere after it. A finish line without
// both in that order is a failure, even when a later finish line would say otherwise.
bool driver_switch_task_succeeded(std::string_view output, std::string_view driverCode);

} // namespace nativecore::hardware
