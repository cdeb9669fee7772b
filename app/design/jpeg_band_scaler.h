#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>

namespace mivo::design {

// The area of a JPEG, decoded at full size and reduced to `size` by area averaging, without the
// decoded picture ever being held: the rows are decoded a band at a time into a small ring, and
// each band is reduced on a helper thread while the next one is decoded. For a print's photo
// cell this replaces the full-size frame (96 MB for 24 megapixels), the system's zeroing of it
// and the separate pass that scales it.
//
// The pixels are exactly those of QImage::scaled(size, Qt::IgnoreAspectRatio,
// Qt::SmoothTransformation) over that area of the picture decoded to RGB32 (the same decoder and
// settings as the frame's: accurate integer transform, smooth chroma upsampling), whose area
// averaging this follows step by step in the same integer arithmetic. Only reductions in both
// directions are done here (size smaller than the area both ways), the picture as stored (the
// caller turns nothing). An RGB32 image; none when the decoder does not take the file (CMYK,
// YCCK, data it cannot decode): the caller then decodes it the usual way, which gives its own
// result or error.
std::optional<QImage> decodeJpegAreaScaled(const QByteArray& bytes, const QRect& area, QSize size);

// The stored size of a JPEG that decodeJpegAreaScaled takes; none for one it does not.
std::optional<QSize> jpegAreaScalerSize(const QByteArray& bytes);

// Reductions started from now on use the narrower vector code that every x86-64 processor has,
// rather than the widest this one has, so that tests cover both; false goes back.
void reduceWithNarrowVectorsOnly(bool narrow);

} // namespace mivo::design
