#pragma once

#include <QCoro/QCoroTask>

namespace mivo::guest {

class GuestBoothScreenState;

// The photos of a session, one slot per call, and what follows each shot. Owned by the state.
class GuestCaptureSequence {
  public:
    explicit GuestCaptureSequence(GuestBoothScreenState& state);
    ~GuestCaptureSequence();
    GuestCaptureSequence(const GuestCaptureSequence&) = delete;
    GuestCaptureSequence& operator=(const GuestCaptureSequence&) = delete;

    // The shutter: shoots the slot at the current photo index, running on by itself.
    void startCapture();
    // Ends the capture session (its plan and photos) and returns to the start phase.
    void abandonCaptureSession();
    // The screen closes.
    void stop();

  private:
    GuestBoothScreenState& state_;
};

} // namespace mivo::guest
