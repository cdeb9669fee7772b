#pragma once

#include "core/hardware/boundary_records.h"

#include <string>

namespace nativecore::cameras {

// The status with code, detail and the code's English message replaced; the rest unchanged.
hardware::CameraStatus set_camera_status_code(hardware::CameraStatus status, std::string code,
                                              std::string detail);

} // namespace nativecore::cameras
