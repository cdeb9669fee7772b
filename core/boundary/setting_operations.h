#pragma once

#include "core/boundary/operation_registry.h"

namespace nativecore::boundary {

// Registers select_printer, set_camera_mirror and set_studio_flash: the operations that change
// the native core's settings files and fail with their own error texts.
void addSettingOperations(OperationRegistry& operations);

} // namespace nativecore::boundary
