#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace mivo::admin {

// The icons of the gallery pieces, drawn as vector shapes in one colour, so that they need no
// image files and stay sharp at every size and pixel ratio.
enum class GalleryIcon { cloud, print, qrCode, minus, plus, brokenImage };

// Draws the icon into the largest square centred in the box.
void paintGalleryIcon(QPainter& painter, GalleryIcon icon, const QRectF& box, QColor colour);

// The missing-picture sign: a broken-image icon of 42 logical pixels in a pale colour, centred
// in the box; shown where a photo cannot be read.
void paintGalleryMissingPreview(QPainter& painter, const QRectF& box);

// The icon as a QIcon of that logical size, for buttons.
QIcon galleryIcon(GalleryIcon icon, QColor colour, int pixels);

} // namespace mivo::admin
