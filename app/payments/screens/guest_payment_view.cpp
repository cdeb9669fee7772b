/*
 * Builds the guest's payment screen once and then refreshes its texts from the controller. The
 * constructor creates the controls, subscribes render() to the controller's changed signal and
 * calls it once, so the first frame already has its price and status. render() only reads the
 * controller; the way back is the cancel click, which goes through the owner's callback.
 */
#include "app/payments/screens/guest_payment_view.h"

#include "app/l10n/app_localizations.h"
#include "app/payments/payment_controller.h"
#include "app/payments/payment_price_text.h"
#include "app/payments/screens/contactless_symbol.h"
#include "app/payments/screens/guest_payment_status.h"
#include "app/shell/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::payments {

namespace {

constexpr int kSymbolSize = 140;
constexpr int kPricePixels = 72;
constexpr int kStatusPixels = 28;
constexpr int kContentWidth = 720;
constexpr int kCancelWidth = 280;

// The guest screen's own scheme: white on black, whatever the page around it uses.
void whiteText(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
}

} // namespace

// The strings are kept by reference and must outlive the view. The controller may be null, which
// leaves price and status empty, and onCancel may be empty too.
GuestPaymentView::GuestPaymentView(PaymentController* controller, std::function<void()> onCancel,
                                   const l10n::AppLocalizations& strings, QWidget* parent)
    : QWidget(parent), controller_(controller), onCancel_(std::move(onCancel)), strings_(strings) {
    setObjectName(QStringLiteral("guestPaymentView"));

    auto* symbol = new ContactlessSymbol(kSymbolSize, Qt::white, this);
    price_ = new QLabel(this);
    price_->setObjectName(QStringLiteral("payment-view-price"));
    price_->setAlignment(Qt::AlignCenter);
    price_->setFont(shell::themeFont(kPricePixels, QFont::Bold));
    whiteText(price_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("payment-view-status"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    // Wrapping needs a known width, as the label is centred in the layout and not stretched across
    // it.
    status_->setFixedWidth(kContentWidth);
    status_->setFont(shell::themeFont(kStatusPixels));
    whiteText(status_);

    cancel_ = new QPushButton(strings_.paymentCancelAction(), this);
    cancel_->setObjectName(QStringLiteral("payment-view-cancel"));
    cancel_->setAutoDefault(false);
    shell::setButtonKind(cancel_, shell::ButtonKind::outlined);
    // Outlined in white: the theme's outline would vanish on black.
    cancel_->setStyleSheet(QStringLiteral("QPushButton { color: white; border-color: white; }"
                                          "QPushButton:disabled { color: %1; border-color: %1; }")
                               .arg(QColor(255, 255, 255, 97).name(QColor::HexArgb)));
    cancel_->setFixedWidth(kCancelWidth);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // The state is asked again at the click, because the enabled look dates from the last
        // render().
        if (controller_ && guestPaymentCancelEnabled(controller_->state()) && onCancel_) {
            onCancel_();
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(28);
    layout->addStretch();
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(price_, 0, Qt::AlignHCenter);
    layout->addWidget(status_, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    layout->addStretch();

    if (controller_) {
        connect(controller_, &PaymentController::changed, this, &GuestPaymentView::render);
    }
    // The signal reports later changes only, so the current state is drawn by hand.
    render();
}

void GuestPaymentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void GuestPaymentView::render() {
    if (!controller_) {
        return;
    }
    const std::optional<PaymentTransaction> pending = controller_->pendingTransaction();
    // With 5000 configured and a payment of 20000 open, the guest sees 20000, and 5000 again once
    // nothing is pending.
    const std::int64_t price = pending ? pending->priceMinor : controller_->config().priceMinor;
    price_->setText(paymentPriceText(strings_.localeName(), price));
    const PaymentState state = controller_->state();
    status_->setText(guestPaymentStatusText(state, strings_));
    // The same rule guards the click handler, so look and behaviour agree.
    cancel_->setEnabled(guestPaymentCancelEnabled(state));
}

} // namespace mivo::payments
