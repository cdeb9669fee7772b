/*
 * Keeps process-wide switches as function-local statics, made on first use, and works out the
 * preview gain from a frame's mean brightness.
 */
#include "app/devices/device_flags.h"

#include <algorithm>

namespace mivo::devices {

void DeviceFlag::set(bool value) {
    if (value == value_) {
        return;
    }
    // Stored before the signal, so a listener that calls value() already sees the new state.
    value_ = value;
    emit changed(value);
}

DeviceFlag& boothStudioFlash() {
    static DeviceFlag* flag = new DeviceFlag; // never destroyed: listeners may outlive main()
    return *flag;
}

DeviceFlag& boothCameraMirrored() {
    static DeviceFlag* flag = new DeviceFlag;
    return *flag;
}

DeviceFlag& boothPrinterTestMode() {
    static DeviceFlag* flag = new DeviceFlag;
    return *flag;
}

double studioFlashPreviewGain(double meanLuma) {
    // Written as a negation so that NaN ends here too; below, a mean of 20 gives 5.5.
    if (!(meanLuma > 0)) {
        return 8;
    }
    return std::clamp(110 / meanLuma, 1.0, 8.0);
}

} // namespace mivo::devices
