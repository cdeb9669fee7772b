#include "app/shell/waiting_indicator.h"

#include "app/shell/theme.h"

#include <QPainter>

namespace mivo::shell {

namespace {

constexpr double kDiameter = 36;
constexpr double kStroke = 4;

} // namespace

void paintWaitingIndicator(QPainter& painter, QPointF centre) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(themeColors().primary, kStroke, Qt::SolidLine, Qt::RoundCap));
    const double r = (kDiameter - kStroke) / 2;
    // Three quarters of a ring: Qt measures arcs in sixteenths of a degree, counter-clockwise
    // from three o'clock.
    painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 90 * 16, 270 * 16);
    painter.restore();
}

void WaitingIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintWaitingIndicator(painter, QRectF(rect()).center());
}

} // namespace mivo::shell
