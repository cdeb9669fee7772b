/*
 * Each operation runs inside the mutex wrapper, which tells it whether the lock is broken, and
 * leaves the frame alone when it is.
 */
#include "core/cameras/preview_frame_slot.h"

#include <utility>

namespace nativecore::cameras {

void PreviewFrameSlot::store(hardware::CameraPreviewFrame&& frame) {
    mutex_.run([&](bool broken) {
        if (!broken) {
            frame_ = std::move(frame);
        }
    });
}

std::optional<hardware::CameraPreviewFrame> PreviewFrameSlot::take() {
    return mutex_.run([&](bool broken) -> std::optional<hardware::CameraPreviewFrame> {
        if (broken) {
            return std::nullopt;
        }
        // Moving out alone would leave the optional engaged with an emptied frame.
        return std::exchange(frame_, std::nullopt);
    });
}

void PreviewFrameSlot::clear() {
    mutex_.run([&](bool broken) {
        if (!broken) {
            frame_.reset();
        }
    });
}

} // namespace nativecore::cameras
