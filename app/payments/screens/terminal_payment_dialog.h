#pragma once

#include "app/payments/screens/terminal_payment_panel.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

namespace mivo::payments {

// The modal dialog around the terminal payment panel that the guest screen opens when the guest
// pays for prints on the result: the panel in a box at most 520 wide with a 32 margin, scrolling
// when the window is low, with the call-staff prompt after 120 s and the self-close 30 s after a
// failure. Only the panel's outcome closes it (accepted, with outcome()); the back action and a
// tap outside do nothing.
class TerminalPaymentDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kMargin = 32;

    TerminalPaymentDialog(PaymentController* controller, GuestQrOrder order,
                          std::function<QCoro::Task<bool>()> onStaffRelease,
                          PaymentScreenEnvironment environment, QWidget* parent = nullptr);

    TerminalPaymentPanel* panel() const { return panel_; }
    // The panel's outcome once it reported one.
    const std::optional<StripePaymentOutcome>& outcome() const { return outcome_; }

    QSize sizeHint() const override;
    void reject() override {}

  private:
    TerminalPaymentPanel* panel_ = nullptr;
    std::optional<StripePaymentOutcome> outcome_;
};

// Opens the dialog over context as the guest screen does (not dismissed by a tap outside) and
// gives the panel's outcome; `cancelled` when context went away before the panel reported.
QCoro::Task<StripePaymentOutcome>
showTerminalPaymentDialog(QWidget* context, PaymentController* controller, GuestQrOrder order,
                          std::function<QCoro::Task<bool>()> onStaffRelease,
                          PaymentScreenEnvironment environment);

} // namespace mivo::payments
