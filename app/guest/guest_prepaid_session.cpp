// The QR order paid before the photo: the prepayment phase, the prepaid session's attempts and
// its delivery, and its restore at the start phase.
#include "app/guest/guest_prepaid_session.h"

#include "app/admin/admin_console_dialogs.h"
#include "app/devices/booth_log.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_charges.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_printer_watch.h"
#include "app/guest/guest_qr_payment.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/guest_qr_quantity.h"
#include "app/payments/prepaid_qr_session_store.h"
#include "app/payments/stripe_checkout.h"
#include "app/payments/stripe_guest_payment_client.h"
#include "app/shell/navigator.h"

namespace mivo::guest {

using payments::GuestQrOrder;
using payments::PendingQrCheckout;
using payments::PrepaidQrSession;

namespace {

// The panel calls back after the state may be gone; a copy of the ticket decides. Each callback
// runs on by itself.
template <typename Step>
void runWhileAlive(const support::TaskTicket& alive, Step step) {
    // The step is called only while the ticket still holds, so a lambda that captures this never
    // touches a destroyed object. The returned task is dropped, not awaited. The steps passed here
    // take their arguments by value, so the running coroutine owns them after the callback has
    // returned.
    if (alive) {
        (void)step(); // runs on by itself
    }
}

// Holds only the store, which outlives the screen.
QCoro::Task<> savePending(payments::PrepaidQrSessionStore& store, PendingQrCheckout checkout) {
    // The checkout is a by-value parameter and so lives in the coroutine's frame, whereas the
    // store is only referenced and must outlive the wait. The caller in panelParameters drops the
    // task, so a failure has to be caught and reported here or nobody would learn of it.
    try {
        auto saving = store.savePending(checkout);
        co_await saving;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest prepaid checkout"),
                           QStringLiteral("prepaid pending_save_failed"));
    }
}

} // namespace

GuestPrepaidSession::GuestPrepaidSession(GuestBoothScreenState& state, Services services)
    : state_(state), services_(std::move(services)) {}

support::TimerFactory& GuestPrepaidSession::timers() const {
    return *state_.timers();
}

bool GuestPrepaidSession::inResult() const {
    // The disposed check comes first, so the phase of a disposed state is not consulted.
    return !state_.disposed() && state_.phase() == GuestBoothPhase::result;
}

bool GuestPrepaidSession::prepaymentDue(const storage::BoothAdminSnapshot& snapshot) const {
    const GuestChargeState& charge = state_.charge();
    // A held session makes this false: its order is already paid, so the next start must not ask
    // for money again. The currentEvent test has to stand before the timing is read through it.
    return !charge.prepaidSession && charge.mode == ChargeMode::qr && snapshot.currentEvent &&
           snapshot.currentEvent->qrPayment.timing() == payments::EventPaymentTiming::beforePhoto;
}

void GuestPrepaidSession::enterPrepayment(const storage::BoothAdminSnapshot& snapshot,
                                          const design::NamedPrintLayout& layout) {
    GuestBoothScreenState& s = state_;
    // Declared before the first change and held to the end of the function, so that it spans the
    // snapshot, the layout and the phase on both ways out.
    const GuestBoothScreenState::ChangeBatch change(s);
    s.setAdminSnapshot(snapshot);
    // A paid order must be printable: a printer known to be in trouble refuses the payment.
    const std::optional<devices::PrinterStatus>& printer =
        s.printerWatch().statusNotifier().value();
    // Reads currentEvent unchecked, so the caller must have asked prepaymentDue with the same
    // snapshot first. An event that does not print skips the check, and a printer whose status is
    // not known yet does not block the payment.
    if (snapshot.currentEvent->printEnabled && printer &&
        (!printer->online() || printer->paperOut() || printer->hasError())) {
        devices::guestFlowLog(QStringLiteral("prepaid refused printer=") +
                              quotedLogValue(printer->code()));
        s.endBusy(GuestBoothPhase::start,
                  guestStatus(s.strings().guestPrinterProblem(), GuestStatusTone::error));
        return;
    }
    // The layout is fixed in the session and as the selection before the phase changes, because
    // panelParameters takes the order's layout, price and cut from the selected layout.
    s.updateSession([&](GuestSessionData& session) {
        session.namedLayout = layout;
        session.layout = layout.layout();
    });
    s.setSelectedLayoutId(layout.id());
    s.endBusy(GuestBoothPhase::prepayment, {});
}

