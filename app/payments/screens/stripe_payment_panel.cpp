/*
 * Builds the guest's QR payment screen and keeps its widgets in step with a
 * StripePaymentPanelState. The constructor lays everything out once, ties the state's changed()
 * signal to render() and only then starts the state. From there a button press runs a coroutine of
 * the state, the state emits changed(), and render() reads its values afresh. The button row also
 * depends on the panel's width, so render() and resizeEvent() both end in the same layout choice.
 */
#include "app/payments/screens/stripe_payment_panel.h"

#include "app/l10n/app_localizations.h"
#include "app/payments/payment_price_text.h"
#include "app/payments/screens/stripe_checkout_code.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace mivo::payments {

namespace {

constexpr int kPanelGap = 16;
constexpr int kButtonGap = 12;

} // namespace

// strings and timers are kept by reference and used after construction, so both must outlive the
// panel.
StripePaymentPanel::StripePaymentPanel(StripePaymentPanelParameters parameters,
                                       support::TimerFactory& timers,
                                       const l10n::AppLocalizations& strings, QWidget* parent)
    : QWidget(parent), state_(std::move(parameters), timers), strings_(strings) {
    setObjectName(QStringLiteral("stripePaymentPanel"));
    // parameters has been moved into state_ by now, so the rest of the constructor reads the
    // state's copy.
    const StripePaymentPanelParameters& fixed = state_.parameters();

    QLabel* title = shell::makeLabel(QString(), "stripe-title", this,
                                     {.style = shell::TextStyle::headlineSmall,
                                      .alignment = Qt::AlignHCenter | Qt::AlignTop,
                                      .wrap = true});
    // The amount is const for the panel's life, so the title is set once here and render() leaves
    // it alone.
    title->setText(
        strings_.stripePayTitle(paymentPriceText(strings_.localeName(), fixed.amountMinor)));

    code_ = new StripeCheckoutCode(this);
    code_->setObjectName(QStringLiteral("stripe-code"));
    // The failure text sits inside the code square, inset by the quiet border, so it takes the
    // code's place instead of a row of its own in the column.
    auto* over = new QVBoxLayout(code_);
    over->setContentsMargins(StripeCheckoutCode::kQuietBorder, StripeCheckoutCode::kQuietBorder,
                             StripeCheckoutCode::kQuietBorder, StripeCheckoutCode::kQuietBorder);
    failed_ = shell::makeLabel(QString(), "stripe-failed", code_,
                               {.style = shell::TextStyle::titleLarge,
                                .alignment = Qt::AlignHCenter | Qt::AlignTop,
                                .wrap = true});
    failed_->setAlignment(Qt::AlignCenter);
    failed_->setText(strings_.stripePayFailed());
    over->addWidget(failed_);

    help_ = shell::makeLabel(QString(), "stripe-help", this,
                             {.style = shell::TextStyle::bodyLarge,
                              .alignment = Qt::AlignHCenter | Qt::AlignTop,
                              .wrap = true});
    callStaff_ = shell::makeLabel(QString(), "stripe-call-staff", this,
                                  {.style = shell::TextStyle::bodyLarge,
                                   .alignment = Qt::AlignHCenter | Qt::AlignTop,
                                   .wrap = true});
    QFont bold = callStaff_->font();
    bold.setWeight(QFont::Bold);
    callStaff_->setFont(bold);
    callStaff_->setText(strings_.stripePayCallStaff());

    retry_ = shell::makeButton(strings_.stripePayRetry(), "stripe-retry", shell::ButtonKind::filled,
                               this, {.autoDefault = false});
    // value_or falls back only when no label was given; an empty string from the owner still
    // counts as a label.
    cancel_ =
        shell::makeButton(fixed.cancelLabel.value_or(strings_.stripePayCancel()), "stripe-cancel",
                          shell::ButtonKind::outlined, this, {.autoDefault = false});
    release_ = shell::makeButton(fixed.releaseLabel.value_or(strings_.stripePayStaffRelease()),
                                 "stripe-release", shell::ButtonKind::outlined, this,
                                 {.autoDefault = false});
    // The tasks run on by themselves; the state guards everything they do after a wait.
    connect(retry_, &QPushButton::clicked, this, [this] { QCoro::Task<> run = state_.create(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { QCoro::Task<> run = state_.cancel(); });
    connect(release_, &QPushButton::clicked, this,
            [this] { QCoro::Task<> run = state_.release(); });

    auto* row = new QWidget(this);
    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight, row);
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->setSpacing(kButtonGap);
    buttons_->addWidget(retry_);
    buttons_->addWidget(cancel_);
    buttons_->addWidget(release_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kPanelGap);
    column->addWidget(title);
    column->addWidget(code_, 0, Qt::AlignHCenter);
    column->addWidget(help_);
    column->addWidget(callStaff_);
    column->addWidget(row, 0, Qt::AlignHCenter);

    // start() comes last because it runs create() at once, which emits changed() before its first
    // wait: by then render() must be connected and each widget and layout it touches must exist.
    connect(&state_, &StripePaymentPanelState::changed, this, &StripePaymentPanel::render);
    render();
    state_.start();
}

// state_ is a member, so it goes before QWidget deletes the child widgets, and no late changed()
// can reach render() with its labels gone.
StripePaymentPanel::~StripePaymentPanel() = default;

void StripePaymentPanel::render() {
    const StripePaymentPanelState& state = state_;
    const StripePaymentPanelParameters& fixed = state.parameters();
    code_->setAddress(state.checkout() ? state.checkout()->url : QString());
    code_->setWaiting(!state.createFailed());
    // A checkout outranks a failure: the text shows only when the last create failed and there is
    // no code to display. During a retry createFailed() is false again, so the text gives way to
    // the waiting state.
    failed_->setVisible(!state.checkout() && state.createFailed());
    help_->setText(state.cancelFailed() ? strings_.stripePayCancelFailed()
                                        : fixed.helpText.value_or(strings_.stripePayHelp()));
    callStaff_->setVisible(state.callStaff());
    retry_->setVisible(state.retryShown());
    retry_->setEnabled(state.retryEnabled());
    cancel_->setEnabled(state.actionsEnabled());
    release_->setVisible(state.releaseShown());
    release_->setEnabled(state.actionsEnabled());
    // Showing or hiding a button changes the width the row needs without resizing the panel, so no
    // resize event would bring this about.
    arrangeButtons(width());
}

void StripePaymentPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeButtons(event->size().width());
}

void StripePaymentPanel::arrangeButtons(int width) {
    int needed = 0;
    int shown = 0;
    for (QPushButton* each : {retry_, cancel_, release_}) {
        // isHidden() and not isVisible(), which is false for each button while the panel itself is
        // off screen.
        if (!each->isHidden()) {
            needed += each->sizeHint().width();
            ++shown;
        }
    }
    needed += std::max(0, shown - 1) * kButtonGap;
    // An exact fit stays side by side. With hints of 140 each, three buttons need 420 + 2 * 12 =
    // 444 and fit a width of 456; at 150 each they need 474 and are stacked.
    const auto direction = needed <= width ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (buttons_->direction() != direction) {
        buttons_->setDirection(direction);
    }
}

} // namespace mivo::payments
