#pragma once

#include "app/devices/hardware_records.h"
#include "app/guest/stage/designed_item.h"

#include <optional>

namespace mivo::support {
class Clock;
}

namespace mivo::guest {

// The live camera picture filling its box, fitted whole, transparent around it; with an aspect
// ratio it covers a centred box of that shape. Kept from build to build.
DesignedContent livePreviewContent(std::optional<devices::CameraPreviewFrame> frame,
                                   std::optional<double> aspectRatio, const support::Clock& clock);

} // namespace mivo::guest
