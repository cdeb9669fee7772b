#pragma once

#include "app/payments/screens/stripe_payment_panel_state.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

class QScrollArea;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::payments {

class StripePaymentPanel;

// What the dialog hands on to its panel: no expiry and no texts of its own.
struct StripePaymentDialogParameters {
    StripeGuestPaymentClient* client = nullptr;
    std::int64_t amountMinor = 0;
    std::function<QCoro::Task<bool>()> authorizeRelease;
    QString provider = QStringLiteral("stripe");
    std::chrono::milliseconds pollInterval{2000};
    std::chrono::milliseconds callStaffAfter{120000};
};

// The QR payment panel as the modal dialog of the payment after the photo: a box at most 520
// pixels wide with a 32-pixel margin, scrolling when the screen is low. Only the panel's outcome
// closes it (accepted, with outcome() set); the back action and a tap beside it do nothing, since
// a guest who walked away from an open checkout must not leave it behind unnoticed.
class StripePaymentDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kMargin = 32;

    StripePaymentDialog(StripePaymentDialogParameters parameters, support::TimerFactory& timers,
                        const l10n::AppLocalizations& strings, QWidget* parent = nullptr);

    StripePaymentPanel* panel() const { return panel_; }
    // The panel's outcome once it has ended.
    const std::optional<StripePaymentOutcome>& outcome() const { return outcome_; }

    void reject() override;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  private:
    std::optional<StripePaymentOutcome> outcome_;
    StripePaymentPanel* panel_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

// Shows the dialog over context and gives the panel's outcome, or none when context went away
// before the panel ended.
QCoro::Task<std::optional<StripePaymentOutcome>>
showStripePaymentDialog(QWidget* context, StripePaymentDialogParameters parameters,
                        support::TimerFactory& timers, const l10n::AppLocalizations& strings);

} // namespace mivo::payments
