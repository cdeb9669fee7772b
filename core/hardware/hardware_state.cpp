/*
 * Builds the starting camera status from its status text and owns the single state cell.
 */
#include "core/hardware/hardware_state.h"

#include "core/hardware/status_text.h"

namespace nativecore::hardware {

CameraStatus HardwareState::initialCameraStatus() {
    StatusText status = status_text("camera.not_detected", "");
    CameraStatus camera;
    camera.code = std::move(status.code);
    camera.detail = std::move(status.detail);
    camera.message = std::move(status.message);
    return camera;
}

HardwareStateCell& hardwareState() {
    // Built on the first call; other threads that arrive meanwhile wait until it is ready.
    static HardwareStateCell cell;
    return cell;
}

} // namespace nativecore::hardware
