#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <optional>

class QWidget;

namespace mivo::editor {

// "#" and the colour's red, green and blue as six upper-case hexadecimal digits; alpha dropped.
QString colorToHex(const QColor& color);

// The opaque colour of the pixel at (x, y) of RGBA bytes (four a pixel, rows without padding);
// none outside the image and for a fully transparent pixel.
std::optional<QColor> colorAtRgba(const unsigned char* rgba, int width, int height, int x, int y);

// The colour of the widget (with its children, without a window background) at a position of
// its logical pixels, rendered at the pixel ratio: the pixel at floor(position × ratio). None
// where it is transparent or outside.
std::optional<QColor> sampleBoundaryColor(QWidget* widget, QPointF position, double ratio);

} // namespace mivo::editor
