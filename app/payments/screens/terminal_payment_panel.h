#pragma once

#include "app/payments/screens/terminal_payment_panel_state.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::payments {

// What the payment screens use beside the controller: the message table of the guest's
// language (money is written in its locale) and the timers.
struct PaymentScreenEnvironment {
    const l10n::AppLocalizations& strings;
    support::TimerFactory& timers;
};

// The content that takes one card-terminal payment, drawn from TerminalPaymentPanelState: the
// title with the price, the contactless symbol, the message, the staff line, and the retry,
// cancel and staff buttons. Once shown it starts the call-staff timer, and it starts paying
// after its first frame has been drawn. Removing the panel removes its state, which cancels a
// running request.
// Controls: "terminal-title", "terminal-message", "terminal-staff-line", "terminal-retry",
// "terminal-cancel", "terminal-staff".
class TerminalPaymentPanel : public QWidget {
    Q_OBJECT

  public:
    TerminalPaymentPanel(TerminalPaymentPanelConfig config, PaymentScreenEnvironment environment,
                         QWidget* parent = nullptr);

    TerminalPaymentPanelState& state() { return state_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QCoro::Task<> payAfterFirstFrame();
    void render();

    const l10n::AppLocalizations& strings_;
    TerminalPaymentPanelState state_;
    bool shownOnce_ = false;
    QLabel* message_ = nullptr;
    QLabel* staffLine_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* staff_ = nullptr;
};

} // namespace mivo::payments
