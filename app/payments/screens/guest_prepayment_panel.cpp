/*
 * Draws the prepayment card and keeps its order, payment and paid steps in line with the state
 * object. Buttons call the state directly, the state answers with changed(), and render() then
 * sets visibility, texts and enabled looks from it. The order and paid steps are built once and
 * hidden in turn, while the payment step is built for each payment and dropped afterwards. The
 * outcome of an embedded payment panel goes to the state as well, so render() is the one place
 * that switches steps.
 */
#include "app/payments/screens/guest_prepayment_panel.h"

#include "app/admin/gallery_icons.h"
#include "app/admin/print_copies_stepper_button.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/payment_price_text.h"
#include "app/payments/screens/stripe_payment_panel.h"
#include "app/payments/stripe_guest_payment_client.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mivo::payments {

namespace {

constexpr int kPrepaymentPadding = 32;
constexpr int kPrepaymentGap = 20;
constexpr int kCornerRadius = 28;
constexpr int kCheckMarkSide = 96;
// The soft shadow under the card, inside the box.
constexpr int kShadow = 8;

// A filled brand-red disc with a white tick.
QPixmap checkMark(qreal devicePixelRatio) {
    // The pixmap is sized in physical pixels and then told its ratio, so the drawing below stays
    // in logical units. At a ratio of 2 it holds 192 x 192 pixels and still measures 96 x 96.
    QPixmap pixmap(QSize(kCheckMarkSide, kCheckMarkSide) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, which would show around the disc.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const shell::ThemeColors& colours = shell::themeColors();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.primary);
    painter.drawEllipse(QRectF(0, 0, kCheckMarkSide, kCheckMarkSide));
    // The tick is given in fractions of the side, so it scales with the disc. For 96 it runs from
    // about (27, 50) down to (42, 64) and up to (70, 35).
    QPainterPath tick;
    tick.moveTo(kCheckMarkSide * 0.28, kCheckMarkSide * 0.52);
    tick.lineTo(kCheckMarkSide * 0.44, kCheckMarkSide * 0.67);
    tick.lineTo(kCheckMarkSide * 0.73, kCheckMarkSide * 0.36);
    painter.setPen(
        QPen(colours.onPrimary, kCheckMarkSide * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the disc's brush would fill the open path as a triangle.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    return pixmap;
}

} // namespace

// The strings and the timer factory are kept by reference and must outlive the panel. The steps
// are built before the first render(), which uses their widgets without null checks.
GuestPrepaymentPanel::GuestPrepaymentPanel(GuestPrepaymentPanelParameters parameters,
                                           PaymentScreenEnvironment environment, QWidget* parent)
    : QFrame(parent), strings_(environment.strings), timers_(environment.timers),
      state_(std::move(parameters), environment.timers) {
    setObjectName(QStringLiteral("prepayment-panel"));
    // The card is painted by the panel itself, so that the corners of the box stay the screen's.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("prepayment-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("prepayment-content"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    // The name selector keeps the transparent background to this one widget; a bare rule would
    // pass down to the buttons and labels inside.
    content->setStyleSheet(QStringLiteral("#prepayment-content { background: transparent; }"));
    steps_ = new QVBoxLayout(content);
    steps_->setContentsMargins(kPrepaymentPadding, kPrepaymentPadding, kPrepaymentPadding,
                               kPrepaymentPadding);
    steps_->setSpacing(0);
    // Equal stretches above and below centre the current step while it is shorter than the box.
    // Once it is taller they shrink to nothing and the area scrolls.
    steps_->addStretch(1);
    order_ = buildOrderStep();
    paid_ = buildPaidStep();
    steps_->addWidget(order_);
    steps_->addWidget(paid_);
    steps_->addStretch(1);
    // The scroll area takes ownership of the content here, which is why it was made without a
    // parent.
    scroll->setWidget(content);
    // A filled viewport would cover the card that paintEvent() draws beneath it.
    scroll->viewport()->setAutoFillBackground(false);

    // With whole-number division the margins are 8 + 28 / 3 = 17 at the sides and 8 + 28 / 2 = 22
    // above and below.
    auto* outer = new QVBoxLayout(this);
    // Inside the rounded corners.
    outer->setContentsMargins(kShadow + kCornerRadius / 3, kShadow + kCornerRadius / 2,
                              kShadow + kCornerRadius / 3, kShadow + kCornerRadius / 2);
    outer->addWidget(scroll);

    connect(&state_, &GuestPrepaymentPanelState::changed, this, &GuestPrepaymentPanel::render);
    render();
}

// The embedded payment panel goes before the state, which closes and drops the client it uses.
GuestPrepaymentPanel::~GuestPrepaymentPanel() {
    // Child widgets would otherwise be deleted by the QWidget base, after the member state_ is
    // gone. With no payment running the pointer is null and the delete does nothing.
    delete payment_.data();
}

// Count, total and the pay button start without text, because they depend on the quantity;
// render() fills them.
QWidget* GuestPrepaymentPanel::buildOrderStep() {
    const shell::ThemeColors& colours = shell::themeColors();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("prepaid-order-step"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kPrepaymentGap);

    quantityTitle_ = shell::makeLabel(
        strings_.paymentQuantityTitle(), "prepaid-quantity-title", page,
        {.style = shell::TextStyle::headlineSmall, .alignment = Qt::AlignCenter, .wrap = true});
    cutNote_ = shell::makeLabel(
        strings_.uiPrintCutNote(), "prepaid-cut-note", page,
        {.style = shell::TextStyle::bodyLarge, .alignment = Qt::AlignCenter, .wrap = true});

    stepper_ = new QWidget(page);
    auto* row = new QHBoxLayout(stepper_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kPrepaymentGap);
    // The stepper buttons get their press handlers in render(), as these change with the limits.
    minus_ = new admin::PrintCopiesStepperButton(
        admin::galleryIcon(admin::GalleryIcon::minus, colours.onSurface, admin::kStepperIconPixels),
        {}, stepper_);
    minus_->setObjectName(QStringLiteral("prepaid-minus"));
    plus_ = new admin::PrintCopiesStepperButton(
        admin::galleryIcon(admin::GalleryIcon::plus, colours.onSurface, admin::kStepperIconPixels),
        {}, stepper_);
    plus_->setObjectName(QStringLiteral("prepaid-plus"));
    count_ = shell::makeLabel(
        QString(), "prepaid-count", stepper_,
        {.font = shell::themeFont(44, QFont::Bold), .alignment = Qt::AlignCenter, .wrap = true});
    // A fixed minimum keeps plus and minus in place when the count grows from one digit to two.
    count_->setMinimumWidth(96);
    row->addStretch(1);
    row->addWidget(minus_);
    row->addWidget(count_);
    row->addWidget(plus_);
    row->addStretch(1);

    total_ = shell::makeLabel(
        QString(), "prepaid-total", page,
        {.style = shell::TextStyle::titleLarge, .alignment = Qt::AlignCenter, .wrap = true});
    pay_ = shell::makeButton(QString(), "prepaid-pay", shell::ButtonKind::filled, page,
                             {.autoDefault = false});
    auto* back = shell::makeButton(strings_.guestGalleryBackAction(), "prepaid-back",
                                   shell::ButtonKind::outlined, page, {.autoDefault = false});
    // The panel does not react to the tap itself: it hears of the result through changed(), as it
    // does for a change made by the owner.
    connect(pay_, &QPushButton::clicked, &state_, &GuestPrepaymentPanelState::pay);
    connect(back, &QPushButton::clicked, &state_, &GuestPrepaymentPanelState::back);

    layout->addWidget(quantityTitle_);
    layout->addWidget(cutNote_);
    layout->addWidget(stepper_);
    layout->addSpacing(kPrepaymentGap);
    layout->addWidget(total_);
    layout->addWidget(pay_);
    layout->addWidget(back);
    return page;
}

// Both buttons only report to the state, which checks again whether the action is allowed.
QWidget* GuestPrepaymentPanel::buildPaidStep() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("prepaid-paid-step"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kPrepaymentGap);
    auto* check = new QLabel(page);
    check->setObjectName(QStringLiteral("prepaid-check"));
    // Drawn once, for the pixel ratio the panel has while it is being built.
    check->setPixmap(checkMark(devicePixelRatioF()));
    check->setAlignment(Qt::AlignCenter);
    auto* paid = shell::makeLabel(
        strings_.guestPrepaidPaid(), "prepaid-paid", page,
        {.style = shell::TextStyle::headlineSmall, .alignment = Qt::AlignCenter, .wrap = true});
    attempts_ = shell::makeLabel(
        QString(), "prepaid-attempts", page,
        {.style = shell::TextStyle::titleLarge, .alignment = Qt::AlignCenter, .wrap = true});
    start_ = shell::makeButton(strings_.guestStartButton(), "prepaid-start",
                               shell::ButtonKind::filled, page, {.autoDefault = false});
    discard_ = shell::makeButton(strings_.guestPrepaidDiscard(), "prepaid-discard",
                                 shell::ButtonKind::text, page, {.autoDefault = false});
    connect(start_, &QPushButton::clicked, &state_, &GuestPrepaymentPanelState::start);
    connect(discard_, &QPushButton::clicked, &state_, &GuestPrepaymentPanelState::discard);
    layout->addWidget(check);
    layout->addWidget(paid);
    layout->addWidget(attempts_);
    layout->addSpacing(kPrepaymentGap);
    layout->addWidget(start_);
    layout->addWidget(discard_);
    return page;
}

// Called from render() in the payment step only, so the state has a client. The order is read here
// once and cannot drift from what is charged, as the quantity changes in the order step alone.
QWidget* GuestPrepaymentPanel::buildPaymentStep() {
    const GuestPrepaymentPanelParameters& fixed = state_.parameters();
    const QString backText = strings_.guestGalleryBackAction();
    const QString releaseText = strings_.guestPrepaidRelease();
    const QPointer<GuestPrepaymentPanel> self(this);
    // The outcome may arrive after the panel has been destroyed, and is then dropped.
    auto ended = [self](StripePaymentOutcome outcome) {
        if (self) {
            self->state_.paymentEnded(outcome);
        }
    };
    // A controller selects the card terminal; without one the guest pays through the checkout.
    // Both report through the same callback, so the state need not know which was used.
    if (fixed.paymentController != nullptr) {
        TerminalPaymentPanelConfig config;
        config.controller = fixed.paymentController;
        config.order = state_.order();
        config.onStaffRelease = fixed.authorizeRelease;
        config.onFinished = ended;
        config.callStaffAfter = fixed.callStaffAfter;
        config.failureCloseAfter = std::chrono::seconds{30};
        config.cancelLabel = backText;
        config.staffReleaseLabel = releaseText;
        return new TerminalPaymentPanel(std::move(config), {strings_, timers_});
    }
    StripePaymentPanelParameters stripe;
    // A plain pointer: the state owns the client and keeps it after the payment has ended, so it
    // outlasts the embedded panel.
    stripe.client = state_.client();
    stripe.amountMinor = state_.order().totalMinor();
    stripe.authorizeRelease = fixed.authorizeRelease;
    stripe.onResult = ended;
    // The owner hears of the checkout even when the panel has gone meanwhile; the client stays
    // until the create that made the checkout has ended.
    stripe.onCreated = [self, client = state_.sharedClient(), order = state_.order(),
                        told = fixed.onCheckoutCreated](StripeCheckout checkout) -> QCoro::Task<> {
        // The capture serves only to hold a share of the client for as long as this callback
        // exists.
        Q_UNUSED(client)
        if (told) {
            // The callback and the order are copies from when the step was built, so a later
            // update() does not change what is reported for this checkout.
            told(order, checkout.sessionId);
        }
        co_return;
    };
    stripe.provider = fixed.provider;
    stripe.pollInterval = std::chrono::seconds{2};
    stripe.callStaffAfter = fixed.callStaffAfter;
    stripe.expireAfter = fixed.checkoutExpireAfter;
    stripe.helpText = strings_.guestPrepaidPayHelp();
    stripe.cancelLabel = backText;
    stripe.releaseLabel = releaseText;
    return new StripePaymentPanel(std::move(stripe), timers_, strings_);
}

void GuestPrepaymentPanel::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event)
    const shell::ThemeColors& colours = shell::themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card sits inside the box to leave room for the shadow: 8 at each side, 4 above and 12
    // below. A box of 400 x 600 gives a card of 384 x 584.
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow / 2.0, -kShadow, -kShadow * 1.5);
    // The raised look: a few widening translucent rings under the card, offset downwards.
    painter.setPen(Qt::NoPen);
    // The rings are 8, 6, 4 and 2, drawn from the widest inwards. Their faint blacks add up, so
    // the shadow is darkest next to the card. The widest reaches 4 to each side, 2 up and 8 down,
    // which stays within the box.
    for (int ring = kShadow; ring > 0; ring -= 2) {
        painter.setBrush(QColor(0, 0, 0, 14));
        painter.drawRoundedRect(card.adjusted(-ring / 2.0, -ring / 4.0, ring / 2.0, ring),
                                kCornerRadius + ring / 2.0, kCornerRadius + ring / 2.0);
    }
    // Painted last, so the card covers the inner part of the rings.
    painter.setBrush(colours.surfaceContainerHigh);
    painter.setPen(QPen(colours.outlineVariant, 1));
    painter.drawRoundedRect(card, kCornerRadius, kCornerRadius);
}

