/*
 * Builds the message bar as a child of its host, sizes it against that host and paints its rounded
 * background by tone. showSnackBar picks the host, removes the bar already there and creates the
 * next, which shows itself from its constructor. From then on two things drive it: resizes of the
 * host, seen through an event filter, place it again, and the one-shot timer it owns ends it.
 */
#include "app/shell/snack_bar.h"

#include "app/shell/navigator.h"
#include "app/shell/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace mivo::shell {

namespace {

constexpr int kBottomGap = 24;
constexpr int kSideGap = 24;
constexpr int kMinWidth = 344;
constexpr int kMaxWidth = 640;

} // namespace

SnackBar::SnackBar(const QString& text, QWidget* host, support::TimerFactory& timers,
                   std::chrono::milliseconds duration)
    : QWidget(host), label_(new QLabel(text, this)) {
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_NoMousePropagation);
    label_->setObjectName(QStringLiteral("snackBarText"));
    label_->setWordWrap(true);
    // Plain text keeps markup in a message from being interpreted: "<b>" appears as typed.
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(textStyleFont(TextStyle::bodyLarge));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, themeColors().onInverseSurface);
    label_->setPalette(palette);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(label_);
    host->installEventFilter(this);
    // The timer belongs to the bar, so deleting the bar inside the callback would destroy the
    // timer while it is still firing; deleteLater waits for the event loop.
    expiry_ = timers.startOnce(duration, [this] { deleteLater(); });
    place();
    show();
    raise();
}

QString SnackBar::text() const {
    return label_->text();
}

void SnackBar::setTone(SnackBarTone tone) {
    tone_ = tone;
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, tone == SnackBarTone::error
                                               ? themeColors().onError
                                               : themeColors().onInverseSurface);
    label_->setPalette(palette);
    update();
}

void SnackBar::place() {
    const QWidget* host = parentWidget();
    // The room is applied last and wins over the minimum width: a host 360 wide leaves 312, less
    // than 344, and the bar takes 312. In a host 1280 wide a short text gets 344 and starts at x =
    // 468.
    const int room = std::max(0, host->width() - 2 * kSideGap);
    const int width = std::min({std::max(sizeHint().width(), kMinWidth), kMaxWidth, room});
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - kBottomGap - height, width, height);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, tone_ == SnackBarTone::error ? themeColors().error
                                                         : themeColors().inverseSurface);
}

SnackBar* showSnackBar(QWidget* context, const QString& text, support::TimerFactory& timers,
                       std::chrono::milliseconds duration) {
    QWidget* host = Navigator::of(context);
    if (!host) {
        host = context->window();
    }
    for (SnackBar* shown : host->findChildren<SnackBar*>(Qt::FindDirectChildrenOnly)) {
        // Deleted at once, not later, so that two bars never share the host and the old timer goes
        // with its bar.
        delete shown;
    }
    return new SnackBar(text, host, timers, duration);
}

} // namespace mivo::shell
