#include "app/root/login_submit_button.h"

#include "app/shell/theme.h"

#include <QPainter>

namespace mivo::root {

namespace {

constexpr std::chrono::milliseconds kTurn{1000};
constexpr double kRingDiameter = 30;
constexpr double kRingStroke = 3.5;

} // namespace

LoginSubmitButton::LoginSubmitButton(support::TimerFactory& timers, const support::Clock& clock,
                                     QWidget* parent)
    : QPushButton(parent), turning_(kTurn, timers, clock, [this] { update(); }) {
    shell::setButtonKind(this, shell::ButtonKind::filled);
    // Taller than the theme's filled button; its own sheet wins over the application's.
    setStyleSheet(
        QStringLiteral("QPushButton { min-height: %1px; max-height: %1px; }").arg(kHeight));
    setFixedHeight(kHeight);
}

void LoginSubmitButton::setLabel(const QString& label) {
    label_ = label;
    if (!busy_) {
        setText(label_);
    }
}

void LoginSubmitButton::setBusy(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    setEnabled(!busy);
    setText(busy ? QString() : label_);
    if (busy) {
        turning_.start();
    } else {
        turning_.stop();
    }
    update();
}

void LoginSubmitButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!busy_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(shell::themeColors().primary, kRingStroke, Qt::SolidLine, Qt::RoundCap));
    const double r = (kRingDiameter - kRingStroke) / 2;
    const QPointF centre = QRectF(rect()).center();
    // Three quarters of a ring, turned clockwise by the motion (arcs count counter-clockwise in
    // sixteenths of a degree).
    const int start = int(90 * 16 - turning_.value() * 360 * 16);
    painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), start, 270 * 16);
}

} // namespace mivo::root
