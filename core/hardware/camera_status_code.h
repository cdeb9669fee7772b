#pragma once

#include "core/hardware/boundary_records.h"

#include <string>

namespace nativecore::hardware {

// The status with code, detail and the code's English message replaced; the rest unchanged.
CameraStatus set_camera_status_code(CameraStatus status, std::string code, std::string detail);

} // namespace nativecore::hardware
