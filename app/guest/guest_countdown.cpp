// The countdown before each photo and the guest's cancel of it.
#include "app/guest/guest_countdown.h"

#include "app/devices/booth_log.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_capture_sequence.h"
#include "app/l10n/app_localizations.h"
#include "app/support/timer_factory.h"

#include <algorithm>

namespace mivo::guest {

GuestCountdown::GuestCountdown(GuestBoothScreenState& state) : state_(state) {}

GuestCountdown::~GuestCountdown() = default;

void GuestCountdown::reset(int seconds) {
    seconds_ = seconds;
    remaining_ = seconds;
    choice_.reset();
}

// Only records the pick. start() counts from seconds_, so the pick has no effect on the countdown
// until it is passed to setSeconds.
void GuestCountdown::choose(int seconds) {
    choice_ = seconds;
    state_.stepValuesChanged();
}

void GuestCountdown::stopTimers() {
    tick_.reset();
    shutter_.reset();
}

void GuestCountdown::start() {
    stopTimers();
    const int seconds = seconds_;
    devices::guestFlowLog(QStringLiteral("countdown start seconds=%1 current_photo_index=%2")
                              .arg(seconds)
                              .arg(state_.session().currentPhotoIndex));
    remaining_ = seconds;
    state_.setPhase(GuestBoothPhase::countdown,
                    guestStatus(state_.strings().guestCountdownHint(), GuestStatusTone::neutral));

    // With 3 seconds the guest sees 3, then 2 after one second and 1 after two; the shutter fires
    // at 2500 ms, before a third tick.
    tick_ = state_.timers()->startRepeating(kTick, [this] { tick(); });
    const std::chrono::milliseconds length = std::chrono::seconds(seconds);
    // The clamp keeps the delay from going negative: a length of 0 seconds would give -500 ms and
    // becomes 0, so the capture starts without a wait.
    const std::chrono::milliseconds delay =
        std::max(std::chrono::milliseconds(0), std::min(length - kShutterLead, length));
    shutter_ = state_.timers()->startOnce(delay, [this] { shutter(); });
}

void GuestCountdown::tick() {
    if (state_.disposed() || remaining_ <= 1) {
        tick_.reset();
        return;
    }
    --remaining_;
    state_.stepValuesChanged();
}

// Both timers are dropped before anything else, so running() is already false when the capture
// starts or the photo is discarded. The abort check comes here because a session can end while the
// countdown runs.
void GuestCountdown::shutter() {
    tick_.reset();
    shutter_.reset();
    if (state_.sessionAborted() || state_.disposed()) {
        devices::guestFlowLog(QStringLiteral("capture discarded operator_opened_admin"));
        return;
    }
    devices::guestFlowLog(QStringLiteral("countdown complete current_photo_index=%1 lead_ms=%2")
                              .arg(state_.session().currentPhotoIndex)
                              .arg(kShutterLead.count()));
    state_.capture().startCapture();
}

void GuestCountdown::cancel() {
    // A cancel that arrives once the phase has moved on, for example after the capture has begun,
    // must not abandon the session.
    if (state_.phase() != GuestBoothPhase::countdown) {
        return;
    }
    devices::guestFlowLog(
        QStringLiteral("countdown guest_cancelled current_photo_index=%1 completed_photos=%2")
            .arg(state_.session().currentPhotoIndex)
            .arg(state_.session().capturedPhotos.size()));
    state_.capture().abandonCaptureSession();
}

void GuestBoothScreenState::cancelCountdown() {
    countdown_->cancel();
}

void GuestBoothScreenState::chooseCountdown(int seconds) {
    // A pick counts only while the choice is on screen and the screen is idle, so a late tap
    // cannot change the recorded length.
    if (phase_ != GuestBoothPhase::countdownChoice || busy_) {
        return;
    }
    countdown_->choose(seconds);
}

} // namespace mivo::guest
