// The QR order paid after the photo: the pay action, the delivery of the paid order, the staff
// check and the retake of an unpaid result.
#include "app/guest/guest_qr_payment.h"

#include "app/admin/admin_console_dialogs.h"
#include "app/admin/print_copies_dialog.h"
#include "app/cloud/cloud_upload_auth.h"
#include "app/devices/booth_log.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_prepaid_session.h"
#include "app/guest/guest_printing.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/prepaid_qr_session_store.h"
#include "app/payments/screens/stripe_payment_dialog.h"
#include "app/payments/screens/terminal_payment_dialog.h"
#include "app/payments/stripe_guest_payment_client.h"
#include "app/shell/navigator.h"
#include "app/storage/event_store.h"
#include "app/storage/settings_store.h"
#include "platform/replace_state_file.h"

#include <QCoro/QCoroFuture>
#include <QUrl>
#include <filesystem>
#include <string_view>

namespace mivo::guest {

using payments::StripePaymentOutcome;

namespace {

// Callers take this id before a wait and compare it afterwards, to notice that another session has
// taken the screen. It is empty when the session has no capture plan.
std::optional<QString> planSessionId(const GuestSessionData& session) {
    return session.capturePlan ? std::optional<QString>(session.capturePlan->sessionId)
                               : std::nullopt;
}

// The dialogs call the staff check after the state may be gone; a copy of the ticket decides.
QCoro::Task<bool> staffCheckWhileAlive(GuestQrPayment* payment, support::TaskTicket alive) {
    // The ticket must be tested before payment is touched, since the raw pointer may no longer be
    // valid. This is a free function for that reason, and a vanished state counts as a refused
    // check.
    if (!alive) {
        co_return false;
    }
    auto checking = payment->staffCheck();
    co_return co_await checking;
}

} // namespace

// The parameters are taken by value because the coroutine is suspended while the rendering runs,
// when a caller's objects could already be gone.
QCoro::Task<QByteArray> composePrint(design::PrintLayout layout, design::PhotoPaths photos,
                                     std::optional<QString> qrText,
                                     std::optional<design::ColorMatrix> matrix) {
    QFuture<QByteArray> rendering = design::PrintLayoutRenderer().renderPng(
        {.layout = layout, .photoPaths = photos, .qrData = qrText, .photoColorMatrix = matrix});
    const QByteArray png = co_await rendering;
    co_return png;
}

std::shared_ptr<payments::StripeGuestPaymentClient>
newGuestPaymentClient(const GuestBoothScreenEnvironment& environment) {
    payments::StripeGuestPaymentClient::Auth auth;
    // Without cloud sign-in both token functions stay empty, and the client is created all the
    // same.
    if (environment.cloudAuth) {
        auth.currentToken = environment.cloudAuth->currentIdToken;
        auth.refreshToken = environment.cloudAuth->forceRefreshIdToken;
    }
    return std::make_shared<payments::StripeGuestPaymentClient>(
        std::move(auth), QUrl(environment.settings.guestPaymentEndpoint));
}

GuestQrPayment::GuestQrPayment(GuestBoothScreenState& state, Services services)
    : state_(state), services_(std::move(services)) {}

// A disposed state is ruled out first, so its phase is not asked for.
bool GuestQrPayment::inResult() const {
    return !state_.disposed() && state_.phase() == GuestBoothPhase::result;
}

// The flag is set before stepValuesChanged, so whoever reads it in response sees the new value.
// Closing does not restart the timers; the callers do that with scheduleResultInactivity when the
// guest stays on the result.
void GuestQrPayment::setDialogOpen(bool open) {
    dialogOpen_ = open;
    // The result does not time out under the dialog.
    if (open) {
        state_.cancelResultTimers();
    }
    state_.stepValuesChanged();
}

// Tells the caller whether it may go on after a dialog. Members are touched only once the ticket
// has passed. The open flag is lowered even if the session has changed, as payWithStripe would
// otherwise refuse the next payment.
bool GuestQrPayment::closeDialog(const support::TaskTicket& alive,
                                 const std::optional<QString>& planId) {
    if (!alive) {
        return false;
    }
    setDialogOpen(false);
    return state_.isSessionResultCurrent(alive, planId) && inResult();
}

// While the charge is locked the print gets no code, even if an address exists. recomposePaidPrint
// therefore asks again once the payment is recorded.
std::optional<QString>
GuestQrPayment::printedQrText(const std::optional<QString>& downloadUrl) const {
    if (stripeLocked(state_.chargeFacts())) {
        return std::nullopt;
    }
    return downloadUrl;
}

// The composer is kept together with its session's id, so that recomposePaidPrint can refuse one
// that belongs to an earlier session.
void GuestQrPayment::setPrintComposer(QString planSessionId, PrintComposer composer) {
    composerSessionId_ = std::move(planSessionId);
    composer_ = std::move(composer);
}

// Runs the whole order: ask for the number, take the payment, record it, remake the print with the
// code, deliver. The guest may leave the result during any of these waits, so the session is
// checked again before the state is changed.
QCoro::Task<> GuestQrPayment::payWithStripe() {
    GuestBoothScreenState& s = state_;
    const GuestChargeFacts facts = s.chargeFacts();
    const bool atTerminal = terminalEvent(facts);
    // Only payment away from the terminal needs the cloud. The dialogOpen_ test stops a second tap
    // from starting another payment under an open dialog.
    if ((!s.cloudEnabled() && !atTerminal) || dialogOpen_) {
        co_return;
    }
    if (!stripeMode(facts) || s.charge().qr.paid || s.orderMaximum() < 1) {
        co_return;
    }
    const support::TaskTicket alive = s.lifetime();
    const std::optional<QString> planId = planSessionId(s.session());
    const std::optional<design::NamedPrintLayout> named = s.session().namedLayout;
    const bool cut = named && named->cutPaper();
    // The dialog counts prints while quantity_ counts sheets, and a cut sheet gives two prints.
    // With quantity_ 2 and a maximum of 5 sheets, the dialog opens at 4 with a limit of 10; an
    // answer of 6 is stored as 3 sheets.
    const int step = cut ? 2 : 1;
    const int maximum = s.orderMaximum();
    // Read once, so the price shown in the copies dialog is also the price in the order, even if
    // the setting changes meanwhile.
    const std::int64_t unitPrice = s.stripePriceMinor();

    if (maximum < 2) {
        // With room for a single sheet there is nothing to ask, and a quantity left from an
        // earlier order must not carry over.
        quantity_ = 1;
    } else {
        setDialogOpen(true);
        auto asking = admin::showPrintCopiesDialog(
            s.view(), s.strings(), cut, step * quantity_, step * maximum,
            s.strings().guestPrintPhotoDialogTitle(), unitPrice);
        const std::optional<int> answer = co_await asking;
        if (!closeDialog(alive, planId)) {
            co_return;
        }
        // Fewer copies than one sheet gives: nothing ordered.
        if (!answer || *answer < step) {
            s.scheduleResultInactivity();
            co_return;
        }
        quantity_ = *answer / step;
    }

    const payments::GuestQrOrder order{
        .layoutId = named ? named->id() : s.selectedLayoutId().value_or(QString()),
        .unitPriceMinor = unitPrice,
        .quantity = quantity_,
        .cutPaper = cut,
        .printerSupportsCut = s.hardwareSnapshot() && s.hardwareSnapshot()->printerSupportsCut(),
    };
    // Taken before the payment dialog opens, so the order refers to the photo the guest was
    // looking at when they agreed to pay.
    const std::optional<devices::CapturedPhoto> photo = s.shownResultPhoto();
    setDialogOpen(true);
    auto paying = takePayment(order, atTerminal);
    const std::optional<StripePaymentOutcome> outcome = co_await paying;
    if (!closeDialog(alive, planId)) {
        co_return;
    }
    // A release by staff counts as a payment. An empty outcome differs from both values and so
    // ends here as unpaid.
    if (outcome != StripePaymentOutcome::paid && outcome != StripePaymentOutcome::staffReleased) {
        s.scheduleResultInactivity();
        co_return;
    }
    // The payment is recorded before the next wait, so a failed recomposition cannot lose it.
    // deliverQrOrder needs both the order and the paid flag.
    s.updateCharge([&](GuestChargeState& charge) {
        charge.qr.paid = true;
        charge.qr.order = order;
        charge.qr.orderPhoto = photo;
    });
    // The session's own print carries the download code from now on; the order prints that.
    if (photo && s.resultPhoto() && photo->path() == s.resultPhoto()->path()) {
        auto composing = recomposePaidPrint();
        const std::optional<devices::CapturedPhoto> withCode = co_await composing;
        if (!s.isSessionResultCurrent(alive, planId) || !inResult()) {
            co_return;
        }
        if (withCode) {
            s.updateCharge([&](GuestChargeState& charge) { charge.qr.orderPhoto = withCode; });
        }
    }
    auto delivering = deliverQrOrder();
    co_await delivering;
}

QCoro::Task<std::optional<StripePaymentOutcome>>
GuestQrPayment::takePayment(payments::GuestQrOrder order, bool atTerminal) {
    GuestBoothScreenState& s = state_;
    // Held here: the dialogs may outlive the screen's state by a turn of the event loop.
    const std::shared_ptr<support::TimerFactory> timers = s.timers();
    const l10n::AppLocalizations& strings = s.strings();
    const support::TaskTicket alive = s.lifetime();
    // The lambda captures a bare this, so the ticket travels with it and staffCheckWhileAlive
    // decides whether the pointer may be used.
    std::function<QCoro::Task<bool>()> staff = [this, alive] {
        return staffCheckWhileAlive(this, alive);
    };
    if (atTerminal) {
        auto paying = payments::showTerminalPaymentDialog(
            s.view(), &services_.paymentController, order, std::move(staff), {strings, *timers});
        const StripePaymentOutcome outcome = co_await paying;
        co_return outcome;
    }
    // The dialog receives only a raw pointer, so this local shared pointer keeps the client alive
    // throughout the wait.
    const std::shared_ptr<payments::StripeGuestPaymentClient> client = services_.paymentClient();
    payments::StripePaymentDialogParameters parameters{
        .client = client.get(),
        .amountMinor = order.totalMinor(),
        .authorizeRelease = std::move(staff),
        .provider = QStringLiteral("stripe"),
        .pollInterval = kStatusPoll,
        .callStaffAfter = kCallStaffAfter,
    };
    std::optional<StripePaymentOutcome> outcome;
    try {
        auto paying =
            payments::showStripePaymentDialog(s.view(), std::move(parameters), *timers, strings);
        outcome = co_await paying;
    } catch (...) {
        // The client is closed on this path as well as after a normal return, and the exception
        // then goes on to the caller.
        client->close();
        throw;
    }
    client->close();
    co_return outcome;
}

// Remakes the session's print with the download code, through the filter session if there is one,
// else through the stored composer. An empty result means that nothing was remade, and the caller
// then delivers the photo it already has.
QCoro::Task<std::optional<devices::CapturedPhoto>> GuestQrPayment::recomposePaidPrint() {
    GuestBoothScreenState& s = state_;
    const GuestSessionData& session = s.session();
    if (!session.capturePlan || !session.downloadUrl) {
        co_return std::nullopt;
    }
    // Copied because the session may change during the waits below, while the path and the id must
    // stay those of the paid print.
    const storage::LayoutCapturePlan plan = *session.capturePlan;
    const std::optional<QString> qrText = printedQrText(session.downloadUrl);
    const support::TaskTicket alive = s.lifetime();
    const auto current = [&] { return s.isSessionResultCurrent(alive, plan.sessionId); };
    const auto asPrint = [&](const QByteArray& png) {
        return devices::CapturedPhoto(plan.layoutPath, png, QStringLiteral("image/png"));
    };
    try {
        std::optional<devices::CapturedPhoto> composed;
        if (const std::shared_ptr<FilterSession> filters = s.filterChoice().session()) {
            // The filter choice composes its prints with the code from now on; only what it
            // composed before the payment is made again: the plain print first (a tap on the
            // original shows it without composing), then the filter shown.
            auto settling = GuestFilterChoice::waitFor(filters->renderTask);
            co_await settling;
            if (!current()) {
                co_return std::nullopt;
            }
            auto plainRender = filters->render(originalFilter());
            const QByteArray plain = co_await plainRender;
            if (!current()) {
                co_return std::nullopt;
            }
            filters->unfilteredPhoto = asPrint(plain);
            auto settlingAgain = GuestFilterChoice::waitFor(filters->renderTask);
            co_await settlingAgain;
            if (!current()) {
                co_return std::nullopt;
            }
            // Read only after the second wait, because the guest may have tapped another filter
            // while the plain print was being made. If the original is shown, the plain print
            // serves and no second render is needed.
            const design::PhotoFilter shown = filters->renderedFilter;
            composed = filters->unfilteredPhoto;
            if (shown.id != originalFilter().id) {
                auto filteredRender = filters->render(shown);
                const QByteArray filtered = co_await filteredRender;
                composed = asPrint(filtered);
                if (!current()) {
                    co_return std::nullopt;
                }
            }
            auto lastTap = GuestFilterChoice::waitFor(filters->renderTask);
            co_await lastTap;
            if (!current()) {
                co_return std::nullopt;
            }
            // A filter the guest chose meanwhile was composed with the code already.
            if (filters->renderedFilter.id == shown.id) {
                filters->currentPhoto = *composed;
            } else {
                composed = filters->currentPhoto;
            }
        } else if (composer_ && composerSessionId_ == plan.sessionId) {
            auto composing = composer_(qrText);
            const QByteArray png = co_await composing;
            if (!current()) {
                co_return std::nullopt;
            }
            composed = asPrint(png);
        } else {
            co_return std::nullopt;
        }
        // The view passed below does not own its bytes, so this local array must last until the
        // call returns.
        const QByteArray bytes = composed->bytes();
        // The file is replaced before the state receives the photo, so an exception here skips
        // setResultPhoto.
        platform::replaceStateFile(std::filesystem::path(plan.layoutPath.toStdString()),
                                   std::string_view(bytes.constData(), std::size_t(bytes.size())));
        s.setResultPhoto(composed);
        co_return composed;
    } catch (...) {
        // The guest has paid: the print without the code is delivered rather than none.
        reportGuestFailure(QStringLiteral("guest paid print composition"),
                           QStringLiteral("qr_payment compose_failed"));
    }
    co_return std::nullopt;
}

// Prints a paid order at most once: the delivered flag turns away a repeated call, and printing()
// one that overlaps a running print. The result is false when nothing was delivered.
QCoro::Task<bool> GuestQrPayment::deliverQrOrder() {
    GuestBoothScreenState& s = state_;
    const GuestChargeState& charge = s.charge();
    if (!charge.qr.order || !charge.qr.paid || charge.qr.delivered || s.printing()) {
        co_return false;
    }
    const payments::GuestQrOrder order = *charge.qr.order;
    const support::TaskTicket alive = s.lifetime();
    const std::optional<storage::BoothEventConfig> event =
        s.adminSnapshot() ? s.adminSnapshot()->currentEvent : std::nullopt;
    bool done = true;
    // An event with printing switched off has nothing to print, so done stays true and the order
    // counts as delivered. Without any event the order is printed.
    if (!event || event->printEnabled) {
        // The printer cuts only where the order's layout is cut and the printer said it can.
        auto printing = s.guestPrinting().printPhoto(
            GuestPrintRequest{.copies = order.printCopies(), .layoutId = order.layoutId});
        done = co_await printing;
        if (!alive) {
            co_return done;
        }
    }
    // A refused print has shown the printer problem; the print action then retries.
    s.updateCharge([&](GuestChargeState& charge) { charge.qr.delivered = done; });
    if (!done) {
        co_return false;
    }
    if (s.charge().prepaidSession) {
        payments::PrepaidQrSessionStore& store = services_.prepaidStore;
        // The charge lets go of the prepaid session before the wait, so nobody finds the delivered
        // session there while the store is being cleared.
        s.updateCharge([](GuestChargeState& charge) { charge.prepaidSession.reset(); });
        auto clearing = GuestPrepaidSession::clearSessionIn(store);
        co_await clearing;
        if (!alive) {
            co_return true;
        }
    }
    s.scheduleResultInactivity();
    co_return true;
}

// The settings come from the state's snapshot, or are loaded from the event store when there is
// none yet. With no PIN enabled the check passes without asking.
QCoro::Task<bool> GuestQrPayment::staffCheck() {
    GuestBoothScreenState& s = state_;
    const bool pinSet = s.adminSnapshot()
                            ? s.adminSnapshot()->settings.pinEnabled
                            : services_.events.loadAdminSnapshot().settings.pinEnabled;
    if (!pinSet) {
        co_return true;
    }
    auto asking = s.requestAdminPin();
    co_return co_await asking;
}

QCoro::Task<> GuestQrPayment::confirmUnpaidRetake() {
    GuestBoothScreenState& s = state_;
    const support::TaskTicket alive = s.lifetime();
    const l10n::AppLocalizations& strings = s.strings();
    // Stopped before the question appears, so that the result cannot time out beneath it.
    s.cancelResultTimers();
    auto* dialog = new admin::AdminQuestionDialog(
        QStringLiteral("guestRetakeConfirm"), strings.guestRetakeConfirmTitle(),
        strings.guestRetakeConfirmBody(),
        {{QStringLiteral("guestRetakeCancel"), strings.guestDialogCancel()},
         {QStringLiteral("guestRetakeAction"), strings.guestRetakeAction()}},
        s.view());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto asking = shell::showDialog(dialog);
    const int answer = co_await asking;
    if (!alive || !inResult()) {
        co_return;
    }
    // Answers are numbered from kFirstAction in the order of the list above, so cancel is
    // kFirstAction and retake is one more. Any other answer, such as dismissing the dialog, keeps
    // the result and starts its timer again.
    if (answer == admin::AdminQuestionDialog::kFirstAction + 1) {
        s.returnToStart();
    } else {
        s.scheduleResultInactivity();
    }
}

} // namespace mivo::guest
