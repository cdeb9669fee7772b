#pragma once

#include "app/design/photo_filter.h"
#include "app/design/print_layout_renderer.h"
#include "app/devices/hardware_records.h"
#include "app/payments/prepaid_qr_session.h"
#include "app/payments/stripe_payment_outcome.h"
#include "app/support/task_guard.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::payments {
class PaymentController;
class PrepaidQrSessionStore;
class StripeGuestPaymentClient;
} // namespace mivo::payments
namespace mivo::storage {
class EventStore;
}

namespace mivo::guest {

class GuestBoothScreenState;
struct GuestBoothScreenEnvironment;

// The session's final print of the photos with the QR text (none draws the placeholder). Its
// arguments are its own: a caller's closure may be gone by the time the render ends.
QCoro::Task<QByteArray> composePrint(design::PrintLayout layout, design::PhotoPaths photos,
                                     std::optional<QString> qrText,
                                     std::optional<design::ColorMatrix> matrix = std::nullopt);

// A new client of the guest payment function for the screen's signed-in operator (without a
// sign-in its calls fail with 401 and send nothing). Whoever makes one closes it.
std::shared_ptr<payments::StripeGuestPaymentClient>
newGuestPaymentClient(const GuestBoothScreenEnvironment& environment);

// The QR order of a session paid after the photo: the result's pay action (the copies dialog,
// then the online checkout or, where the event charges there, the card terminal), the delivery
// of the paid order, the staff check of the payment dialogs, and the retake of an unpaid result.
// Owned by the screen's state.
//
// No working download code is shown before the payment: while it is due the print is composed
// without the download page's address (printedQrText), and when the payment arrives the shown
// print is composed once more with it by the way that made it, written over the final print, and
// that is the photo the order prints. A package uploaded before the payment keeps its print
// without the code.
class GuestQrPayment {
  public:
    static constexpr std::chrono::milliseconds kStatusPoll{2000};
    static constexpr std::chrono::milliseconds kCallStaffAfter{120000};

    // Composes the session's print again with the QR text given (none draws the placeholder).
    using PrintComposer = std::function<QCoro::Task<QByteArray>(std::optional<QString>)>;

    // What the QR order works with: the event's settings (the staff PIN), the card terminal's
    // controller, the file of the paid session, and a new client of the payment function for
    // each checkout.
    struct Services {
        storage::EventStore& events;
        payments::PaymentController& paymentController;
        payments::PrepaidQrSessionStore& prepaidStore;
        std::function<std::shared_ptr<payments::StripeGuestPaymentClient>()> paymentClient;
    };

    GuestQrPayment(GuestBoothScreenState& state, Services services);
    GuestQrPayment(const GuestQrPayment&) = delete;
    GuestQrPayment& operator=(const GuestQrPayment&) = delete;

    // The copies or payment dialog of the result is open.
    bool dialogOpen() const { return dialogOpen_; }
    // The quantity of the result's QR order: sheets, or pairs for a cut layout.
    int quantity() const { return quantity_; }
    // A session starts or the screen returns to start.
    void resetQuantity() { quantity_ = 1; }

    // The QR text a print of the running session carries: none while its QR payment is due.
    std::optional<QString> printedQrText(const std::optional<QString>& downloadUrl) const;
    // The finish's (or the AI step's) way to compose the session's print again; a later session
    // replaces it.
    void setPrintComposer(QString planSessionId, PrintComposer composer);

    // The result's pay action.
    QCoro::Task<> payWithStripe();
    // Prints the paid order (with its own copies and cut), and keeps it undelivered while the
    // printer refuses it; true when delivered.
    QCoro::Task<bool> deliverQrOrder();
    // Staff approval for the payment dialogs: at once without an admin PIN, else the PIN pad.
    QCoro::Task<bool> staffCheck();
    // The retake of a result whose QR payment is due: asks first; "Retake" returns to start.
    QCoro::Task<> confirmUnpaidRetake();

  private:
    bool inResult() const;
    void setDialogOpen(bool open);
    // The dialog has ended: false when the screen has gone, or the session or its result
    // meanwhile (nothing more is done then).
    bool closeDialog(const support::TaskTicket& alive, const std::optional<QString>& planId);
    QCoro::Task<std::optional<payments::StripePaymentOutcome>>
    takePayment(payments::GuestQrOrder order, bool atTerminal);
    // The shown print composed again with the download page's address, written over the final
    // print; none when there is nothing to compose (or it failed, which is logged).
    QCoro::Task<std::optional<devices::CapturedPhoto>> recomposePaidPrint();

    GuestBoothScreenState& state_;
    Services services_;
    bool dialogOpen_ = false;
    int quantity_ = 1;
    QString composerSessionId_;
    PrintComposer composer_;
};

} // namespace mivo::guest
