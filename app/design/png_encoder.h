#pragma once

#include <QByteArray>
#include <QImage>

namespace mivo::design {

// The image as an 8-bit RGBA PNG (colour type 6, no interlacing). The rows
// are filtered and compressed in bands on several cores at once; the bands
// join into one zlib stream, as a single-threaded encoder would have written
// it apart from the block boundaries, so every PNG reader takes it.
// Throws FormatError when the image is empty or compression fails.
QByteArray encodeRgbaPng(const QImage& image);

} // namespace mivo::design
