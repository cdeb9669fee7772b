#pragma once

#include <QColor>
#include <QString>

class QPainter;

namespace mivo::design {

// Writes one line of text left-to-right with its layout box (advance by line
// height) centred on the painter's origin. The print always uses DejaVu Sans
// loaded from the installed font file, so a page looks the same on every
// machine whatever fonts the system offers. `pixelSize` may be fractional;
// `weight` is the CSS-like weight 100..900.
void drawCentredText(QPainter& painter, const QString& text, double pixelSize, int weight,
                     const QColor& color);

} // namespace mivo::design
