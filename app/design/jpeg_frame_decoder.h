#pragma once

#include "app/design/picture_frame.h"

#include <QByteArray>

namespace mivo::design {

// Decodes a JPEG at full size with TurboJPEG straight into the frame, in the
// layout the painter draws from (RGB32), so that no conversion pass follows.
// The pixels are those Qt's JPEG reader gives (the same libjpeg-turbo with
// the same settings: accurate integer DCT, smooth chroma upsampling), widened
// to RGB32; the picture is not yet turned by its EXIF orientation. True when
// the frame holds the picture.
//
// False when TurboJPEG does not take the file: CMYK and YCCK pictures, which
// Qt converts its own way, and headers or data it cannot decode. The caller
// then decodes the file with Qt, which gives its own result or error.
bool decodeJpegIntoFrame(const QByteArray& bytes, PictureFrame& frame);

} // namespace mivo::design
