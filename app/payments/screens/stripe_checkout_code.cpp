/*
 * Shows a checkout address as a QR code. The setters change the state and ask for a repaint, and
 * paintEvent picks the picture from it: an address wins over waiting, and with neither the square
 * paints nothing.
 */
#include "app/payments/screens/stripe_checkout_code.h"

#include "app/design/print_qr_code.h"
#include "app/shell/waiting_indicator.h"

#include <QPainter>
#include <exception>

namespace mivo::payments {

StripeCheckoutCode::StripeCheckoutCode(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSide, kSide);
}

void StripeCheckoutCode::setAddress(const QString& url) {
    // Setting the same address again costs neither a new encoding nor a repaint.
    if (url == address_) {
        return;
    }
    address_ = url;
    // Cleared before encoding, so that a failure leaves no code of the previous address behind.
    modules_ = QImage();
    if (!url.isEmpty()) {
        try {
            modules_ = design::qrModules(url.toUtf8());
        } catch (const std::exception& error) {
            // An address too long for any QR version: the square stays white.
            qWarning("qr panel code error=\"%s\"", error.what());
        }
    }
    update();
}

void StripeCheckoutCode::setWaiting(bool waiting) {
    if (waiting != waiting_) {
        waiting_ = waiting;
        update();
    }
}

void StripeCheckoutCode::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!address_.isEmpty()) {
        painter.fillRect(rect(), Qt::white);
        if (!modules_.isNull()) {
            // The border is taken off all four sides, leaving 288 by 288 pixels for the modules.
            design::drawQrModules(
                painter, modules_,
                QRectF(rect()).adjusted(kQuietBorder, kQuietBorder, -kQuietBorder, -kQuietBorder));
        }
    } else if (waiting_) {
        shell::paintWaitingIndicator(painter, QRectF(rect()).center());
    }
}

} // namespace mivo::payments
