/*
 * Strokes the login icons with a painter, measuring each shape as shares of the box it is given.
 * paintLoginIcon sets the pen and picks the helper for the shape, and loginIcon runs the same path
 * on a transparent pixmap for use on a button. The helpers set no pen or brush themselves and rely
 * on paintLoginIcon for both.
 */
#include "app/root/login_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mivo::root {

namespace {

void paintMail(QPainter& painter, const QRectF& box) {
    const QRectF envelope(box.left() + box.width() * 0.1, box.top() + box.height() * 0.22,
                          box.width() * 0.8, box.height() * 0.56);
    painter.drawRoundedRect(envelope, box.width() * 0.08, box.width() * 0.08);
    // The flap's point lies 55 % down the envelope: in a 24 px box the envelope is 13.44 high from
    // 5.28, so the point is at about 12.67.
    QPainterPath flap;
    flap.moveTo(envelope.topLeft() + QPointF(box.width() * 0.04, box.height() * 0.04));
    flap.lineTo(envelope.center().x(), envelope.top() + envelope.height() * 0.55);
    flap.lineTo(envelope.topRight() + QPointF(-box.width() * 0.04, box.height() * 0.04));
    painter.drawPath(flap);
}

void paintLock(QPainter& painter, const QRectF& box) {
    const QRectF body(box.left() + box.width() * 0.2, box.top() + box.height() * 0.45,
                      box.width() * 0.6, box.height() * 0.43);
    painter.drawRoundedRect(body, box.width() * 0.08, box.width() * 0.08);
    const double shackleWidth = box.width() * 0.38;
    const QRectF shackle(box.center().x() - shackleWidth / 2, box.top() + box.height() * 0.12,
                         shackleWidth, box.height() * 0.62);
    // The upper half of an ellipse, from three o'clock to nine, in sixteenths of a degree.
    painter.drawArc(shackle, 0, 180 * 16);
    // The arc ends at 0.12 + 0.31 = 0.43 of the box height and the body starts at 0.45, so a short
    // line on either side closes the gap.
    painter.drawLine(QPointF(shackle.left(), shackle.center().y()),
                     QPointF(shackle.left(), body.top()));
    painter.drawLine(QPointF(shackle.right(), shackle.center().y()),
                     QPointF(shackle.right(), body.top()));
    // With the round cap a point comes out as a dot as wide as the pen.
    painter.drawPoint(QPointF(body.center().x(), body.center().y()));
}

void paintChat(QPainter& painter, const QRectF& box) {
    const QRectF bubble(box.left() + box.width() * 0.12, box.top() + box.height() * 0.16,
                        box.width() * 0.76, box.height() * 0.54);
    QPainterPath path;
    path.addRoundedRect(bubble, box.width() * 0.14, box.width() * 0.14);
    QPainterPath tail;
    // The tail starts 1 px above the bubble's bottom edge so that the shapes overlap and united()
    // gives one outline with no line across the joint.
    tail.moveTo(bubble.left() + bubble.width() * 0.22, bubble.bottom() - 1);
    tail.lineTo(bubble.left() + bubble.width() * 0.18, box.top() + box.height() * 0.86);
    tail.lineTo(bubble.left() + bubble.width() * 0.46, bubble.bottom() - 1);
    painter.drawPath(path.united(tail));
    const double y = bubble.center().y();
    for (const double share : {0.3, 0.5, 0.7}) {
        painter.drawPoint(QPointF(bubble.left() + bubble.width() * share, y));
    }
}

} // namespace

void paintLoginIcon(QPainter& painter, LoginIcon icon, const QRectF& box, QColor colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A twelfth of the box, but at least 1.5: a 24 px box gets a stroke of 2, a 12 px box 1.5
    // rather than 1.
    painter.setPen(
        QPen(colour, std::max(1.5, box.width() / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case LoginIcon::mail:
        paintMail(painter, box);
        break;
    case LoginIcon::lock:
        paintLock(painter, box);
        break;
    case LoginIcon::chat:
        paintChat(painter, box);
        break;
    }
    painter.restore();
}

QIcon loginIcon(LoginIcon icon, int size, QColor colour) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintLoginIcon(painter, icon, QRectF(0, 0, size, size), colour);
    // The painter must let go of the pixmap before the icon takes it.
    painter.end();
    QIcon result;
    // The same drawing when the button is disabled: it is never disabled, and Qt's greyed copy
    // would hide the outline on the dark page.
    result.addPixmap(pixmap, QIcon::Normal);
    result.addPixmap(pixmap, QIcon::Disabled);
    return result;
}

} // namespace mivo::root
