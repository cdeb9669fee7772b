#include "core/hardware/studio_flash_hook.h"

#include <mutex>
#include <utility>

namespace nativecore::hardware {
namespace {

std::mutex handlerMutex;
StudioFlashHandler& installedHandler() {
    static StudioFlashHandler handler;
    return handler;
}

} // namespace

void setStudioFlashHandler(StudioFlashHandler handler) {
    std::lock_guard lock(handlerMutex);
    installedHandler() = std::move(handler);
}

void cameraApplyStudioFlash(bool enabled) {
    StudioFlashHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = installedHandler();
    }
    if (!handler) {
        return;
    }
    try {
        handler(enabled);
    } catch (...) {
        // Dropped on purpose: the stored setting stands whatever the camera made of it.
    }
}

} // namespace nativecore::hardware
