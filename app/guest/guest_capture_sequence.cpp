// The capture sequence: each slot of the plan shot in turn.
#include "app/guest/guest_capture_sequence.h"

#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_countdown.h"

namespace mivo::guest {

GuestCaptureSequence::GuestCaptureSequence(GuestBoothScreenState& state) : state_(state) {}

GuestCaptureSequence::~GuestCaptureSequence() = default;

void GuestCaptureSequence::startCapture() {}

void GuestCaptureSequence::stop() {}

void GuestCaptureSequence::abandonCaptureSession() {
    state_.countdown_->stopTimers();
    GuestSessionData& session = state_.session_;
    session.capturePlan.reset();
    session.capturedPhotos.clear();
    session.currentPhotoIndex = 0;
    session.missingDownloadRetries = 0;
    session.refusedCaptureRetries = 0;
    state_.camera_->resetPhotoRecoveryAttempts();
    emit state_.changed();
    state_.returnToStart();
}

void GuestBoothScreenState::retryFailedCapture() {}

void GuestBoothScreenState::cancelFailedCaptureSession() {}

} // namespace mivo::guest
