#include "app/design/jpeg_frame_decoder.h"

#include <QtGlobal>
#include <memory>
#include <turbojpeg.h>

namespace mivo::design {
namespace {

struct DecompressorCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Decompressor = std::unique_ptr<void, DecompressorCloser>;

// RGB32 is one 0xffRRGGBB word per pixel in the machine's byte order.
constexpr int rgb32PixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;

} // namespace

bool decodeJpegIntoFrame(const QByteArray& bytes, PictureFrame& frame) {
    const Decompressor handle(tjInitDecompress());
    if (!handle) {
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) !=
            0 ||
        colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        return false;
    }
    QImage& target = frame.reuse(width, height);
    if (target.isNull()) {
        return false;
    }
    // Warnings (a damaged or cut-off stream) leave the picture as far as it
    // could be decoded, as Qt's reader does; errors leave nothing usable.
    const bool failed =
        tjDecompress2(handle.get(), data, size, target.bits(), width,
                      static_cast<int>(target.bytesPerLine()), height, rgb32PixelFormat, 0) != 0 &&
        tjGetErrorCode(handle.get()) != TJERR_WARNING;
    frame.finishMapping();
    return !failed;
}

} // namespace mivo::design
