#include "app/payments/screens/contactless_symbol.h"

#include <QPainter>
#include <QPainterPath>

namespace mivo::payments {

ContactlessSymbol::ContactlessSymbol(int size, QColor colour, QWidget* parent)
    : QWidget(parent), colour_(colour) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ContactlessSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal stroke = side * 0.075;
    QPen pen(colour_, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // The arcs share a centre left of the box and open to the right, each 64 degrees wide, so
    // that each one further out is longer.
    const QPointF centre(side * 0.12, side * 0.5);
    for (int arc = 0; arc < 4; ++arc) {
        const qreal radius = side * (0.2 + 0.2 * arc);
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        painter.drawArc(box, -32 * 16, 64 * 16);
    }
}

} // namespace mivo::payments
