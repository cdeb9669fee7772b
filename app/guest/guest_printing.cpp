// Printing from the guest screen: the result, the automatic print and the paid copies.
#include "app/guest/guest_printing.h"

#include "app/admin/print_copies_dialog.h"
#include "app/design/print_copies.h"
#include "app/devices/handled_error_reporter.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_failure_texts.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_message_policy.h"
#include "app/guest/guest_payment_orchestration.h"
#include "app/guest/guest_result_idle.h"
#include "app/l10n/app_localizations.h"

#include <QMetaObject>

namespace mivo::guest {

// Both are held by reference and have to outlive this object.
GuestPrinting::GuestPrinting(GuestBoothScreenState& state,
                             devices::MonitoredHardwareClient& hardware)
    : state_(state), hardware_(hardware) {}

// Asked after the printer has answered. By then the guest may have left the result or chosen
// another photo, and the outcome of the old print must not be shown there.
bool GuestPrinting::stillShows(const QString& printedPath) const {
    const std::optional<devices::CapturedPhoto> shown = state_.shownResultPhoto();
    return !state_.disposed() && state_.phase() == GuestBoothPhase::result && shown &&
           shown->path() == printedPath;
}

// The request is taken by value, so that the coroutine keeps its own copy across the waits. After
// each wait the lifetime ticket is checked before the state is touched again.
QCoro::Task<bool> GuestPrinting::printPhoto(GuestPrintRequest request) {
    GuestBoothScreenState& state = state_;
    const GuestChargeState& charge = state.charge();
    // A photo given with the request, as for an automatic print, skips these payment checks.
    if (!request.sessionPhoto) {
        // A paid order prints only with its own copy count.
        if (stripeMode(state.chargeFacts()) && !charge.qr.paid) {
            co_return false;
        }
        if (charge.prepaidSession && !charge.qr.order) {
            co_return false;
        }
        if (charge.qr.order && (!request.copies || charge.qr.delivered)) {
            co_return false;
        }
        if (charge.mode == ChargeMode::terminal && !request.copies) {
            co_return false;
        }
    }
    // The result's own print while a filter choice runs: the filter being rendered is waited
    // for, and a copy of its print is sent so that a later save cannot change it under the printer.
    std::shared_ptr<FilterSession> filtered;
    // The filter matters only when the result's own photo will be printed. The three conditions
    // mirror the choice of photo below, where each of these photos would come before the result's.
    if (!request.sessionPhoto && !charge.qr.orderPhoto && !state.session().selectedRecentPhoto) {
        filtered = state.filterChoice().session();
    }
    if (filtered) {
        const support::TaskTicket alive = state.lifetime();
        auto waiting = GuestFilterChoice::waitFor(filtered->renderTask);
        co_await waiting;
        if (!alive) {
            co_return false;
        }
    }
    // The first photo present wins: the request's, the paid order's, the selected recent one, then
    // the result's.
    std::optional<devices::CapturedPhoto> photo = request.sessionPhoto;
    if (!photo) {
        photo = charge.qr.orderPhoto;
    }
    // A reference into the session data. It is last read when the layout is chosen, before the
    // next wait, during which the session could change.
    const std::optional<SelectedRecentPhoto>& recent = state.session().selectedRecentPhoto;
    if (!photo && recent) {
        photo = recent->photo;
    }
    if (!photo) {
        photo = state.resultPhoto();
    }
    // Checked after the wait for the filter, so a print that began in the meantime is seen.
    if (state.printing() || !photo) {
        co_return false;
    }

    // A copy, so a new snapshot arriving while the copies dialog is open does not change the rules
    // for this print.
    const std::optional<storage::BoothEventConfig> event =
        state.adminSnapshot() ? state.adminSnapshot()->currentEvent : std::nullopt;
    // Without a current event printing goes ahead; just an event with printing switched off stops
    // it.
    if (event && !event->printEnabled) {
        state.updateSession([](GuestSessionData& session) { session.printFailed = true; });
        state.setResultStatus(
            guestStatus(state.strings().guestPrinterProblem(), GuestStatusTone::error));
        co_return false;
    }

    // A recent photo prints with the cut rule of its own layout.
    const QString layoutId = request.layoutId           ? *request.layoutId
                             : recent                   ? recent->record.layoutId
                             : state.selectedLayoutId() ? *state.selectedLayoutId()
                                                        : QString();
    // An unknown or empty layout id finds no layout, and the print then counts as uncut.
    const std::optional<design::NamedPrintLayout> layout = state.layoutSet().layoutById(layoutId);
    const bool layoutCuts = layout && layout->cutPaper();

    int copies = 0;
    if (request.copies) {
        copies = *request.copies;
    } else {
        const support::TaskTicket alive = state.lifetime();
        auto asking = promptForPrintCopies(event, layoutCuts);
        const std::optional<int> chosen = co_await asking;
        // Leaving here needs no cleanup, because the printing flag is not set until the copies are
        // known.
        if (!alive || !chosen) {
            co_return false;
        }
        copies = *chosen;
    }

    // An order brings its own cut setting, so that the print matches what was paid for. Without a
    // QR or terminal order, the printer as it is now and the layout must both allow the cut; a
    // hardware snapshot that has not arrived counts as no cut.
    bool cut = false;
    if (charge.mode == ChargeMode::terminal) {
        cut = charge.terminal.order && charge.terminal.order->cutPaper;
    } else if (!charge.qr.order) {
        cut = state.hardwareSnapshot() && state.hardwareSnapshot()->printerSupportsCut() &&
              layoutCuts;
    } else {
        cut = charge.qr.order->cutPaper && charge.qr.order->printerSupportsCut;
    }
    // Cut prints come in pairs: 3 copies become 4 finished prints on 2 sheets. Uncut, 3 copies are
    // 3 sheets, and 0 is raised to 1.
    const int finished = design::normalizeFinishedCopyCount(cut, copies);
    const int sheets = design::printerSheetCount(cut, finished);

    {
        const GuestBoothScreenState::ChangeBatch change(state);
        state.setPrinting(true);
        state.updateSession([](GuestSessionData& session) { session.printFailed = false; });
    }

    const support::TaskTicket alive = state.lifetime();
    devices::MonitoredHardwareClient& hardware = hardware_;
    // The path of the shown photo, not of the filtered copy sent to the printer, since
    // stillShows() compares it with what is on screen.
    const QString printedPath = photo->path();
    bool ok = false;
    try {
        QString sentPath = printedPath;
        if (filtered) {
            sentPath = GuestFilterChoice::compositePrintSnapshot(filtered->plan, *photo).path();
            filtered->printed = true;
        }
        auto printing = hardware.printPhoto(sheets, sentPath, cut);
        const devices::PrintJobStatus job = co_await printing;
        ok = job.ok();
        // The job's answer is still returned to the caller, but nothing of the state is touched
        // any more.
        if (!alive) {
            co_return ok;
        }
        if (stillShows(printedPath)) {
            const std::optional<QString> problem =
                GuestMessagePolicy::printResult(state.strings(), job);
            state.updateSession(
                [&](GuestSessionData& session) { session.printFailed = problem.has_value(); });
            if (problem) {
                state.setResultStatus(guestStatus(*problem, GuestStatusTone::error));
            }
        }
    } catch (...) {
        // A thrown failure ends as false with an error text, so it does not reach the caller. The
        // key is a pointer to a member of the strings and is called on them below.
        const shell::MessageKey failure =
            guestFailureKey(GuestFailingStep::print, QStringLiteral("guest booth"));
        ok = false;
        if (alive && stillShows(printedPath)) {
            state.updateSession([](GuestSessionData& session) { session.printFailed = true; });
            state.setResultStatus(
                guestStatus((state.strings().*failure)(), GuestStatusTone::error));
        }
    }
    // Success, refusal and exception all come through here, so the printing flag is cleared as
    // long as the state lives.
    if (alive) {
        finishPrint();
    }
    co_return ok;
}

// Runs even when the result has gone from the screen, or the printing flag would block later
// prints.
void GuestPrinting::finishPrint() {
    GuestBoothScreenState& state = state_;
    if (state.disposed()) {
        return;
    }
    {
        const GuestBoothScreenState::ChangeBatch change(state);
        state.setPrinting(false);
        // The print may have been the last work of a session that was already aborted.
        if (state.sessionAborted()) {
            state.setAbortedWorkRunning(false);
        }
    }
    // A result whose idle period ran out during the print gets a full one again, so that it
    // does not stay for ever.
    state.resultIdle().printEnded();
    state.scheduleLowPrintWarning();
}

// Ends with none when the guest closes the dialog. The result's idle timers stand still while it
// is open, so the result does not run out behind it.
QCoro::Task<std::optional<int>>
GuestPrinting::promptForPrintCopies(const std::optional<storage::BoothEventConfig>& event,
                                    bool cutPaper) {
    GuestBoothScreenState& state = state_;
    if (event && !event->manualPrintEnabled) {
        state.setStatus(
            guestStatus(state.strings().guestExtraCopiesUnavailable(), GuestStatusTone::neutral));
        state.scheduleResultInactivity();
        co_return std::nullopt;
    }
    state.cancelResultTimers();
    const support::TaskTicket alive = state.lifetime();
    auto asking = admin::showPrintCopiesDialog(
        state.view(), state.strings(), cutPaper, event ? event->manualPrintDefaultCopies : 1,
        event ? event->manualPrintMaxCopies : 20, state.strings().guestPrintPhotoDialogTitle());
    const std::optional<int> chosen = co_await asking;
    // The phase may have changed while the dialog was open; another phase must not get the
    // result's idle timer.
    if (alive && state.phase() == GuestBoothPhase::result) {
        state.scheduleResultInactivity();
    }
    co_return chosen;
}

void GuestPrinting::autoPrintIfEnabled(const storage::BoothEventConfig& event,
                                       std::optional<QString> layoutId,
                                       std::optional<devices::CapturedPhoto> photo) {
    GuestBoothScreenState& state = state_;
    const GuestChargeState& charge = state.charge();
    // As in printPhoto, a given photo skips the payment checks.
    if (!photo) {
        if (charge.mode == ChargeMode::terminal) {
            // The paid order is printed with its own copies and its sale confirmed.
            if (state.session().resultRecord) {
                (void)state.payments().fulfillPaidOrder(
                    state.session().resultRecord->photoId); // runs on by itself
            }
            // A terminal session leaves here even without a result record, and before the event's
            // automatic print settings are looked at, so those do not hold back a paid order.
            return;
        }
        if (stripeMode(state.chargeFacts()) && !charge.qr.paid) {
            return;
        }
        if (charge.prepaidSession) {
            return;
        }
    }
    // Checked here so that an event without printing stays quiet; printPhoto would mark the print
    // as failed and show an error.
    if (!event.printEnabled || !event.autoPrintEnabled) {
        return;
    }
    // The copy count is set, so the guest is not asked.
    GuestPrintRequest request{event.autoPrintCopies, std::move(layoutId), std::move(photo)};
    const support::TaskTicket alive = state.lifetime();
    // The next turn of the event loop: the result is on screen before the print starts.
    QMetaObject::invokeMethod(
        &state,
        [this, alive, request = std::move(request)] {
            if (alive) {
                (void)printPhoto(request); // runs on by itself
            }
        },
        Qt::QueuedConnection);
}

} // namespace mivo::guest