std::optional<PrepaidQrSession> GuestPrepaidSession::newPrepaid(const GuestQrOrder& order) const {
    const std::optional<storage::BoothAdminSnapshot>& snapshot = state_.adminSnapshot();
    if (!snapshot || !snapshot->currentEvent) {
        // Without a current event there is no event id to bind the payment to and no number of
        // attempts to grant, so callers must handle an empty result.
        return std::nullopt;
    }
    // The session starts with no attempt used, and paidAt is the moment of this call.
    // restorePrepaid later measures the session's age from that value.
    return PrepaidQrSession({
        .eventId = snapshot->currentEvent->id,
        .order = order,
        .attemptsTotal = snapshot->currentEvent->qrPayment.attempts(),
        .attemptsUsed = 0,
        .paidAt = state_.sharedClock()->now(),
    });
}

payments::GuestPrepaymentPanelParameters GuestPrepaidSession::panelParameters() {
    GuestBoothScreenState& s = state_;
    const GuestChargeFacts facts = s.chargeFacts();
    const std::optional<storage::BoothEventConfig> event =
        s.adminSnapshot() ? s.adminSnapshot()->currentEvent : std::nullopt;
    const design::NamedPrintLayout layout = s.selectedNamedLayout();
    GuestQrOrder order;
    // Once something is paid, the panel describes the paid order, not the layout selected now.
    // Changing the selection or the price afterwards therefore cannot alter what the guest is
    // shown as bought.
    if (s.charge().prepaidSession) {
        order = s.charge().prepaidSession->order();
    } else {
        // The order begins with one copy; the guest's final quantity comes back through the
        // callbacks as the paid order. A layout without a price gives 0 here.
        order = GuestQrOrder{
            .layoutId = layout.id(),
            .unitPriceMinor = guestPriceFor(facts, &layout).value_or(0),
            .quantity = 1,
            .cutPaper = layout.cutPaper(),
            .printerSupportsCut =
                s.hardwareSnapshot() && s.hardwareSnapshot()->printerSupportsCut(),
        };
    }
    // The limit depends on whether the paper is cut, on the event's copy limit and on the unit
    // price. Without an event, one copy is passed as the copy limit.
    const int maximum = payments::guestQrQuantityMaximum(
        order.cutPaper, event ? event->manualPrintMaxCopies : 1, order.unitPriceMinor);
    // Each callback that touches the screen's state gets its own copy of this ticket and tests it
    // first, since the panel may call after the screen has closed.
    const support::TaskTicket alive = s.lifetime();
    payments::GuestPrepaymentPanelParameters parameters;
    parameters.order = order;
    parameters.maxQuantity = maximum;
    // The quantity choice is pointless when nothing is printed or when only one copy is allowed,
    // so it is hidden in both cases.
    parameters.showQuantity = event && event->printEnabled && maximum > 1;
    parameters.prepaid = s.charge().prepaidSession;
    parameters.busy = s.busy();
    parameters.clientFactory = services_.paymentClient;
    parameters.provider = QStringLiteral("stripe");
    // The captures of a lambda coroutine live in the closure, not in the coroutine's frame. Both
    // this and the ticket are therefore read before the first wait, and nothing captured is used
    // after it.
    parameters.authorizeRelease = [this, alive]() -> QCoro::Task<bool> {
        if (!alive) {
            co_return false;
        }
        auto checking = state_.qrPayment().staffCheck();
        co_return co_await checking;
    };
    // A checkout that exists stays on record even when the screen closed while it was made: the
    // guest may still pay it, and the next start finds it.
    parameters.onCheckoutCreated = [store = &services_.prepaidStore, clock = s.sharedClock(),
                                    prototype = newPrepaid(order)](GuestQrOrder paid,
                                                                   QString checkoutId) {
        // The prototype was taken when the parameters were built; with no event at that time there
        // is nothing to record. Only its event and attempts are reused: the order is the one the
        // guest confirmed, perhaps with more copies, and the time is that of the checkout. The
        // callback holds no pointer to this object, which is why it needs no ticket.
        if (!prototype) {
            return;
        }
        (void)savePending(*store, {checkoutId, PrepaidQrSession({
                                                   .eventId = prototype->eventId(),
                                                   .order = paid,
                                                   .attemptsTotal = prototype->attemptsTotal(),
                                                   .attemptsUsed = 0,
                                                   .paidAt = clock->now(),
                                               })}); // runs on by itself
    };
    parameters.onCancelled = [this, alive] {
        runWhileAlive(alive, [&] { return clearPendingCheckout(); });
    };
    parameters.onPaid = [this, alive](GuestQrOrder paid) {
        runWhileAlive(alive, [&] { return onPrepaid(paid); });
    };
    // The plain pointer is captured by callbacks that outlive this call, so it may be followed
    // only behind the ticket's test.
    GuestBoothScreenState* state = &s;
    parameters.onBack = [state, alive] {
        if (alive) {
            state->returnToStart();
        }
    };
    parameters.onStart = [state, alive] {
        if (alive) {
            state->beginSession(true);
        }
    };
    parameters.onDiscard = [this, alive] {
        runWhileAlive(alive, [&] { return discardPrepaid(); });
    };
    // The controller is handed over only for events that use the card terminal; a null pointer
    // tells the panel there is none.
    parameters.paymentController = terminalEvent(facts) ? &services_.paymentController : nullptr;
    return parameters;
}

