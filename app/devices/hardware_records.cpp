/*
 * Derives new records from existing ones; the source records are left unchanged.
 */
#include "app/devices/hardware_records.h"

namespace mivo::devices {

// Copies all fields and replaces one, so fields added to the snapshot later are carried over
// without a change here.
HardwareSnapshot HardwareSnapshot::withCamera(CameraStatus camera) const {
    Fields fields = f_;
    fields.camera = std::move(camera);
    return HardwareSnapshot(std::move(fields));
}

// Sets ok to true whatever the status says, even when it is not connected, so call it just for
// actions that succeeded. The status texts are copied to the result's top level and the whole
// status is kept as its camera.
HardwareActionResult HardwareActionResult::fromCamera(CameraStatus status) {
    Fields fields{.ok = true,
                  .code = status.code(),
                  .detail = status.detail(),
                  .message = status.message(),
                  .camera = status,
                  .photo = std::nullopt};
    return HardwareActionResult(std::move(fields));
}

} // namespace mivo::devices
