#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>

class QPainter;

namespace mivo::design {

// The QR code of the data as one pixel per module, black on white, without a
// quiet zone: error-correction level L, the smallest version that holds the
// data. Throws FormatError with the encoder's reason when no version can hold
// it.
QImage qrModules(const QByteArray& data);

// Draws the modules into the square without smoothing, so that they stay
// sharp and touch without gaps.
void drawQrModules(QPainter& painter, const QImage& modules, const QRectF& square);

} // namespace mivo::design
