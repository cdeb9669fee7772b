#pragma once

#include "app/design/photo_filter.h"
#include "app/design/picture_frame.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace mivo::design {

// The picture in the file, decoded at full size and turned upright by its
// EXIF orientation; none when no file exists at the path. Throws FormatError
// naming the path and the reason when the file exists but cannot be read or
// decoded. Pictures of any size are accepted.
std::optional<QImage> decodePictureFile(const QString& path);

// The same picture, a JPEG decoded into the frame (the result shares the
// frame's pixels unless it had to be turned by a quarter); any other picture
// releases the frame first and gets an image of its own. The pixels are the
// same either way.
std::optional<QImage> decodePictureFile(const QString& path, PictureFrame& frame);

// The part of an image of that size that covers a box of that aspect: the
// full height and a centred slice of the width when the image is wider than
// the box, else the full width and a centred slice of the height.
QRectF coverCropRect(double imageWidth, double imageHeight, double boxWidth, double boxHeight);

// Draws the cover crop of the image onto the whole box with high-quality
// filtering, through the colour matrix when one is given.
void drawPictureCovering(QPainter& painter, const QImage& image, const QRectF& box,
                         const std::optional<ColorMatrix>& matrix);

// Decodes the file (into the frame when it can) and draws it covering the
// box; draws nothing when the file does not exist. The decoded picture is
// released before this returns, apart from the frame, which the next picture
// of the same size reuses.
void drawPictureFile(QPainter& painter, const QString& path, const QRectF& box,
                     const std::optional<ColorMatrix>& matrix, PictureFrame& frame);

} // namespace mivo::design
