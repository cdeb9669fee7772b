#include "app/payments/screens/terminal_payment_dialog.h"

#include "app/shell/navigator.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace mivo::payments {

TerminalPaymentDialog::TerminalPaymentDialog(PaymentController* controller, GuestQrOrder order,
                                             std::function<QCoro::Task<bool>()> onStaffRelease,
                                             PaymentScreenEnvironment environment, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("terminalPaymentDialog"));
    setMaximumWidth(kMaxWidth);

    TerminalPaymentPanelConfig config;
    config.controller = controller;
    config.order = std::move(order);
    config.onStaffRelease = std::move(onStaffRelease);
    config.onFinished = [this](StripePaymentOutcome outcome) {
        outcome_ = outcome;
        accept();
    };
    panel_ = new TerminalPaymentPanel(std::move(config), environment);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("terminalPaymentScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(panel_);
    // The box's surface shows through: setWidget fills the panel's background, so this follows.
    scroll->viewport()->setAutoFillBackground(false);
    panel_->setAutoFillBackground(false);
    // A failure adds the retry button and two minutes add the staff line: the box grows with
    // them, as far as the window lets it.
    connect(&panel_->state(), &TerminalPaymentPanelState::changed, this,
            [this] { updateGeometry(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(scroll);
}

QSize TerminalPaymentDialog::sizeHint() const {
    // The whole panel without scrolling, as wide as the box may be; the navigator bounds it by
    // the window, and the scroll area takes what does not fit.
    const int inner = kMaxWidth - 2 * kMargin;
    const int height =
        panel_->hasHeightForWidth() ? panel_->heightForWidth(inner) : panel_->sizeHint().height();
    return {kMaxWidth, height + 2 * kMargin};
}

QCoro::Task<StripePaymentOutcome>
showTerminalPaymentDialog(QWidget* context, PaymentController* controller, GuestQrOrder order,
                          std::function<QCoro::Task<bool>()> onStaffRelease,
                          PaymentScreenEnvironment environment) {
    auto* dialog = new TerminalPaymentDialog(controller, std::move(order),
                                             std::move(onStaffRelease), environment, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The outcome is taken when the panel reports it, since the dialog deletes itself on close.
    auto outcome = std::make_shared<StripePaymentOutcome>(StripePaymentOutcome::cancelled);
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, outcome] {
        if (dialog->outcome()) {
            *outcome = *dialog->outcome();
        }
    });
    QCoro::Task<int> shown = shell::showDialog(dialog, {.dismissOnOutsideTap = false});
    co_await shown;
    co_return *outcome;
}

} // namespace mivo::payments
