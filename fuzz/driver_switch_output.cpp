// The driver-switch task's log output: the first byte gives the length of the driver code that
// follows it, the rest is the output. Any bytes give an answer, never a crash; success is never
// reported for an output without a finish line that holds "result=ok" and the driver's word.
#include "core/hardware/driver_switch_output.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view code = rest.substr(0, data[0] % 16);
    const std::string_view output = rest.substr(code.size());
    if (nativecore::hardware::driver_switch_task_succeeded(output, code) &&
        (output.find("Camera driver switch task finished.") == std::string_view::npos ||
         output.find("result=ok") == std::string_view::npos ||
         output.find("driver=" + std::string(code)) == std::string_view::npos)) {
        std::abort();
    }
    return 0;
}
