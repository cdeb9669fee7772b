/*
 * Keeps the capture stage in one process-wide atomic byte, which any thread can set or read.
 */
#include "core/cameras/capture_stage.h"

#include <atomic>

namespace nativecore::cameras {
namespace {

std::atomic<std::uint8_t> stage{0};

} // namespace

void setGphotoCaptureStage(GphotoCaptureStage value) noexcept {
    // Relaxed order suffices for a lone progress value; it must not be used to signal that other
    // data is ready.
    stage.store(static_cast<std::uint8_t>(value), std::memory_order_relaxed);
}

GphotoCaptureStage gphotoCaptureStage() noexcept {
    return static_cast<GphotoCaptureStage>(stage.load(std::memory_order_relaxed));
}

std::string gphoto_capture_stage() {
    switch (stage.load(std::memory_order_relaxed)) {
    case 1:
        return "capturing";
    case 2:
        return "downloading";
    default:
        return "idle";
    }
}

} // namespace nativecore::cameras
