#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QWidget>

namespace mivo::shell {

// Paints the widget as a plain surface: its whole rect filled with the colour, the corners
// rounded by the radius, smooth edges and no outline. For the panels and cards whose paint event
// is nothing more.
inline void fillRounded(QWidget& widget, const QColor& colour, double radius) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(widget.rect()), radius, radius);
}

} // namespace mivo::shell
