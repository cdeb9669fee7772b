#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <filesystem>
#include <optional>

class QWidget;

// Screenshots of screens for tests: a widget is shown offscreen at a fixed size and pixel ratio 1,
// grabbed, written to <build folder>/screenshots/<room>/<name>.png for people to look at, and
// probed for a few facts of its layout with a colour tolerance (antialiasing and blending move
// colours a little). No whole image is ever compared: fonts and styles may shift a pixel.
namespace mivo::testing {

// Where grabScreenshot writes the image of room and name.
std::filesystem::path screenshotPath(const QString& room, const QString& name);

// Shows the widget at size, lets it lay out and paint, grabs it (its children, dialogs of a
// navigator included) and writes the PNG. The image has exactly size pixels.
QImage grabScreenshot(QWidget& widget, QSize size, const QString& room, const QString& name);

// Each channel (red, green, blue) within tolerance of the other's.
bool sameColour(QColor a, QColor b, int tolerance = 8);
// The colour at a point (black outside the image).
QColor colourAt(const QImage& image, QPoint point);
// The share, 0 to 1, of the rectangle's pixels inside the image that have the colour.
double shareOfColour(const QImage& image, const QRect& rect, QColor colour, int tolerance = 8);
// The smallest rectangle holding every pixel of the colour (within `within`, the whole image by
// default), or none.
std::optional<QRect> boundingBoxOf(const QImage& image, QColor colour, int tolerance = 8,
                                   QRect within = QRect());

} // namespace mivo::testing
