/*
 * Asks the printer for its status on a repeating timer and turns each answer into a banner text
 * and, when media runs low, a modal warning. A poll writes two copies of the status: the last good
 * one, which feeds the banner, and the live one, which a failed poll clears and which decides
 * about the warning. Polls and the warning are coroutines that can outlive the screen, so each
 * takes a lifetime ticket first and checks it after waiting, before touching members again. A poll
 * can close an open warning, which resumes the coroutine that was awaiting it.
 */
#include "app/guest/guest_printer_watch.h"

#include "app/devices/device_flags.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_message_policy.h"
#include "app/guest/guest_result_idle.h"
#include "app/guest/printer_media_warning_dialog.h"
#include "app/guest/printer_media_warnings.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"

#include <exception>

namespace mivo::guest {

namespace {

// The fields a guest can see a difference in; other fields of a new reading change nothing shown.
bool shownFieldsDiffer(const devices::PrinterStatus& a, const devices::PrinterStatus& b) {
    return a.printerName() != b.printerName() || a.serialNumber() != b.serialNumber() ||
           a.online() != b.online() || a.hasError() != b.hasError() ||
           a.paperOut() != b.paperOut() || a.mediaRemaining() != b.mediaRemaining() ||
           a.message() != b.message();
}

} // namespace

GuestPrinterWatch::GuestPrinterWatch(GuestBoothScreenState& state,
                                     devices::MonitoredHardwareClient& hardware,
                                     std::shared_ptr<support::TimerFactory> timers,
                                     PrinterMediaWarnings& warnings)
    : state_(state), hardware_(hardware), timers_(std::move(timers)), warnings_(warnings) {}

GuestPrinterWatch::~GuestPrinterWatch() = default;

PrinterMediaWarningDialog* GuestPrinterWatch::lowPrintWarningDialog() const {
    return dialog_.data();
}

void GuestPrinterWatch::startPolling() {
    if (timer_) {
        return;
    }
    (void)poll(); // runs on by itself
    timer_ = timers_->startRepeating(kPollInterval, [this] {
        (void)poll(); // runs on by itself
    });
}

// A poll already waiting for the printer is not cancelled; its answer is still applied while the
// screen lives.
void GuestPrinterWatch::stopPolling() {
    timer_.reset();
}

QCoro::Task<> GuestPrinterWatch::poll() {
    if (pollRunning_) {
        co_return;
    }
    // Set before the first wait, so a timer tick that comes while the printer is slow returns
    // above instead of sending a second request.
    pollRunning_ = true;
    const support::TaskTicket alive = state_.lifetime();
    // Held here: the screen may be gone when the printer answers.
    devices::MonitoredHardwareClient& hardware = hardware_;
    PrinterMediaWarnings& warnings = warnings_;
    std::optional<devices::PrinterStatus> status;
    try {
        auto asking = hardware.printerStatus();
        devices::PrinterStatus answer = co_await asking;
        auto observing = warnings.observe(answer);
        co_await observing;
        // Reached only when both the reading and its observation succeed; if either throws, status
        // stays empty and the poll counts as failed.
        status = std::move(answer);
    } catch (...) {
        // The device client has reported it; the next tick asks again.
    }
    // The watch may be destroyed by now, so not even pollRunning_ may be reset here.
    if (!alive) {
        co_return;
    }
    pollRunning_ = false;
    if (!status) {
        // The banner keeps the last status; only the live one, and so the warning, goes.
        notifier_.setValue(std::nullopt);
        rebuild();
        co_return;
    }
    const bool differs = !printerStatus_ || shownFieldsDiffer(*printerStatus_, *status);
    // Both copies are stored before the rebuild, because the banner and the warning checks read
    // them.
    printerStatus_ = status;
    notifier_.setValue(status);
    if (differs) {
        rebuild();
    }
    if (lowPrintWarningVisible_ && liveStatusSettled()) {
        dismissLowPrintWarning();
    }
    // Runs after every successful poll, even an unchanged one, so a warning that could not show
    // earlier gets another chance.
    scheduleLowPrintWarning();
}

bool GuestPrinterWatch::eventPrints() const {
    const auto& snapshot = state_.adminSnapshot();
    return snapshot && snapshot->currentEvent && snapshot->currentEvent->printEnabled;
}

std::optional<QString> GuestPrinterWatch::printerAlert() const {
    if (devices::boothPrinterTestMode().value()) {
        return state_.strings().guestPrinterTestModeNotice();
    }
    // Reads the kept status, not the live one, so an error banner stays up through failed polls.
    if (printerStatus_ && printerStatus_->hasError() && eventPrints()) {
        return GuestMessagePolicy::printerAlert(state_.strings(), *printerStatus_);
    }
    return std::nullopt;
}

bool GuestPrinterWatch::pendingLowPrintWarning() const {
    return state_.snapshotLoaded() && eventPrints() &&
           warnings_.pendingRemaining(notifier_.value()).has_value();
}

// Without a live status this is false, so a failed poll neither closes the warning nor lets the
// guest past one that was closed.
bool GuestPrinterWatch::liveStatusSettled() const {
    const std::optional<devices::PrinterStatus>& live = notifier_.value();
    return live && reliableMediaRemaining(*live) && !warnings_.pendingRemaining(live);
}

// beforeSession lifts two limits: with the phase at result and a print running, the call fails
// both checks when it is false and passes both when it is true.
bool GuestPrinterWatch::warningMayShow(bool beforeSession) const {
    const GuestBoothPhase phase = state_.phase();
    const bool phaseAllows = phase == GuestBoothPhase::start ||
                             phase == GuestBoothPhase::promptChoice ||
                             (phase == GuestBoothPhase::result && beforeSession);
    const auto& snapshot = state_.adminSnapshot();
    const bool technicalPause = phase == GuestBoothPhase::technicalPause ||
                                (snapshot && snapshot->settings.technicalPauseActive);
    return !state_.disposed() && !state_.busy() && (!state_.printing() || beforeSession) &&
           phaseAllows && eventPrints() && !technicalPause &&
           warnings_.pendingRemaining(notifier_.value()).has_value();
}

void GuestPrinterWatch::scheduleLowPrintWarning() {
    state_.runAfterNextFrame([this] {
        if (!state_.disposed()) {
            (void)showScheduled(); // runs on by itself
        }
    });
}

QCoro::Task<> GuestPrinterWatch::showScheduled() {
    try {
        auto showing = showLowPrintWarningIfNeeded();
        co_await showing;
    } catch (...) {
        // Nothing waits for this answer; the next poll offers the warning again.
    }
}

// Each pass shows one dialog and then checks everything again, since phase, event and status may
// have changed while it was open.
QCoro::Task<bool> GuestPrinterWatch::showLowPrintWarningIfNeeded(bool beforeSession) {
    const support::TaskTicket alive = state_.lifetime();
    PrinterMediaWarnings& warnings = warnings_;
    for (;;) {
        if (lowPrintWarningVisible_) {
            co_return false;
        }
        // True here means only that no warning may show now; one can still be pending, for example
        // in a phase that does not allow it.
        if (!warningMayShow(beforeSession)) {
            co_return true;
        }
        // Above a dialog or the admin console the warning waits; without a view there is
        // nothing to show it over.
        QWidget* view = state_.view();
        if (!view || !shell::isOnTopmostRoute(view)) {
            co_return false;
        }

        // The result does not time out under the warning.
        state_.resultIdle().cancelResultTimers();
        // Set before the wait, so a call made by a later poll returns at the top of the loop
        // instead of opening a second dialog.
        lowPrintWarningVisible_ = true;
        rebuild();
        std::optional<devices::PrinterStatus> acknowledged;
        auto* dialog = new PrinterMediaWarningDialog(
            *notifier_.value(), &notifier_,
            [&acknowledged](const devices::PrinterStatus& shown) { acknowledged = shown; },
            state_.strings(), view);
        dialog_ = dialog;
        std::exception_ptr failure;
        bool accepted = false;
        try {
            auto showing = shell::showDialog(dialog, {.dismissOnOutsideTap = false});
            // Both conditions are needed: the acknowledge call below dereferences the status that
            // the dialog's callback stored.
            accepted = co_await showing == QDialog::Accepted && acknowledged;
            if (accepted) {
                auto acknowledging = warnings.acknowledge(*acknowledged);
                co_await acknowledging;
            }
        } catch (...) {
            // Kept until the cleanup below is done; leaving at once would keep
            // lowPrintWarningVisible_ set and block every later warning.
            failure = std::current_exception();
        }
        if (!alive) {
            co_return false;
        }
        // The QPointer is null if the dialog was already destroyed, for instance along with its
        // parent view.
        if (dialog_) {
            dialog_->deleteLater();
        }
        dialog_ = nullptr;
        lowPrintWarningVisible_ = false;
        rebuild();
        // A result shown under the warning has its idle period again.
        state_.resultIdle().scheduleResultInactivity();
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (!accepted) {
            // Closed by the poll: the guest may go on only when the printer has settled.
            co_return liveStatusSettled();
        }
        if (!warnings.pendingRemaining(notifier_.value())) {
            co_return true;
        }
    }
}

void GuestPrinterWatch::dismissLowPrintWarning() {
    // Under another route the dialog stays open, and a later poll with a settled status tries
    // again. Rejected makes the waiting coroutine skip the acknowledgement.
    if (dialog_ && shell::isOnTopmostRoute(dialog_.data())) {
        dialog_->done(QDialog::Rejected);
    }
}

void GuestPrinterWatch::rebuild() {
    state_.stepValuesChanged();
}

} // namespace mivo::guest
