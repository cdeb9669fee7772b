#pragma once

#include <QByteArray>

class QImage;

namespace mivo::shell {

// The mean luma (0.299 R + 0.587 G + 0.114 B, 0..255) of RGBA pixels, 4 bytes each; the fourth
// byte and any bytes after the last whole pixel are ignored; 0 with no whole pixel.
double meanLumaOfRgba(const QByteArray& bytes);

// The image's pixels as RGBA bytes, 4 a pixel, row after row without padding.
QByteArray rgbaBytesOf(const QImage& image);

} // namespace mivo::shell
