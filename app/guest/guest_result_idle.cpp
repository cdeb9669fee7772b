/*
 * Takes an untouched result through two timers in turn: a one-shot idle timer, then a repeating
 * countdown whose last tick leaves the result. scheduleResultInactivity() is the one place that
 * arms the idle timer, and it clears both stages first, so activity, the stay button and an ended
 * print begin a full period from the same state. The countdown itself is kept here, and the
 * overlay only shows its seconds through a signal and may finish closing after the countdown has
 * ended.
 */
#include "app/guest/guest_result_idle.h"

#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_prepaid_session.h"
#include "app/guest/still_here_overlay.h"
#include "app/shell/navigator.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_controller.h"

#include <QDialog>
#include <algorithm>

namespace mivo::guest {

namespace {

// The navigator of the whole window: the overlay lies over every page and dialog below it.
shell::Navigator* outermostNavigator(QWidget* view) {
    shell::Navigator* outermost = nullptr;
    // Each navigator found is the starting point for the next search from its parent, so the last
    // one found is the outermost. A view inside no navigator gives null.
    for (shell::Navigator* navigator = shell::Navigator::of(view); navigator;
         navigator = shell::Navigator::of(navigator->parentWidget())) {
        outermost = navigator;
    }
    return outermost;
}

QCoro::Task<> showOverlay(QPointer<GuestResultIdle> idle, StillHereOverlay* overlay,
                          QWidget* view) {
    const QPointer<StillHereOverlay> shown = overlay;
    auto showing = shell::showDialog(overlay, {.dismissOnOutsideTap = false,
                                               .fillWindow = true,
                                               .scrim = QColor(0, 0, 0, 0),
                                               .over = outermostNavigator(view)});
    // The idle object or the overlay may be destroyed while this waits, so both are held by
    // QPointer and checked again afterwards.
    co_await showing;
    if (shown) {
        // Deletion is only queued here, so the pointer can still be compared in overlayClosed()
        // below.
        shown->deleteLater();
    }
    if (idle) {
        idle->overlayClosed(shown.data());
    }
}

} // namespace

GuestResultIdle::GuestResultIdle(GuestBoothScreenState& state,
                                 std::shared_ptr<support::TimerFactory> timers,
                                 const tutorial::TutorialController& tour)
    : state_(state), timers_(std::move(timers)), tour_(tour) {}

GuestResultIdle::~GuestResultIdle() = default;

std::chrono::seconds GuestResultIdle::idlePeriod() const {
    const auto& snapshot = state_.adminSnapshot();
    const std::chrono::seconds configured =
        snapshot && snapshot->currentEvent
            ? std::chrono::seconds(snapshot->currentEvent->sharingInactivitySeconds)
            : kDefaultIdle;
    return std::clamp(configured, std::chrono::seconds(1), kMaxIdle);
}

bool GuestResultIdle::mounted() const {
    return !state_.disposed();
}

bool GuestResultIdle::inResult() const {
    return state_.phase() == GuestBoothPhase::result;
}

void GuestResultIdle::scheduleResultInactivity() {
    cancelResultTimers();
    // While one of these holds, no timer is left at all, so this has to be called again when it
    // ends, as printEnded() does. An upload is not in the list: the period runs on during it and
    // showStillHere() decides.
    if (!mounted() || !inResult() || state_.paymentDialogOpen() || state_.qrOrderUndelivered() ||
        state_.printing() || state_.session().aiProcessing) {
        return;
    }
    idleTimer_ = timers_->startOnce(idlePeriod(), [this] { showStillHere(); });
}

void GuestResultIdle::cancelResultTimers() {
    idleTimer_.reset();
    stopStillHereTimer();
    stillHereVisible_ = false;
    dismissStillHereDialog();
}

void GuestResultIdle::noteResultActivity() {
    if (inResult()) {
        scheduleResultInactivity();
    }
}

void GuestResultIdle::showStillHere() {
    // idleTimerArmed() reads this pointer, so the spent timer is dropped before anything else.
    idleTimer_.reset();
    if (!mounted() || !inResult()) {
        return;
    }
    const tutorial::TutorialController& tour = tour_;
    // An unpaid QR result does not wait for its upload: it is given up like any other.
    const bool uploadHolds = state_.session().uploading && !stripeLocked(state_.chargeFacts());
    const bool busy = uploadHolds || state_.session().aiProcessing || state_.printing() ||
                      state_.awaitingDelivery() || state_.paymentDialogOpen() ||
                      state_.qrOrderUndelivered();
    if (busy || tour.active()) {
        // An upload, an awaited delivery or a tour alone gets a new full period here. For a print,
        // the AI step or an open payment the call arms nothing.
        scheduleResultInactivity();
        return;
    }
    stillHereVisible_ = true;
    // Set before the dialog is made, because the overlay is constructed with the current number.
    setSeconds(kStillHereSeconds);
    showStillHereDialog();
    // stopStillHereTimer() raises the number, so a late tick of a stopped countdown no longer
    // matches its captured one and is ignored.
    const int generation = ++stillHereGeneration_;
    stillHereTimer_ = timers_->startRepeating(kTick, [this, generation] {
        if (generation == stillHereGeneration_) {
            tick();
        }
    });
}

void GuestResultIdle::tick() {
    if (!mounted() || !stillHereVisible_ || !inResult()) {
        stopStillHereTimer();
        if (mounted()) {
            cancelResultTimers();
        }
        return;
    }
    // Tested before counting down: from 15, fourteen ticks lead to 1 and the fifteenth ends the
    // countdown, so 0 is not shown.
    if (stillHereSeconds_ <= 1) {
        stopStillHereTimer();
        // A prepaid session whose order was not taken over is delivered first.
        if (state_.charge().prepaidSession && !state_.charge().qr.order) {
            (void)state_.prepaid().confirmPrepaid(true); // runs on by itself
            return;
        }
        state_.returnToStart();
        return;
    }
    setSeconds(stillHereSeconds_ - 1);
}

void GuestResultIdle::setSeconds(int seconds) {
    stillHereSeconds_ = seconds;
    emit stillHereSecondsChanged(seconds);
}

void GuestResultIdle::showStillHereDialog() {
    QWidget* view = state_.view();
    // Without a view there is nothing to lay the overlay over.
    if (stillHereDialogOpen_ || !mounted() || !view) {
        return;
    }
    stillHereDialogOpen_ = true;
    auto* overlay = new StillHereOverlay(stillHereSeconds_, state_.strings(), view);
    overlay_ = overlay;
    connect(this, &GuestResultIdle::stillHereSecondsChanged, overlay,
            &StillHereOverlay::setSeconds);
    connect(overlay, &StillHereOverlay::stayRequested, this, &GuestResultIdle::stayOnResult);
    (void)showOverlay(this, overlay, view); // runs on by itself
}

void GuestResultIdle::dismissStillHereDialog() {
    if (!stillHereDialogOpen_ || !mounted()) {
        return;
    }
    stillHereDialogOpen_ = false;
    if (overlay_) {
        overlay_->done(QDialog::Rejected);
    }
    overlay_ = nullptr;
}

StillHereOverlay* GuestResultIdle::overlay() const {
    return overlay_.data();
}

void GuestResultIdle::overlayClosed(StillHereOverlay* overlay) {
    // A newer overlay may be open by the time an older one has gone.
    if (overlay_ == overlay && mounted()) {
        stillHereDialogOpen_ = false;
        overlay_ = nullptr;
    }
}

void GuestResultIdle::stayOnResult() {
    dismissStillHereDialog();
    stillHereVisible_ = false;
    scheduleResultInactivity();
}

void GuestResultIdle::printEnded() {
    // A print that ends while the countdown is up must not restart the period and take the overlay
    // away.
    if (mounted() && inResult() && !stillHereVisible_) {
        scheduleResultInactivity();
    }
}

void GuestResultIdle::dispose() {
    idleTimer_.reset();
    stopStillHereTimer();
    stillHereVisible_ = false;
    // Closed directly, because dismissStillHereDialog() does nothing once the state is disposed.
    if (overlay_) {
        overlay_->done(QDialog::Rejected);
    }
}

void GuestResultIdle::stopStillHereTimer() {
    if (!stillHereTimer_) {
        return;
    }
    // Released after the tick that may be running it has returned; until then its ticks are
    // ignored.
    ++stillHereGeneration_;
    // The move empties the member at once, so a second stop returns early and a new countdown can
    // start, while the queued call keeps the old timer alive until the event loop runs again.
    std::shared_ptr<support::RepeatingTimer> stopping = std::move(stillHereTimer_);
    QMetaObject::invokeMethod(
        this, [stopping] {}, Qt::QueuedConnection);
}

} // namespace mivo::guest
