/*
 * Draws a round button and keeps its icon and tooltip in step with the host window through
 * coroutines. Creation and the end of a tap both go through refresh(), which asks the host and
 * hands the answer to display(), where the state, tooltip and repaint change together. toggle()
 * asks for the opposite of the shown state, waits for that request to end, then refreshes. Tickets
 * checked after the host's replies keep a late answer from touching the widget.
 */
#include "app/shell/fullscreen_toggle_button.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/window_channel.h"

#include <QPainter>
#include <QPainterPath>

namespace mivo::shell {

namespace {

// Four corner brackets in a 24-unit box: pointing out of the box to enter full screen, into its
// middle to leave it.
QPainterPath cornersIcon(bool pointingIn) {
    // For the corner at (5, 5), pointing out draws (10, 5), (5, 5), (5, 10); pointing in moves the
    // angle to (10, 10) and draws (5, 10), (10, 10), (10, 5).
    QPainterPath path;
    const qreal near = 5;
    const qreal far = 19;
    const qreal arm = 5;
    const struct {
        qreal x, y, dx, dy;
    } corners[] = {{near, near, 1, 1}, {far, near, -1, 1}, {near, far, 1, -1}, {far, far, -1, -1}};
    for (const auto& corner : corners) {
        // A corner pointing in has its angle moved towards the middle by the arm's length.
        const qreal x = pointingIn ? corner.x + corner.dx * arm : corner.x;
        const qreal y = pointingIn ? corner.y + corner.dy * arm : corner.y;
        const qreal armX = pointingIn ? -corner.dx * arm : corner.dx * arm;
        const qreal armY = pointingIn ? -corner.dy * arm : corner.dy * arm;
        path.moveTo(x + armX, y);
        path.lineTo(x, y);
        path.lineTo(x, y + armY);
    }
    return path;
}

} // namespace

FullscreenToggleButton::FullscreenToggleButton(const l10n::AppLocalizations& strings,
                                               QWidget* parent)
    : QAbstractButton(parent), strings_(strings), reads_(this) {
    setObjectName(QStringLiteral("fullscreenToggle"));
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    display(false);
    // QCoro starts a task at once and lets it run on after its Task object is dropped, so the slot
    // need not wait.
    connect(this, &QAbstractButton::clicked, this, [this] { QCoro::Task<> tap = toggle(); });
    QCoro::Task<> first = refresh();
}

void FullscreenToggleButton::display(bool fullscreen) {
    fullscreen_ = fullscreen;
    setToolTip(fullscreen ? strings_.uiExitFullscreen() : strings_.uiEnterFullscreen());
    update();
}

QCoro::Task<> FullscreenToggleButton::refresh() {
    const support::TaskTicket ticket = reads_.next();
    QCoro::Task<bool> asking = WindowFullscreen::isFullscreen();
    const bool answer = co_await asking;
    if (!ticket) {
        co_return;
    }
    display(answer);
    emit refreshed();
}

QCoro::Task<> FullscreenToggleButton::toggle() {
    const support::TaskTicket ticket = support::TaskTicket::whileAlive(this);
    // The answer of the request is not shown: the host is asked again afterwards.
    QCoro::Task<bool> request = WindowFullscreen::set(!fullscreen_);
    co_await request;
    if (!ticket) {
        co_return;
    }
    QCoro::Task<> reading = refresh();
    co_await reading;
}

bool FullscreenToggleButton::hitButton(const QPoint& position) const {
    // QRectF puts the centre of the 48-pixel square at (24, 24), where QRect would give (23, 23).
    // The edge point (0, 24) gives 576, equal to the limit and a hit; the corner (0, 0) gives 1152
    // and misses.
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= kDiameter * kDiameter / 4.0;
}

void FullscreenToggleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    painter.fillPath(circle, QColor::fromRgba(kBackground));
    if (isDown()) {
        // The press shows inside the circle only.
        painter.fillPath(circle, QColor(0x1F, 0x1F, 0x23, 0x1F));
    }
    // Centres the icon's 24-unit box, 12 pixels in from each side.
    painter.translate((width() - 24) / 2.0, (height() - 24) / 2.0);
    QPen pen(QColor::fromRgba(kIconColour), 2.5);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawPath(cornersIcon(fullscreen_));
}

} // namespace mivo::shell
