#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::payments {

class PaymentController;

// The guest screen's payment phase, full screen on black: a white contactless symbol, the price
// (of the payment the controller has open, else the configured one) in large bold white type,
// the controller's state in the guest's words, and an outlined cancel button that takes taps
// only while the terminal waits for the card and then calls onCancel. It has no state of its
// own: it reads the controller whenever it changes.
// Controls: "payment-view-price", "payment-view-status", "payment-view-cancel".
class GuestPaymentView : public QWidget {
    Q_OBJECT

  public:
    GuestPaymentView(PaymentController* controller, std::function<void()> onCancel,
                     const l10n::AppLocalizations& strings, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void render();

    QPointer<PaymentController> controller_;
    std::function<void()> onCancel_;
    const l10n::AppLocalizations& strings_;
    QLabel* price_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace mivo::payments
