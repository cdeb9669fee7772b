/*
 * Builds the widgets for a card-terminal payment and keeps them in step with the state object that
 * runs it. Control goes one way: the buttons call the state, the state emits changed(), and
 * render() reads everything again from the state. The widgets hold no payment data of their own.
 * The first show sets the state going, first its timer and then, one drawn frame later, the
 * payment.
 */
#include "app/payments/screens/terminal_payment_panel.h"

#include "app/l10n/app_localizations.h"
#include "app/payments/payment_price_text.h"
#include "app/payments/screens/contactless_symbol.h"
#include "app/shell/next_frame.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::payments {

namespace {

constexpr int kSymbolSize = 96;
constexpr int kGap = 16;

} // namespace

// The config is moved into state_, so the price and the owner's labels are read back from there.
// The string table is kept by reference and must outlive the panel.
TerminalPaymentPanel::TerminalPaymentPanel(TerminalPaymentPanelConfig config,
                                           PaymentScreenEnvironment environment, QWidget* parent)
    : QWidget(parent), strings_(environment.strings),
      state_(std::move(config), environment.timers) {
    setObjectName(QStringLiteral("terminal-panel"));
    const shell::ThemeColors& colours = shell::themeColors();

    auto* title = shell::makeLabel(
        strings_.stripePayTitle(paymentPriceText(strings_.localeName(), state_.priceMinor())),
        "terminal-title", this,
        {.style = shell::TextStyle::headlineSmall, .alignment = Qt::AlignCenter, .wrap = true});

    auto* symbol = new ContactlessSymbol(kSymbolSize, colours.primary, this);
    symbol->setObjectName(QStringLiteral("terminal-symbol"));

    message_ = shell::makeLabel(
        QString(), "terminal-message", this,
        {.style = shell::TextStyle::titleLarge, .alignment = Qt::AlignCenter, .wrap = true});

    staffLine_ = shell::makeLabel(
        strings_.stripePayCallStaff(), "terminal-staff-line", this,
        {.font = shell::themeFont(18, QFont::Bold), .alignment = Qt::AlignCenter, .wrap = true});

    retry_ = shell::makeButton(strings_.stripePayRetry(), "terminal-retry",
                               shell::ButtonKind::filled, this, {.autoDefault = false});
    cancel_ = shell::makeButton(state_.cancelLabel().value_or(strings_.stripePayCancel()),
                                "terminal-cancel", shell::ButtonKind::outlined, this,
                                {.autoDefault = false});
    staff_ =
        shell::makeButton(state_.staffReleaseLabel().value_or(strings_.stripePayStaffRelease()),
                          "terminal-staff", shell::ButtonKind::text, this, {.autoDefault = false});
    connect(retry_, &QPushButton::clicked, &state_, &TerminalPaymentPanelState::pay);
    connect(cancel_, &QPushButton::clicked, &state_, &TerminalPaymentPanelState::cancel);
    connect(staff_, &QPushButton::clicked, &state_, &TerminalPaymentPanelState::releaseByStaff);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    layout->addWidget(title);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(message_);
    layout->addWidget(staffLine_);
    layout->addSpacing(kGap / 2);
    layout->addWidget(retry_);
    layout->addWidget(cancel_);
    layout->addWidget(staff_);

    connect(&state_, &TerminalPaymentPanelState::changed, this, &TerminalPaymentPanel::render);
    // The state has not emitted anything yet, so this first call fills in the message and hides
    // what is not due.
    render();
}

// Qt sends a show event each time the widget is shown again. Without the guard, a panel hidden and
// shown after a failed payment would start paying again, as pay() refuses only while a request
// runs or once the panel has finished.
void TerminalPaymentPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) {
        return;
    }
    shownOnce_ = true;
    state_.start();
    payAfterFirstFrame();
}

QCoro::Task<> TerminalPaymentPanel::payAfterFirstFrame() {
    // Taken before the wait, because the panel can be deleted during it. The ticket is tested
    // before state_ is touched, as state_ goes with the panel.
    const support::TaskTicket ticket = support::TaskTicket::whileAlive(this);
    QCoro::Task<bool> frame = shell::afterNextFrame(this);
    const bool drawn = co_await frame;
    if (ticket && drawn) {
        state_.pay();
    }
}

// Sets every changing widget on each call, so it doesn't matter which change caused it or what was
// shown before.
void TerminalPaymentPanel::render() {
    switch (state_.message()) {
    case TerminalPaymentMessage::waiting:
        message_->setText(strings_.paymentWaiting());
        break;
    case TerminalPaymentMessage::declined:
        message_->setText(strings_.paymentDeclined());
        break;
    case TerminalPaymentMessage::cancelled:
        message_->setText(strings_.paymentCancelled());
        break;
    case TerminalPaymentMessage::unavailable:
        message_->setText(strings_.paymentUnavailable());
        break;
    }
    // The staff line and the staff button appear together; whether the button can be clicked is
    // decided separately.
    staffLine_->setVisible(state_.staffHelpShown());
    retry_->setVisible(state_.retryShown());
    cancel_->setEnabled(state_.cancelEnabled());
    staff_->setVisible(state_.staffHelpShown());
    staff_->setEnabled(state_.staffButtonEnabled());
}

} // namespace mivo::payments
