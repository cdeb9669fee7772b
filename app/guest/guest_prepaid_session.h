#pragma once

#include "app/design/named_print_layout.h"
#include "app/payments/prepaid_qr_session.h"
#include "app/payments/prepaid_qr_session_store.h"
#include "app/payments/screens/guest_prepayment_panel_state.h"
#include "app/payments/screens/prepayment_view.h"
#include "app/storage/booth_admin_snapshot.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::payments {
class PaymentController;
class StripeGuestPaymentClient;
} // namespace mivo::payments
namespace mivo::support {
class TimerFactory;
}

namespace mivo::guest {

class GuestBoothScreenState;

// The QR order paid before the photo: the prepayment phase and its panel, the prepaid session it
// leaves (several free sessions, one order printed when the guest finishes), and that session's
// life across restarts of the booth. The paid session and a checkout still waiting for payment
// are kept in the prepaid store, so that a guest who paid is not lost when the booth restarts
// and a payment that arrived while it was down is still found at the next start. Owned by the
// screen's state; its steps go on after a wait only while the screen is shown.
class GuestPrepaidSession {
  public:
    // A restored session must have been paid less than this long ago.
    static constexpr std::chrono::seconds kFreshFor{7200};

    // What the prepaid session works with: the card terminal's controller, the file of the paid
    // session and its pending checkout, and a new client of the payment function for each
    // checkout.
    struct Services {
        payments::PaymentController& paymentController;
        payments::PrepaidQrSessionStore& prepaidStore;
        std::function<std::shared_ptr<payments::StripeGuestPaymentClient>()> paymentClient;
    };

    GuestPrepaidSession(GuestBoothScreenState& state, Services services);
    GuestPrepaidSession(const GuestPrepaidSession&) = delete;
    GuestPrepaidSession& operator=(const GuestPrepaidSession&) = delete;

    // The session start of an event paid before the photo, with no prepaid session held.
    bool prepaymentDue(const storage::BoothAdminSnapshot& snapshot) const;
    // The printer check, then the prepayment phase (or the start phase with the printer
    // problem). The start ends here either way.
    void enterPrepayment(const storage::BoothAdminSnapshot& snapshot,
                         const design::NamedPrintLayout& layout);

    // A prepaid session of the current event for the order, paid now; none without an event.
    std::optional<payments::PrepaidQrSession> newPrepaid(const payments::GuestQrOrder& order) const;

    // What the prepayment screen is built from, anew at every rebuild.
    payments::GuestPrepaymentPanelParameters panelParameters();
    payments::PrepaymentViewInputs viewInputs() const;
    support::TimerFactory& timers() const;

    // The panel's callbacks: a checkout was created, the order was paid (or released by staff),
    // the payment was cancelled, staff discards the paid session.
    QCoro::Task<> savePendingCheckout(payments::GuestQrOrder order, QString checkoutId);
    QCoro::Task<> onPrepaid(payments::GuestQrOrder order);
    QCoro::Task<> clearPendingCheckout();
    QCoro::Task<> discardPrepaid();

    // A session of the held prepaid session reached its result: one attempt is used and saved
    // (nothing waits for the save).
    void attemptUsed();
    // The retake of a prepaid result: asks, with the attempts left, then starts another session.
    QCoro::Task<> retakePrepaid();
    // The result's done (or, leaving, the end of the still-here countdown): the prepaid order
    // becomes this result's and is printed; then back to the start unless the guest stays for
    // the download or the e-mail.
    QCoro::Task<> confirmPrepaid(bool leaving = false);

    // After every load of the admin snapshot, at the start phase with no session held: a
    // checkout left pending is reconciled, then a stored session is restored or dropped.
    QCoro::Task<> restorePrepaid(storage::BoothAdminSnapshot snapshot);

    // The store's pending checkout, or its prepaid session, removed; a failure is reported and
    // goes no further. They take the store alone, so that they may run on after the screen.
    static QCoro::Task<> clearPendingIn(payments::PrepaidQrSessionStore& store);
    static QCoro::Task<> clearSessionIn(payments::PrepaidQrSessionStore& store);

  private:
    QCoro::Task<> reconcilePendingCheckout();
    QCoro::Task<> clearSessionFile();
    bool inResult() const;

    GuestBoothScreenState& state_;
    Services services_;
};

} // namespace mivo::guest
