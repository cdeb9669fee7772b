#pragma once

#include "core/hardware/boundary_records.h"
#include "core/hardware/poisonable_mutex.h"

#include <optional>
#include <stdexcept>
#include <utility>

// The one process-wide record of what the native core knows about the camera and the last photo
// taken, and the lock around it. Operations copy what they need under the lock and release it
// before they call a camera back end; the hardware snapshot and printing the last photo are the
// exceptions that hold it for their whole run.
//
// An operation that ends abnormally (throws) while it holds the lock may have left the record
// half-changed, so the lock is poisoned: from then on every attempt to take it throws
// HardwareStatePoisoned for the rest of the process, which the call layer answers as a failure.
namespace nativecore::hardware {

struct HardwareState {
    CameraStatus camera = initialCameraStatus();
    std::optional<CapturedPhoto> last_photo; // set by every successful capture, never cleared

    // No camera detected, no session, no preview, "camera.not_detected".
    static CameraStatus initialCameraStatus();
};

class HardwareStatePoisoned : public std::runtime_error {
  public:
    HardwareStatePoisoned() : std::runtime_error("hardware state poisoned") {}
};

// The lock and the record behind it; one of each for the whole library, made on first use.
class HardwareStateCell {
  public:
    // Runs work(HardwareState&) under the lock and returns what it returns. Throws
    // HardwareStatePoisoned without running work when the lock is poisoned; an exception from
    // work poisons it and propagates.
    template <typename Work>
    decltype(auto) with(Work&& work) {
        return lock_.run([&](bool poisoned) -> decltype(auto) {
            if (poisoned) {
                throw HardwareStatePoisoned();
            }
            return std::forward<Work>(work)(state_);
        });
    }

  private:
    PoisonableMutex lock_;
    HardwareState state_;
};

// The library's one hardware state.
HardwareStateCell& hardwareState();

// Shorthand for hardwareState().with(work).
template <typename Work>
decltype(auto) withHardwareState(Work&& work) {
    return hardwareState().with(std::forward<Work>(work));
}

} // namespace nativecore::hardware
