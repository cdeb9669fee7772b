/*
 * Compares the booth's present payment state with the last one delivered and the one in flight,
 * and starts a report when it matches neither. A successful report becomes the new last state. A
 * failed one arms a timer that leads back to the same comparison.
 */
#include "app/guest/guest_outage_report.h"

#include "app/devices/booth_log.h"
#include "app/devices/handled_error_reporter.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_qr_payment.h"
#include "app/payments/checkout_credentials.h"
#include "app/payments/event_charge.h"
#include "app/payments/stripe_guest_payment_client.h"
#include "app/storage/settings_store.h"
#include "app/support/timer_factory.h"

namespace mivo::guest {

GuestOutageReport::GuestOutageReport(GuestBoothScreenState& state, Services services)
    : state_(state), services_(std::move(services)) {}

GuestOutageReport::~GuestOutageReport() = default;

void GuestOutageReport::evaluate() {
    const GuestBoothScreenState& s = state_;
    if (s.disposed() || !s.cloudEnabled() || !s.adminSnapshot() ||
        !s.adminSnapshot()->currentEvent || s.sessionCodesActive()) {
        return;
    }
    const payments::BoothQrPayment& booth = s.adminSnapshot()->settings.boothQrPayment;
    // Down is the decision itself, before an outage that gives photos away turns it into free.
    const bool down = payments::eventChargeFor(s.adminSnapshot()->currentEvent->qrPayment, booth,
                                               payments::checkoutCredentialsRejected()) ==
                      payments::EventCharge::unavailable;
    if (lastReported_ == down || sending_ == down) {
        return;
    }
    // Also reached after a first down report has failed: if the booth is up again by then, nothing
    // is sent.
    if (!lastReported_ && !down) {
        lastReported_ = false;
        return;
    }
    retry_.reset();
    (void)send(down, booth.outageBehavior()); // runs on by itself
}

void GuestOutageReport::dispose() {
    // A report already under way is not cancelled here.
    retry_.reset();
}

QCoro::Task<> GuestOutageReport::send(bool down, payments::PaymentOutageBehavior behavior) {
    GuestBoothScreenState& s = state_;
    storage::SettingsStore& repository = services_.settingsStore;
    const QString boothId = repository.getAppSetting(QStringLiteral("booth_id"));
    // No state is recorded and no retry armed, so a later evaluation gets here again.
    if (boothId.isEmpty()) {
        co_return;
    }
    QString boothName = repository.getAppSetting(QStringLiteral("booth_name"));
    if (boothName.isEmpty()) {
        boothName = boothId;
    }
    const support::TaskTicket alive = s.lifetime();
    const std::shared_ptr<payments::StripeGuestPaymentClient> client = services_.paymentClient();
    // Set before the wait, so that an evaluate() during it sees the report.
    sending_ = down;
    bool reported = false;
    try {
        auto reporting =
            client->reportOutage(behavior, boothId, boothName, down, QStringLiteral("credentials"));
        co_await reporting;
        reported = true;
    } catch (...) {
        devices::guestFlowLog(QStringLiteral("payment_outage report_failed error=") +
                              quotedLogValue(devices::HandledError::current().text));
    }
    client->close();
    if (reported) {
        devices::guestFlowLog(QStringLiteral("payment_outage reported down=") + logBool(down));
    }
    // This object may be gone after the wait, so no member is touched between the co_await and
    // this check.
    if (!alive) {
        co_return;
    }
    sending_.reset();
    if (reported) {
        lastReported_ = down;
        co_return;
    }
    // Evaluates afresh instead of resending: if lastReported_ is true, an up report failed and the
    // booth is down again by then, nothing is sent. This needs sending_ cleared first.
    retry_ = services_.timers->startOnce(kRetryAfter, [this] { evaluate(); });
}

} // namespace mivo::guest