payments::PrepaymentViewInputs GuestPrepaidSession::viewInputs() const {
    const GuestBoothScreenState& s = state_;
    const design::PrintLayout layout = s.selectedNamedLayout().layout();
    // The preview takes the shape of the first photo the layout requires, so the guest sees the
    // framing of the first shot. A layout that requires no photo gives no ratio, and front() must
    // not be called on its empty list.
    const std::vector<std::int64_t> required = layout.requiredPhotoNumbers();
    return payments::PrepaymentViewInputs{
        .design = s.screenDesign(),
        .previewFrame = s.previewFrame(),
        .previewAspectRatio =
            required.empty() ? std::nullopt : layout.previewAspectRatioForPhoto(required.front()),
    };
}

QCoro::Task<> GuestPrepaidSession::savePendingCheckout(GuestQrOrder order, QString checkoutId) {
    // Stores nothing when there is no current event, because newPrepaid then has no session to
    // pair with the checkout id.
    const std::optional<PrepaidQrSession> session = newPrepaid(order);
    if (session) {
        auto saving = savePending(services_.prepaidStore, {checkoutId, *session});
        co_await saving;
    }
}

QCoro::Task<> GuestPrepaidSession::onPrepaid(GuestQrOrder order) {
    GuestBoothScreenState& s = state_;
    const std::optional<PrepaidQrSession> session = newPrepaid(order);
    if (!session) {
        co_return;
    }
    // The ticket and the store reference are taken before the first wait. Between the waits and
    // the ticket's test only these locals and the session are used, so the payment is still
    // recorded if the screen closes meanwhile.
    const support::TaskTicket alive = s.lifetime();
    payments::PrepaidQrSessionStore& store = services_.prepaidStore;
    devices::guestFlowLog(QStringLiteral("prepaid paid amount_minor=%1 attempts=%2")
                              .arg(order.totalMinor())
                              .arg(session->attemptsTotal()));
    // Stays false when the save throws, and this decides below whether the pending checkout may be
    // removed.
    bool saved = false;
    try {
        auto saving = store.save(*session);
        co_await saving;
        saved = true;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest prepaid session"),
                           QStringLiteral("prepaid save_failed"));
    }
    // The pending checkout is the only record of the payment until the session is saved: it
    // stays when the save failed, so that the next start finds the checkout paid and restores
    // the session from it.
    if (saved) {
        auto clearing = clearPendingIn(store);
        co_await clearing;
    }
    // Tested only after both store steps: closing the screen must not stop the payment from being
    // recorded, but the state may be changed only while it exists.
    if (!alive) {
        co_return;
    }
    const GuestBoothScreenState::ChangeBatch change(s);
    // The session is held even when its save failed, so the guest can use what was paid on this
    // screen. The start phase then shows the paid panel in place of the start view.
    s.updateCharge([&](GuestChargeState& charge) { charge.prepaidSession = session; });
    s.endBusy(GuestBoothPhase::start, {});
}

// Catches every failure itself, so a caller that awaits it always goes on to its next step. Being
// static, it uses nothing but the store while it waits.
QCoro::Task<> GuestPrepaidSession::clearPendingIn(payments::PrepaidQrSessionStore& store) {
    try {
        auto clearing = store.clearPending();
        co_await clearing;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest prepaid checkout"),
                           QStringLiteral("prepaid pending_clear_failed"));
    }
}

QCoro::Task<> GuestPrepaidSession::clearSessionIn(payments::PrepaidQrSessionStore& store) {
    try {
        auto clearing = store.clear();
        co_await clearing;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest prepaid session"),
                           QStringLiteral("prepaid clear_failed"));
    }
}

