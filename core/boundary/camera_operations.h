#pragma once

#include "core/boundary/operation_registry.h"

namespace nativecore::boundary {

// The camera and the hardware state: autofocus_preview (1), camera_driver_status (3),
// capture_stage (4), connect_camera (6), hardware_snapshot (8), latest_preview_frame (10),
// reset_camera_usb (21), set_camera_driver (24), start_preview (27), stop_preview (28),
// take_photo (29), take_photo_to_paths (30).
void addCameraOperations(OperationRegistry& operations);

} // namespace nativecore::boundary
