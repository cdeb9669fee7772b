#pragma once

#include "app/guest/stage/designed_values.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

// Drawing shared by the designed items. Everything is in canvas units: the stage's one scale
// turns them into pixels, so fonts are sized in units too.
namespace mivo::guest {

// The picture fitted into the box by the rule; what overflows is clipped to the box.
void paintFittedPicture(QPainter& painter, const QImage& picture, const QRectF& box, BoxFit fit);

// A rounded area of the colour at the opacity (0 to 1), nothing when fully transparent.
void paintRoundedArea(QPainter& painter, const QRectF& box, QColor colour, double opacity,
                      double radius);

// A rectangle with its corners rounded by the radius.
QPainterPath roundedPath(const QRectF& box, double radius);

// The colour at the opacity (0 to 1).
QColor withOpacity(QColor colour, double opacity);

// The colour part of the way (0 to 1) from one colour to another, opacity too: the step of an
// animated selection frame.
QColor mixedColour(const QColor& from, const QColor& to, double share);

// The theme's family at a size in canvas units and a CSS weight (100 to 900).
QFont designedFont(double size, int weight);

// One text laid out without wrapping (line breaks kept), centred in the box and shrunk uniformly
// when it does not fit, never enlarged.
void paintShrunkText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                     QColor colour);

// The size a text takes laid out as paintShrunkText lays it out.
QSizeF unwrappedTextSize(const QString& text, const QFont& font);

} // namespace mivo::guest