QCoro::Task<> GuestPrepaidSession::clearPendingCheckout() {
    // This is not a coroutine of its own: it hands on the static function's task, so this object
    // is not needed once the call has returned.
    return clearPendingIn(services_.prepaidStore);
}

QCoro::Task<> GuestPrepaidSession::clearSessionFile() {
    return clearSessionIn(services_.prepaidStore);
}

// The paid session is given up only after two gates, the question and then the PIN if one is set.
// Leaving at either gate changes nothing, neither in the store nor in the held charge.
QCoro::Task<> GuestPrepaidSession::discardPrepaid() {
    GuestBoothScreenState& s = state_;
    const support::TaskTicket alive = s.lifetime();
    const l10n::AppLocalizations& strings = s.strings();
    auto* dialog = new admin::AdminQuestionDialog(
        QStringLiteral("guestPrepaidDiscard"), strings.guestPrepaidDiscard(),
        strings.guestPrepaidDiscardBody(),
        {{QStringLiteral("guestPrepaidDiscardCancel"), strings.guestDialogCancel()},
         {QStringLiteral("guestPrepaidDiscardAction"), strings.guestPrepaidDiscard()}},
        s.view());
    // The dialog deletes itself when it closes, so the pointer must not be used after the wait;
    // only the answer is kept.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto asking = shell::showDialog(dialog);
    const int answer = co_await asking;
    // The answer counts the buttons from kFirstAction in the order they were given, so
    // kFirstAction + 1 is the second one, the discard. Swapping the two entries above would turn
    // cancel into discard.
    if (!alive || answer != admin::AdminQuestionDialog::kFirstAction + 1) {
        co_return;
    }
    // Read after the question was answered, so a snapshot loaded while the dialog was open decides
    // whether a PIN is needed.
    const bool pinSet = s.adminSnapshot() && s.adminSnapshot()->settings.pinEnabled;
    if (pinSet) {
        auto checking = s.requestAdminPin();
        const bool granted = co_await checking;
        // Entering the PIN is another wait, so the ticket is tested again before the state is
        // touched.
        if (!granted || !alive) {
            co_return;
        }
    }
    devices::guestFlowLog(QStringLiteral("prepaid discarded_by_staff"));
    // The stored session goes before the held one. If only the held one were dropped, the next
    // load of the snapshot could restore the discarded session from the store. A failed removal is
    // reported inside and does not stop the discard.
    auto clearing = clearSessionFile();
    co_await clearing;
    if (!alive) {
        co_return;
    }
    s.updateCharge([](GuestChargeState& charge) { charge.prepaidSession.reset(); });
    s.returnToStart();
}

void GuestPrepaidSession::attemptUsed() {
    if (!state_.charge().prepaidSession) {
        return;
    }
    // The held session counts the attempt at once, so the attempts left are right even while the
    // save still runs. The whole value is replaced: with 3 attempts and 0 used, the new one has 1
    // used and 2 left.
    state_.updateCharge([](GuestChargeState& charge) {
        charge.prepaidSession = charge.prepaidSession->withAttemptUsed();
    });
    // A copy of the updated session, so what is saved does not depend on later changes to the
    // charge or on the screen staying open.
    const PrepaidQrSession used = *state_.charge().prepaidSession;
    payments::PrepaidQrSessionStore& store = services_.prepaidStore;
    // The lambda captures nothing on purpose: its closure ends with this function while the
    // coroutine may still be waiting. The store reference and the session are parameters, which
    // the coroutine's frame keeps.
    const auto save = [](payments::PrepaidQrSessionStore& store,
                         PrepaidQrSession session) -> QCoro::Task<> {
        try {
            auto saving = store.save(session);
            co_await saving;
        } catch (...) {
            reportGuestFailure(QStringLiteral("guest prepaid session"),
                               QStringLiteral("prepaid save_failed"));
        }
    };
    (void)save(store, used); // runs on by itself
}

