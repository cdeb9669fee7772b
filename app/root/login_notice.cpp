/*
 * Shows one message at a time in a rounded box and cross-fades when it changes. display() moves
 * the current content to previous_ and runs fade_, whose steps set progress_, from which
 * paintEvent takes the opacity of both contents. The end of the fade drops previous_ and hides the
 * widget if nothing is left to show. The height follows the wrapped text, so a change also asks
 * the layout for a new size.
 */
#include "app/root/login_notice.h"

#include "app/shell/motion_setting.h"
#include "app/shell/theme.h"

#include <QPainter>
#include <QTextOption>

namespace mivo::root {

namespace {

constexpr int kPadding = 16;
constexpr int kNoticeTextPixels = 16;
constexpr double kRadius = 16;

// share is the weight of over: a channel of 200 over 250 at 0.12 gives 200 × 0.12 + 250 × 0.88 =
// 244. Alpha is not carried over, so the result is opaque.
QColor mixed(QColor over, QColor base, double share) {
    return QColor::fromRgbF(over.redF() * share + base.redF() * (1 - share),
                            over.greenF() * share + base.greenF() * (1 - share),
                            over.blueF() * share + base.blueF() * (1 - share));
}

} // namespace

LoginNotice::LoginNotice(QWidget* parent) : QWidget(parent) {
    setFont(shell::themeFont(kNoticeTextPixels, QFont::DemiBold));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    fade_.setDuration(kFadeMs);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
    connect(&fade_, &QVariantAnimation::finished, this, [this] {
        previous_ = Content{};
        progress_ = 1.0;
        setVisible(current_.kind != Kind::none);
        updateGeometry();
        update();
    });
    hide();
}

void LoginNotice::display(Kind kind, const QString& text) {
    const Content next{kind, kind == Kind::none ? QString() : text};
    if (next == current_) {
        return;
    }
    // Stopping before the end emits no finished signal, so the handler that clears previous_ does
    // not run here.
    fade_.stop();
    previous_ = current_;
    current_ = next;
    updateGeometry();
    if (shell::boothMotionSetting().animationsOff()) {
        previous_ = Content{};
        progress_ = 1.0;
        setVisible(current_.kind != Kind::none);
        update();
        return;
    }
    // Shown even when the new kind is none, since the old notice still has to fade out; the
    // finished handler then hides the widget.
    setVisible(true);
    progress_ = 0.0;
    fade_.start();
    update();
}

int LoginNotice::heightOf(const Content& content, int width) const {
    if (content.kind == Kind::none) {
        return 0;
    }
    // At a width of 400 the text wraps at 368; the 10000 is just room for it to grow downwards.
    const QRect bounds = fontMetrics().boundingRect(
        QRect(0, 0, std::max(1, width - 2 * kPadding), 10000), Qt::TextWordWrap, content.text);
    return bounds.height() + 2 * kPadding;
}

int LoginNotice::heightForWidth(int width) const {
    // While fading, the room of the larger of the two, so that neither is cut.
    return std::max(heightOf(current_, width), fading() ? heightOf(previous_, width) : 0);
}

QSize LoginNotice::sizeHint() const {
    // A width of 0 gives nothing to wrap to, so 400 is assumed.
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

void LoginNotice::paintContent(QPainter& painter, const Content& content, double opacity) const {
    if (content.kind == Kind::none || opacity <= 0) {
        return;
    }
    const shell::ThemeColors& colours = shell::themeColors();
    const QColor surface = colours.surface;
    const bool error = content.kind == Kind::error;
    // The error box: the brand red laid thinly over the card, with a red edge and deep red text.
    const QColor fill =
        error ? mixed(colours.primary, surface, 0.12) : colours.surfaceContainerHighest;
    const QColor edge = error ? mixed(colours.primary, surface, 0.5) : colours.outlineVariant;
    const QColor ink = error ? colours.onPrimaryContainer : colours.onSurface;
    // The half-pixel inset keeps the 1 px edge inside the widget. The height is this content's
    // own, so a box does not stretch to the taller one it fades with.
    const QRectF box(0.5, 0.5, width() - 1, heightOf(content, width()) - 1);
    painter.setOpacity(opacity);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, kRadius, kRadius);
    painter.setPen(ink);
    painter.drawText(box.adjusted(kPadding, kPadding, -kPadding, -kPadding),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, content.text);
}

void LoginNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintContent(painter, previous_, 1.0 - progress_);
    paintContent(painter, current_, progress_);
}

} // namespace mivo::root