// Runs at each showing, but the state acts on the first one only. The timers thus start when the
// guest first sees the panel and not when it is built.
void GuestPrepaymentPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    state_.show();
}

// Can run at any time and as often as needed, because everything is set anew from the state. Only
// the payment panel depends on what was there before.
void GuestPrepaymentPanel::render() {
    const GuestPrepaymentStep step = state_.step();
    const GuestPrepaymentPanelParameters& fixed = state_.parameters();

    // Built only on entering the step. Later renders during the payment, such as after an
    // update(), keep the panel and with it the running payment.
    if (step == GuestPrepaymentStep::payment && !payment_) {
        payment_ = buildPaymentStep();
        // Changing the parent hides a widget, hence the explicit show() further down.
        payment_->setParent(order_->parentWidget());
        // The layout holds stretch, order, paid, stretch, so the panel goes in at index 3, before
        // the closing stretch, and stays centred.
        steps_->insertWidget(steps_->indexOf(paid_) + 1, payment_);
    } else if (step != GuestPrepaymentStep::payment && payment_) {
        // Its own outcome may be what brought us here: it goes once its call has returned.
        payment_->hide();
        steps_->removeWidget(payment_);
        payment_->deleteLater();
        // Cleared by hand, because the pointer would otherwise stay set until the deferred delete
        // runs, and a new payment begun before that would get the old panel.
        payment_ = nullptr;
    }
    if (payment_) {
        payment_->show();
    }
    order_->setVisible(step == GuestPrepaymentStep::order);
    paid_->setVisible(step == GuestPrepaymentStep::paid);

    const QString localeName = strings_.localeName();
    // Carries the quantity chosen here, so total and pay button follow each step of the stepper.
    const GuestQrOrder order = state_.order();
    quantityTitle_->setVisible(fixed.showQuantity);
    cutNote_->setVisible(fixed.showQuantity && order.cutPaper);
    stepper_->setVisible(fixed.showQuantity);
    count_->setText(QString::number(state_.prints()));
    // At a limit the button gets an empty function and has nothing left to call. The handlers are
    // replaced at each render because the limit can be reached or left with every tap.
    minus_->setOnPressed(state_.canDecrease() ? std::function<void()>([this] { state_.decrease(); })
                                              : std::function<void()>());
    plus_->setOnPressed(state_.canIncrease() ? std::function<void()>([this] { state_.increase(); })
                                             : std::function<void()>());
    // One text serves both the total and the pay button, so the two cannot disagree.
    const QString price = paymentPriceText(localeName, order.totalMinor());
    total_->setText(strings_.paymentTotal(price));
    pay_->setText(strings_.paymentPayTotal(price));

    const std::optional<int> left = state_.attemptsLeft();
    // Without a value the line is hidden and emptied, so an old number cannot show up later.
    attempts_->setVisible(left.has_value());
    attempts_->setText(left ? strings_.guestPrepaidAttempts(*left) : QString());
    start_->setEnabled(state_.actionsEnabled());
    // Stays hidden until the state's staff timer has run out in the paid step.
    discard_->setVisible(state_.showDiscard());
    discard_->setEnabled(state_.actionsEnabled());
}

} // namespace mivo::payments
