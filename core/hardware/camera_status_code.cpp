/*
 * Replaces the code, detail and message of a status together from one status_text answer, so that
 * the three belong to each other.
 */
#include "core/hardware/camera_status_code.h"

#include "core/hardware/status_text.h"

namespace nativecore::hardware {

CameraStatus set_camera_status_code(CameraStatus status, std::string code, std::string detail) {
    StatusText text = status_text(std::move(code), std::move(detail));
    status.code = std::move(text.code);
    status.detail = std::move(text.detail);
    status.message = std::move(text.message);
    return status;
}

} // namespace nativecore::hardware