QCoro::Task<> GuestPrepaidSession::retakePrepaid() {
    GuestBoothScreenState& s = state_;
    if (!s.charge().prepaidSession) {
        co_return;
    }
    // With 3 attempts and 1 used, 2 are left, and that number is shown in the question. At 0 no
    // dialog opens and the result's timers are left running.
    const int left =
        s.charge().prepaidSession->attemptsTotal() - s.charge().prepaidSession->attemptsUsed();
    if (left <= 0) {
        co_return;
    }
    const support::TaskTicket alive = s.lifetime();
    const l10n::AppLocalizations& strings = s.strings();
    // Without this the result could time out and act behind the open question. The timers are
    // started again below if the guest is still on the result.
    s.cancelResultTimers();
    auto* dialog = new admin::AdminQuestionDialog(
        QStringLiteral("guestRetakeConfirm"), strings.guestRetakeConfirmTitle(),
        strings.guestPrepaidRetakeBody(left),
        {{QStringLiteral("guestRetakeCancel"), strings.guestDialogCancel()},
         {QStringLiteral("guestRetakeAction"), strings.guestRetakeAction()}},
        s.view());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto asking = shell::showDialog(dialog);
    const int answer = co_await asking;
    if (!alive) {
        co_return;
    }
    // The retake is the second button. The attempt is not counted here but by attemptUsed, when
    // the new session reaches its result.
    if (answer == admin::AdminQuestionDialog::kFirstAction + 1) {
        s.beginSession(true);
    }
    // A refused or declined start leaves the guest on the result, which times out again.
    if (inResult()) {
        s.scheduleResultInactivity();
    }
}

QCoro::Task<> GuestPrepaidSession::confirmPrepaid(bool leaving) {
    GuestBoothScreenState& s = state_;
    const GuestChargeState& charge = s.charge();
    // Refuses a second run: the order set below marks the result as confirmed, so pressing done
    // twice cannot start two deliveries, and a print under way is not disturbed.
    if (!charge.prepaidSession || charge.qr.order || s.printing()) {
        co_return;
    }
    const support::TaskTicket alive = s.lifetime();
    // The delivery may take a while, and the idle timers must not end the result in the middle of
    // it.
    s.cancelResultTimers();
    // Taken before the order is set, so it is the photo the guest saw when confirming. A photo
    // already chosen for the order is kept.
    const std::optional<devices::CapturedPhoto> shown = s.shownResultPhoto();
    s.updateCharge([&](GuestChargeState& changed) {
        changed.qr.order = changed.prepaidSession->order();
        if (!changed.qr.orderPhoto) {
            changed.qr.orderPhoto = shown;
        }
    });
    // The order must be in the charge before this call, since the call is passed nothing and works
    // from the state.
    auto delivering = s.qrPayment().deliverQrOrder();
    co_await delivering;
    if (!alive) {
        co_return;
    }
    if (!s.charge().qr.delivered) {
        // The print was refused: the guest stays, and the print button retries the delivery.
        co_return;
    }
    const std::optional<storage::BoothEventConfig> event =
        s.adminSnapshot() ? s.adminSnapshot()->currentEvent : std::nullopt;
    // With the download or the e-mail offered, done keeps the guest on the result to use it. When
    // the countdown ends the visit, leaving is true and the screen returns to the start
    // regardless.
    const bool offersDownload = event && (event->qrEnabled || event->emailEnabled);
    if (leaving || !offersDownload) {
        s.returnToStart();
    }
}

