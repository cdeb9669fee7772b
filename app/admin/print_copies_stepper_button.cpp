/*
 * Draws a round stepper button and runs a replaceable action on click. setOnPressed is the one
 * place that stores the action, and it sets the enabled state with it, so the two cannot disagree.
 * paintEvent reads the enabled and pressed states and the theme colours anew on each paint.
 */
#include "app/admin/print_copies_stepper_button.h"

#include "app/shell/theme.h"

#include <QPainter>

namespace mivo::admin {

namespace {

// The disabled look of the theme's outlined buttons.
constexpr double kDisabledOpacity = 0.38;
// 31 of 255, so the pressed fill covers about 12 percent.
constexpr int kPressedOverlayAlpha = 0x1F;

} // namespace

PrintCopiesStepperButton::PrintCopiesStepperButton(QIcon icon, std::function<void()> onPressed,
                                                   QWidget* parent)
    : QAbstractButton(parent) {
    setIcon(std::move(icon));
    setIconSize(QSize(kStepperIconPixels, kStepperIconPixels));
    setFixedSize(kStepperButtonSide, kStepperButtonSide);
    // Pressing a stepper leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPressed_) {
            // A copy: the action may replace this button's action (the dialog redraws).
            const std::function<void()> action = onPressed_;
            action();
        }
    });
    // Goes through the setter so that a button built without an action starts disabled.
    setOnPressed(std::move(onPressed));
}

void PrintCopiesStepperButton::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    setEnabled(bool(onPressed_));
    update();
}

QSize PrintCopiesStepperButton::sizeHint() const {
    return QSize(kStepperButtonSide, kStepperButtonSide);
}

void PrintCopiesStepperButton::paintEvent(QPaintEvent*) {
    const shell::ThemeColors& colours = shell::themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(kDisabledOpacity);
    }
    // Half a pixel in on each side keeps the 1-pixel outline inside the widget: in 72 pixels the
    // circle spans 0.5 to 71.5.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The fill is painted first, so the outline and icon stay on top of it.
    if (isDown()) {
        QColor pressed = colours.onSurface;
        pressed.setAlpha(kPressedOverlayAlpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pressed);
        painter.drawEllipse(circle);
    }
    painter.setPen(QPen(colours.outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    const QRect iconBox(QPoint(0, 0), iconSize());
    // Moves the icon's centre onto the button's: 34 in 72 leaves 19 pixels on each side.
    icon().paint(&painter, iconBox.translated(rect().center() - iconBox.center()));
}

} // namespace mivo::admin
