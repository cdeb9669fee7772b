/*
 * Draws the session-code dialog's four pictures as vector shapes in any colour and size. Each
 * paint function works in fractions of a unit square, which Unit turns into lengths;
 * sessionCodePixmap sets up the transparent, ratio-aware canvas and picks the function, and
 * sessionCodeKeyIcon calls it twice to pair an enabled with a disabled picture.
 */
#include "app/payments/screens/session_code_icons.h"

#include "app/shell/theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace mivo::payments {

namespace {

// Points and boxes on the unit square, scaled to the picture.
struct Unit {
    // Side length in logical pixels: with 40, at(0.5, 0.25) is the point (20, 10).
    double side;
    QPointF at(double x, double y) const { return QPointF(x * side, y * side); }
    QRectF box(double left, double top, double right, double bottom) const {
        return QRectF(at(left, top), at(right, bottom));
    }
};

// The notches are circles centred on the body's left and right edges, so half of each bites into
// it. The four tear dashes start at 0.27, 0.405, 0.54 and 0.675 and end by 0.755, just above the
// body's lower edge at 0.78. All are subtracted from the path rather than painted over, so
// whatever lies behind the picture shows through.
void paintTicket(QPainter& painter, const Unit& u, QColor colour) {
    QPainterPath body;
    body.addRoundedRect(u.box(0.06, 0.22, 0.94, 0.78), 0.08 * u.side, 0.08 * u.side);
    QPainterPath notches;
    notches.addEllipse(u.at(0.06, 0.5), 0.09 * u.side, 0.09 * u.side);
    notches.addEllipse(u.at(0.94, 0.5), 0.09 * u.side, 0.09 * u.side);
    QPainterPath tear;
    for (int dash = 0; dash < 4; ++dash) {
        const double top = 0.27 + dash * 0.135;
        tear.addRect(u.box(0.64, top, 0.68, top + 0.08));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(body.subtracted(notches).subtracted(tear));
}

void paintBackspace(QPainter& painter, const Unit& u, QColor colour) {
    const double stroke = 0.08 * u.side;
    QPainterPath tag;
    tag.moveTo(u.at(0.08, 0.5));
    tag.lineTo(u.at(0.32, 0.2));
    tag.lineTo(u.at(0.9, 0.2));
    tag.lineTo(u.at(0.9, 0.8));
    tag.lineTo(u.at(0.32, 0.8));
    tag.closeSubpath();
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tag);
    painter.drawLine(u.at(0.46, 0.36), u.at(0.74, 0.64));
    painter.drawLine(u.at(0.74, 0.36), u.at(0.46, 0.64));
}

// The shaft ends exactly at the head's tip, (0.82, 0.5), so the round caps and joins merge into
// one point.
void paintArrow(QPainter& painter, const Unit& u, QColor colour) {
    painter.setPen(QPen(colour, 0.1 * u.side, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(u.at(0.16, 0.5), u.at(0.82, 0.5));
    QPainterPath head;
    head.moveTo(u.at(0.54, 0.22));
    head.lineTo(u.at(0.82, 0.5));
    head.lineTo(u.at(0.54, 0.78));
    painter.drawPath(head);
}

void paintProgress(QPainter& painter, const Unit& u, QColor colour) {
    const double stroke = 0.1 * u.side;
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: this one
    // starts at twelve and runs 270 degrees by way of nine and six, leaving the upper right
    // quarter open.
    painter.drawArc(u.box(0.18, 0.18, 0.82, 0.82), 90 * 16, 270 * 16);
}

} // namespace

QPixmap sessionCodePixmap(SessionCodeIcon icon, QColor colour, int pixels) {
    const qreal ratio = std::max<qreal>(1, qGuiApp ? qGuiApp->devicePixelRatio() : 1);
    // At ratio 2 a 24-pixel picture gets 48 by 48 device pixels. The ratio is set before the
    // painter opens, so the drawing below still works in 24 logical pixels.
    QPixmap pixmap(QSize(pixels, pixels) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const Unit unit{double(pixels)};
    switch (icon) {
    case SessionCodeIcon::ticket:
        paintTicket(painter, unit, colour);
        break;
    case SessionCodeIcon::backspace:
        paintBackspace(painter, unit, colour);
        break;
    case SessionCodeIcon::arrow:
        paintArrow(painter, unit, colour);
        break;
    case SessionCodeIcon::progress:
        paintProgress(painter, unit, colour);
        break;
    }
    return pixmap;
}

QIcon sessionCodeKeyIcon(SessionCodeIcon icon, QColor colour, int pixels) {
    QIcon out;
    out.addPixmap(sessionCodePixmap(icon, colour, pixels), QIcon::Normal);
    // The disabled picture drops the given colour for the theme's text colour at 38 percent
    // opacity.
    QColor faded = shell::themeColors().onSurface;
    faded.setAlphaF(0.38);
    out.addPixmap(sessionCodePixmap(icon, faded, pixels), QIcon::Disabled);
    return out;
}

} // namespace mivo::payments
