#pragma once

#include "core/hardware/boundary_records.h"
#include "core/hardware/poisonable_mutex.h"

#include <optional>

// The newest preview frame that nobody has taken yet, shared by the gPhoto worker, which puts
// each new frame in, and the threads that fetch frames. Frames are moved in and out, never
// copied; the lock is held only for the swap. A slot whose lock was left in the middle of an
// update is broken for good: it neither takes nor hands out frames any more.
namespace nativecore::cameras {

class PreviewFrameSlot {
  public:
    // Replaces the frame there (a frame nobody took is discarded).
    void store(hardware::CameraPreviewFrame&& frame);
    // The frame, leaving the slot empty; none when it is empty or broken.
    std::optional<hardware::CameraPreviewFrame> take();
    void clear();

  private:
    hardware::PoisonableMutex mutex_;
    std::optional<hardware::CameraPreviewFrame> frame_; // guarded by mutex_
};

} // namespace nativecore::cameras