QCoro::Task<> GuestPrepaidSession::restorePrepaid(storage::BoothAdminSnapshot snapshot) {
    GuestBoothScreenState& s = state_;
    // A session already held wins over the stored one, and a restore in any later phase would
    // change the charge under a running session.
    if (s.charge().prepaidSession || s.phase() != GuestBoothPhase::start) {
        co_return;
    }
    payments::PrepaidQrSessionStore& store = services_.prepaidStore;
    // Nothing stored: the first load goes on at once.
    if (store.holdsNothing()) {
        co_return;
    }
    const support::TaskTicket alive = s.lifetime();
    // Must come before the load: a pending checkout found paid is turned into a stored session,
    // which the load below then finds like any other.
    auto reconciling = reconcilePendingCheckout();
    co_await reconciling;
    if (!alive || s.charge().prepaidSession) {
        co_return;
    }
    std::optional<PrepaidQrSession> stored;
    try {
        auto loading = store.load();
        stored = co_await loading;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest prepaid session"),
                           QStringLiteral("prepaid load_failed"));
        co_return;
    }
    if (!stored || !alive) {
        co_return;
    }
    // The comparison is strict: a session paid 1 h 59 min ago (7140 s) is fresh, one paid exactly
    // 2 h ago (7200 s) is not.
    const bool fresh = s.sharedClock()->now() - stored->paidAt() < kFreshFor;
    const bool sameEvent = snapshot.currentEvent && snapshot.currentEvent->id == stored->eventId();
    if (!sameEvent || !fresh) {
        devices::guestFlowLog(QStringLiteral("prepaid dropped event=%1 fresh=%2")
                                  .arg(stored->eventId(), logBool(fresh)));
        // The session is removed from the store and not merely ignored, so it is not examined
        // again at the next load.
        auto clearing = clearSessionFile();
        co_await clearing;
        co_return;
    }
    // The store and the reconciliation took time in which a guest may have left the start phase or
    // paid anew, so the conditions from the top are tested once more before anything is changed.
    if (s.disposed() || s.phase() != GuestBoothPhase::start || s.charge().prepaidSession) {
        co_return;
    }
    devices::guestFlowLog(
        QStringLiteral("prepaid restored attempts_used=%1").arg(stored->attemptsUsed()));
    // A restored session always has one attempt left: the guest paid and may not have seen a
    // photo before the booth restarted.
    const int left = stored->attemptsTotal() - stored->attemptsUsed();
    // With 1 of 3 used the total stays 3. With 3 of 3 used it becomes 4, so one attempt is left.
    // The raised total is only held here; it reaches the store when attemptUsed next saves the
    // session.
    PrepaidQrSession::Fields fields{
        .eventId = stored->eventId(),
        .order = stored->order(),
        .attemptsTotal = left > 0 ? stored->attemptsTotal() : stored->attemptsUsed() + 1,
        .attemptsUsed = stored->attemptsUsed(),
        .paidAt = stored->paidAt(),
    };
    const GuestBoothScreenState::ChangeBatch change(s);
    s.updateCharge([&](GuestChargeState& charge) {
        charge.prepaidSession = PrepaidQrSession(std::move(fields));
    });
    // Selects the layout that was paid for, so the photos are taken for the stored order and not
    // for whichever layout was selected before.
    s.setSelectedLayoutId(stored->order().layoutId);
}

QCoro::Task<> GuestPrepaidSession::reconcilePendingCheckout() {
    GuestBoothScreenState& s = state_;
    payments::PrepaidQrSessionStore& store = services_.prepaidStore;
    if (!s.cloudEnabled()) {
        // Without a sign-in the checkout cannot be asked after; it waits for one.
        co_return;
    }
    // This local pointer keeps the client alive through all the waits below. It is created only
    // past the sign-in check, so the early return has nothing to close.
    const std::shared_ptr<payments::StripeGuestPaymentClient> client = services_.paymentClient();
    try {
        auto loading = store.loadPending();
        const std::optional<PendingQrCheckout> pending = co_await loading;
        if (pending) {
            // A paid checkout stays paid: the cancel answers what it is.
            auto cancelling = client->cancel(pending->checkoutId);
            const payments::StripeCheckoutState checkout = co_await cancelling;
            devices::guestFlowLog(QStringLiteral("prepaid pending_reconciled state=") +
                                  QString::fromUtf8(payments::stripeCheckoutStateName(checkout)));
            const bool paid = checkout == payments::StripeCheckoutState::paid;
            if (paid) {
                // The stored time is that of the checkout's creation, which may be hours ago. It
                // is replaced by the present time, so that a payment found only now passes the
                // freshness test in restorePrepaid.
                PrepaidQrSession::Fields fields{
                    .eventId = pending->session.eventId(),
                    .order = pending->session.order(),
                    .attemptsTotal = pending->session.attemptsTotal(),
                    .attemptsUsed = pending->session.attemptsUsed(),
                    .paidAt = s.sharedClock()->now(),
                };
                // Saved before the pending record is removed. If the save throws, the removal is
                // skipped and the next start can try again.
                auto saving = store.save(PrepaidQrSession(std::move(fields)));
                co_await saving;
            }
            // In any other state, such as processing, the payment may still arrive, so the record
            // stays for the next start.
            if (paid || checkout == payments::StripeCheckoutState::expired) {
                auto again = store.loadPending();
                const std::optional<PendingQrCheckout> still = co_await again;
                // The record is read again because another checkout may have been stored during
                // the waits. Only the one that was just settled may be removed.
                if (still && still->checkoutId == pending->checkoutId) {
                    auto clearing = store.clearPending();
                    co_await clearing;
                }
            }
        }
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest prepaid checkout"),
                           QStringLiteral("prepaid pending_reconcile_failed"));
    }
    // Reached after success, after finding nothing pending and after a caught failure alike, so
    // the client is closed on each of these paths.
    client->close();
}

} // namespace mivo::guest
