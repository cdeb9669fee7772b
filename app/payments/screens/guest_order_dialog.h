#pragma once

#include "app/payments/screens/guest_order_dialog_state.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::payments {

// The order dialog before a terminal-paid session, 560 wide, drawn from GuestOrderDialogState:
// the title, the prints and digital chips, the stepper with the maximum, the cut note, the
// included prints and the extra-print price, the total, and the cancel and pay actions. Pay
// accepts (the caller reads order()), cancel rejects.
// Controls: "order-title", "order-prints", "order-digital", "order-less", "order-copies",
// "order-more", "order-maximum", "order-cut-note", "order-included", "order-extra-price",
// "order-total", "order-cancel", "order-pay".
class GuestOrderDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kWidth = 560;

    GuestOrderDialog(PaymentConfig config, bool cutPaper, bool printsOffered, bool digitalOffered,
                     const l10n::AppLocalizations& strings, QWidget* parent = nullptr);

    const GuestOrderDialogState& state() const { return state_; }
    PaymentOrder order() const { return state_.order(); }

  private:
    void render();
    QString price(std::int64_t minor) const;

    const l10n::AppLocalizations& strings_;
    GuestOrderDialogState state_;
    QPushButton* printsChip_ = nullptr;
    QPushButton* digitalChip_ = nullptr;
    QWidget* stepper_ = nullptr;
    QPushButton* less_ = nullptr;
    QLabel* copies_ = nullptr;
    QPushButton* more_ = nullptr;
    QLabel* maximum_ = nullptr;
    QLabel* cutNote_ = nullptr;
    QLabel* included_ = nullptr;
    QLabel* extraPrice_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* pay_ = nullptr;
};

// Opens the dialog over context as the guest screen does (a tap outside does not close it) and
// gives the order when the guest pays, or none when the guest cancels or context goes away.
QCoro::Task<std::optional<PaymentOrder>>
showGuestOrderDialog(QWidget* context, PaymentConfig config, bool cutPaper, bool printsOffered,
                     bool digitalOffered, const l10n::AppLocalizations& strings);

} // namespace mivo::payments
