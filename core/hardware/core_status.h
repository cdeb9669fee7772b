#pragma once

#include <string>

namespace nativecore::hardware {

// The one synchronous operation: the application asks it right after loading the library to
// learn that the core answers. It touches neither the hardware state nor a device, so it keeps
// answering even when the hardware state is unusable.
inline std::string core_status() {
    return "core.ready";
}

} // namespace nativecore::hardware
