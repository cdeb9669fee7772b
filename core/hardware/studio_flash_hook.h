#pragma once

#include <functional>

// How a changed studio-flash setting reaches the connected camera. The camera drivers install
// their handler once they exist; until then applying the setting does nothing.
namespace nativecore::hardware {

using StudioFlashHandler = std::function<void(bool enabled)>;

// Replaces the handler; an empty one goes back to doing nothing.
void setStudioFlashHandler(StudioFlashHandler handler);

// Hands the setting to the camera drivers. Their answer, and anything they throw, is dropped:
// camera trouble shows in the camera status, not here.
void cameraApplyStudioFlash(bool enabled);

} // namespace nativecore::hardware
