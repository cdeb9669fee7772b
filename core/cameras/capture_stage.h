#pragma once

#include <cstdint>
#include <string>

// Where the one still capture of the gPhoto back end is, for the guest screen's progress: a
// single byte written by the worker thread and read by any thread without a lock.
namespace nativecore::cameras {

enum class GphotoCaptureStage : std::uint8_t {
    idle = 0,
    capturing = 1,
    downloading = 2,
};

void setGphotoCaptureStage(GphotoCaptureStage stage) noexcept;
GphotoCaptureStage gphotoCaptureStage() noexcept;

// "capturing", "downloading" or "idle".
std::string gphoto_capture_stage();

// Sets the stage to capturing and back to idle on every way out of the scope.
class CaptureStageScope {
  public:
    CaptureStageScope() { setGphotoCaptureStage(GphotoCaptureStage::capturing); }
    ~CaptureStageScope() { setGphotoCaptureStage(GphotoCaptureStage::idle); }
    CaptureStageScope(const CaptureStageScope&) = delete;
    CaptureStageScope& operator=(const CaptureStageScope&) = delete;
};

} // namespace nativecore::cameras
