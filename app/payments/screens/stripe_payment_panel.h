#pragma once

#include "app/payments/screens/stripe_payment_panel_state.h"

#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::payments {

class StripeCheckoutCode;

// The QR payment panel as the guest sees it, top to bottom: the title with the price, a 320 by
// 320 square with the checkout's QR code (or the failure text, or a waiting indicator), the help
// line or the cancel-failed line, the bold call-staff line once staff may be called, and the
// buttons retry, cancel and release. It makes its state and starts it; removing the panel is
// deleting it. Every decision is the state's; the view redraws on changed().
// Object names: "stripe-title", "stripe-code", "stripe-failed", "stripe-help",
// "stripe-call-staff", "stripe-retry", "stripe-cancel", "stripe-release".
class StripePaymentPanel : public QWidget {
    Q_OBJECT

  public:
    // strings: the guest screen's table; its locale also formats the price.
    StripePaymentPanel(StripePaymentPanelParameters parameters, support::TimerFactory& timers,
                       const l10n::AppLocalizations& strings, QWidget* parent = nullptr);
    ~StripePaymentPanel() override;

    StripePaymentPanelState& state() { return state_; }
    const StripePaymentPanelState& state() const { return state_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void render();
    // The buttons side by side while they fit the width, else one above the other.
    void arrangeButtons(int width);

    StripePaymentPanelState state_;
    const l10n::AppLocalizations& strings_;
    StripeCheckoutCode* code_ = nullptr;
    QLabel* failed_ = nullptr;
    QLabel* help_ = nullptr;
    QLabel* callStaff_ = nullptr;
    QBoxLayout* buttons_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* release_ = nullptr;
};

} // namespace mivo::payments
