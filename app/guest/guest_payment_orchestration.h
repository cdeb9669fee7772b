#pragma once

#include "app/design/named_print_layout.h"
#include "app/guest/guest_booth_phase.h"
#include "app/storage/booth_admin_snapshot.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace mivo::payments {
class PaymentController;
}
namespace mivo::storage {
class SessionCodeStore;
}

namespace mivo::guest {

class GuestBoothScreenState;

// The guest screen's side of taking money for a session: the session code and the charge when a
// session starts (the order dialog and the terminal payment of a classic terminal order), the
// delivery of what the guest paid for, which confirms the vend once the printer accepted the
// paid prints (or the download is ready) and reverses it when that fails, the reversal on every
// way out of a paid session, and the reaction to the payment controller's changes. Owned by the
// screen's state; its steps go on after a wait only while the screen is shown, the session was
// not aborted and (for a delivery) the delivery id still names the same result.
class GuestPaymentOrchestration {
  public:
    // What the charge works with: the payment controller (the card terminal), the session codes,
    // and the upload function, without which no download is sold.
    struct Services {
        payments::PaymentController& paymentController;
        const storage::SessionCodeStore& sessionCodes;
        QString uploadEndpoint;
    };

    GuestPaymentOrchestration(GuestBoothScreenState& state, Services services);
    GuestPaymentOrchestration(const GuestPaymentOrchestration&) = delete;
    GuestPaymentOrchestration& operator=(const GuestPaymentOrchestration&) = delete;

    // The session start, once the layout is resolved. passSessionCode: where codes are in force
    // the guest types one (a code accepted for the event and not yet used by a capture plan is
    // not asked for again); false ends the start at the start phase, the status unchanged.
    QCoro::Task<bool> passSessionCode(std::optional<storage::BoothEventConfig> event);
    // The capture plan is made: an accepted code is used up by it.
    void capturePlanMade();
    // Fixes how the session is charged and, for a classic terminal order, takes the order and
    // the payment; true when the session goes on to its capture plan. A false start has ended at
    // the start phase with its status (or silently when the screen went or the session was
    // aborted).
    QCoro::Task<bool> chargeAtStart(storage::BoothAdminSnapshot snapshot,
                                    design::NamedPrintLayout layout);

    // The delivery of a classic terminal order. resultRecorded: the terminal session's result
    // has this photo id, the vend's delivery id. fulfillPaidOrder prints the order's copies (or
    // takes a ready download) and then confirms the vend or reverses it; it runs once per vend,
    // whichever of its starts comes first: the automatic-print hook after the result is shown,
    // a failed package or queueing (packageFailed) and the end of the upload step (uploadEnded).
    void resultRecorded(const QString& photoId);
    QCoro::Task<> fulfillPaidOrder(QString deliveryId, bool digitalReady = false);
    // Confirms the vend: completeDelivery with the delivery id.
    QCoro::Task<> finishPaidDelivery(QString deliveryId);
    void packageFailed(const QString& photoId);
    void uploadEnded(const QString& photoId, bool uploaded);

    // Reverses an approved vend that still awaits delivery, or cancels the request of the
    // payment phase; callers need not wait.
    QCoro::Task<> abandonPayment();
    // The controller changed: a session whose approval disappeared is aborted; otherwise the
    // screen rebuilds.
    void paymentChanged();
    // The payment phase's cancel button.
    void cancelPayment();

  private:
    QCoro::Task<bool> terminalOrder(storage::BoothAdminSnapshot snapshot,
                                    design::NamedPrintLayout layout);
    // The attempt ends in the start phase with the status; busy is cleared.
    void endAtStart(GuestStatusValue status);

    GuestBoothScreenState& state_;
    Services services_;
    // The event whose session code the guest typed, until a capture plan was made with it.
    std::optional<QString> acceptedCodeEvent_;
};

} // namespace mivo::guest
