#pragma once

#include "app/design/photo_filter.h"

#include <QImage>

namespace mivo::design {

// The image with the colour matrix applied to every pixel, on straight
// (not premultiplied) channel values 0..255, each output clamped to 0..255.
// The result is Format_ARGB32.
QImage applyColorMatrix(const QImage& image, const ColorMatrix& matrix);

} // namespace mivo::design
