#include "app/payments/screens/stripe_payment_dialog.h"

#include "app/payments/screens/stripe_payment_panel.h"
#include "app/shell/navigator.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace mivo::payments {

namespace {

StripePaymentPanelParameters panelParameters(StripePaymentDialogParameters from,
                                             std::function<void(StripePaymentOutcome)> onResult) {
    StripePaymentPanelParameters to;
    to.client = from.client;
    to.amountMinor = from.amountMinor;
    to.authorizeRelease = std::move(from.authorizeRelease);
    to.onResult = std::move(onResult);
    to.provider = std::move(from.provider);
    to.pollInterval = from.pollInterval;
    to.callStaffAfter = from.callStaffAfter;
    return to;
}

} // namespace

StripePaymentDialog::StripePaymentDialog(StripePaymentDialogParameters parameters,
                                         support::TimerFactory& timers,
                                         const l10n::AppLocalizations& strings, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("stripePaymentDialog"));
    setModal(true);
    setMaximumWidth(kMaxWidth);

    // The outcome closes the dialog only after the panel's step has returned, since closing may
    // delete the dialog with its panel.
    auto onResult = [this](StripePaymentOutcome outcome) {
        outcome_ = outcome;
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
    };
    panel_ = new StripePaymentPanel(panelParameters(std::move(parameters), std::move(onResult)),
                                    timers, strings);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* margin = new QVBoxLayout(content);
    margin->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    margin->addWidget(panel_);
    scroll_->setWidget(content);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);

    // The scroll area keeps a grown or shrunk panel to itself; the box follows the panel (the
    // call-staff line and the release button come in), after the panel's own layout has run.
    connect(&panel_->state(), &StripePaymentPanelState::changed, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { updateGeometry(); }, Qt::QueuedConnection);
    });
}

void StripePaymentDialog::reject() {}

QSize StripePaymentDialog::sizeHint() const {
    return QSize(kMaxWidth, heightForWidth(kMaxWidth));
}

int StripePaymentDialog::heightForWidth(int width) const {
    const int inner = width - 2 * kMargin;
    const int panel =
        panel_->hasHeightForWidth() ? panel_->heightForWidth(inner) : panel_->sizeHint().height();
    return panel + 2 * kMargin;
}

QCoro::Task<std::optional<StripePaymentOutcome>>
showStripePaymentDialog(QWidget* context, StripePaymentDialogParameters parameters,
                        support::TimerFactory& timers, const l10n::AppLocalizations& strings) {
    auto* dialog = new StripePaymentDialog(std::move(parameters), timers, strings, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Taken as the dialog finishes, since it deletes itself once it has closed.
    auto outcome = std::make_shared<std::optional<StripePaymentOutcome>>();
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [dialog, outcome] { *outcome = dialog->outcome(); });
    // Inside a navigator a tap on the scrim is not even offered to the dialog.
    QCoro::Task<int> shown = shell::showDialog(dialog, {.dismissOnOutsideTap = false});
    co_await shown;
    co_return *outcome;
}

} // namespace mivo::payments
