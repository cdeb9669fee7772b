#pragma once

#include "app/payments/screens/guest_prepayment_panel_state.h"
#include "app/payments/screens/terminal_payment_panel.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mivo::admin {
class PrintCopiesStepperButton;
}

namespace mivo::payments {

// The prepayment panel as the guest sees it: a raised card with rounded corners that scrolls
// when its content is taller than its box, showing one of three steps drawn from
// GuestPrepaymentPanelState. Order: the quantity title, the cut note and the stepper (when the
// quantity is offered), the total, pay and back. Payment: the QR panel, or the card-terminal
// panel when a controller is given. Paid: a check mark, "Paid", the attempts left, start and,
// once staff may be called, discard. The embedded payment panel lives as long as its payment.
// Controls: "prepaid-quantity-title", "prepaid-cut-note", "prepaid-minus", "prepaid-count",
// "prepaid-plus", "prepaid-total", "prepaid-pay", "prepaid-back", "prepaid-check",
// "prepaid-paid", "prepaid-attempts", "prepaid-start", "prepaid-discard"; the embedded panels
// keep their own names.
class GuestPrepaymentPanel : public QFrame {
    Q_OBJECT

  public:
    GuestPrepaymentPanel(GuestPrepaymentPanelParameters parameters,
                         PaymentScreenEnvironment environment, QWidget* parent = nullptr);
    ~GuestPrepaymentPanel() override;

    // The guest screen's new parameters, at every rebuild.
    void update(GuestPrepaymentPanelParameters parameters) { state_.update(std::move(parameters)); }

    GuestPrepaymentPanelState& state() { return state_; }
    // The embedded payment panel of the running payment, or none.
    QWidget* paymentPanel() const { return payment_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* buildOrderStep();
    QWidget* buildPaidStep();
    QWidget* buildPaymentStep();
    void render();

    const l10n::AppLocalizations& strings_;
    support::TimerFactory& timers_;
    GuestPrepaymentPanelState state_;
    QVBoxLayout* steps_ = nullptr;
    QWidget* order_ = nullptr;
    QWidget* paid_ = nullptr;
    QPointer<QWidget> payment_;
    QLabel* quantityTitle_ = nullptr;
    QLabel* cutNote_ = nullptr;
    QWidget* stepper_ = nullptr;
    admin::PrintCopiesStepperButton* minus_ = nullptr;
    admin::PrintCopiesStepperButton* plus_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* pay_ = nullptr;
    QLabel* attempts_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* discard_ = nullptr;
};

} // namespace mivo::payments
