#include "core/hardware/jpeg_decoder.h"

#include "core/hardware/photo_error.h"
#include "core/hardware/turbojpeg_handle.h"

#include <string>

namespace nativecore::hardware {
namespace {

[[noreturn]] void failJpegDecode(const std::string& what) {
    throw PhotoError(PhotoErrorKind::decodeFailed, what);
}

TjHandle newDecompressor() {
    TjHandle handle(tjInitDecompress());
    if (!handle) {
        failJpegDecode(std::string("The JPEG decoder could not start: ") + tjGetErrorStr2(nullptr));
    }
    return handle;
}

JpegColours coloursOf(int colorspace) {
    switch (colorspace) {
    case TJCS_GRAY:
        return JpegColours::grey;
    case TJCS_CMYK:
    case TJCS_YCCK:
        return JpegColours::ink;
    default:
        return JpegColours::colour;
    }
}

int pixelFormatFor(JpegColours colours) {
    switch (colours) {
    case JpegColours::grey:
        return TJPF_GRAY;
    case JpegColours::ink:
        return TJPF_CMYK;
    case JpegColours::colour:
        break;
    }
    return TJPF_RGB;
}

// Four samples a pixel become three in place, front to back: pixel p is read from 4p before
// 3p..3p+2 is written, and that never reaches the next pixel's samples.
void inkToRgbInPlace(RasterImage& image) {
    const std::size_t pixels = std::size_t{image.width} * image.height;
    std::uint8_t* data = image.pixels.data();
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint8_t ink[4] = {data[p * 4], data[p * 4 + 1], data[p * 4 + 2],
                                     data[p * 4 + 3]};
        cmykToRgb(ink, data + p * 3);
    }
    image.channels = 3;
    // Shrinking keeps the buffer: a copy to a tight one would need both at once.
    image.pixels.resize(pixels * 3);
}

} // namespace

JpegFrame readJpegFrame(std::span<const std::uint8_t> jpeg) {
    const TjHandle handle = newDecompressor();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    // A warning fails here too (TurboJPEG reports it as a failure of the call).
    if (tjDecompressHeader3(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                            &width, &height, &subsampling, &colorspace) != 0) {
        failJpegDecode(std::string("The JPEG header could not be read: ") +
                       tjGetErrorStr2(handle.get()));
    }
    return {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
            coloursOf(colorspace)};
}

RasterImage decodeJpegPixels(std::span<const std::uint8_t> jpeg, const JpegFrame& frame) {
    const TjHandle handle = newDecompressor();
    const auto channels = static_cast<int>(decodingBytesPerPixel(frame.colours));
    RasterImage image(frame.width, frame.height, channels);
    // A warning means data the decoder had to make up or skip: the call fails with its text
    // (TJERR_WARNING), and stops right there instead of decoding the rest for nothing.
    // Progressive files with absurd scan counts are refused rather than decoded for minutes.
    if (tjDecompress2(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                      image.pixels.data(), static_cast<int>(frame.width), 0,
                      static_cast<int>(frame.height), pixelFormatFor(frame.colours),
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        failJpegDecode(std::string("The JPEG could not be decoded: ") +
                       tjGetErrorStr2(handle.get()));
    }
    // TurboJPEG hands ink over as the file stores it and does not say whether an Adobe marker
    // was present. Inverted ink is what Adobe's programs write and the form four-component JPEGs
    // come in (libjpeg, too, writes it with the marker by default), so every ink file is read so.
    if (frame.colours == JpegColours::ink) {
        inkToRgbInPlace(image);
    }
    return image;
}

void cmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb) {
    const unsigned k = cmyk[3];
    for (int c = 0; c < 3; ++c) {
        // C k / 255 is never exactly a half (255 is odd): adding 127 rounds to the nearest.
        rgb[c] = static_cast<std::uint8_t>((cmyk[c] * k + 127u) / 255u);
    }
}

} // namespace nativecore::hardware
