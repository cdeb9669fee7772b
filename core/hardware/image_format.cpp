/*
 * Tells which image format a byte buffer holds by comparing its first bytes with a table of
 * signatures, and turns away what the decoder cannot take. requireReadableFormat asks
 * detectImageFormat, which takes the first table entry that matches accepts, and words its error
 * with imageFormatName. Nothing past the signature is looked at, so a recognised file may still
 * fail to decode.
 */
#include "core/hardware/image_format.h"

#include "core/hardware/photo_error.h"

#include <algorithm>
#include <array>
#include <string>

namespace nativecore::hardware {
namespace {

struct Signature {
    std::size_t offset;
    // The view carries its own length, so zero bytes count: "II*\0"sv is four bytes long. Without
    // the sv suffix the text would end at its first zero, leaving the ICO entry empty and matching
    // any input.
    std::string_view magic;
    ImageFormat format;
};

using namespace std::string_view_literals;

// Checked in order; every signature lies within the first 16 bytes.
constexpr std::array signatures{
    Signature{0, "\xFF\xD8\xFF"sv, ImageFormat::jpeg},
    Signature{0, "\x89PNG\r\n\x1A\n"sv, ImageFormat::png},
    Signature{0, "GIF87a"sv, ImageFormat::gif},
    Signature{0, "GIF89a"sv, ImageFormat::gif},
    Signature{0, "BM"sv, ImageFormat::bmp},
    Signature{0, "II*\0"sv, ImageFormat::tiff},
    Signature{0, "MM\0*"sv, ImageFormat::tiff},
    Signature{8, "WEBP"sv, ImageFormat::webp},
    Signature{0, "\0\0\1\0"sv, ImageFormat::ico},
    Signature{0, "qoif"sv, ImageFormat::qoi},
    Signature{4, "ftypavif"sv, ImageFormat::avif},
    Signature{0, "P1"sv, ImageFormat::pnm},
    Signature{0, "P2"sv, ImageFormat::pnm},
    Signature{0, "P3"sv, ImageFormat::pnm},
    Signature{0, "P4"sv, ImageFormat::pnm},
    Signature{0, "P5"sv, ImageFormat::pnm},
    Signature{0, "P6"sv, ImageFormat::pnm},
};

bool matches(std::span<const std::uint8_t> head, const Signature& signature) {
    // Too short a buffer is a mismatch, which also keeps the comparison inside the span: "WEBP" at
    // offset 8 needs 12 bytes.
    if (head.size() < signature.offset + signature.magic.size()) {
        return false;
    }
    // The cast matters where char is signed: there '\xFF' is -1 and would not equal the byte 255.
    return std::equal(signature.magic.begin(), signature.magic.end(),
                      head.begin() + static_cast<std::ptrdiff_t>(signature.offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

} // namespace

ImageFormat detectImageFormat(std::span<const std::uint8_t> bytes) {
    // span::first must not be asked for more bytes than there are, so shorter input, even empty,
    // keeps its own size.
    const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 16));
    // WebP also needs its RIFF container at the start.
    for (const auto& signature : signatures) {
        if (matches(head, signature)) {
            if (signature.format == ImageFormat::webp &&
                !matches(head, Signature{0, "RIFF"sv, ImageFormat::webp})) {
                continue;
            }
            return signature.format;
        }
    }
    return ImageFormat::unknown;
}

std::string_view imageFormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::jpeg:
        return "JPEG";
    case ImageFormat::png:
        return "PNG";
    case ImageFormat::gif:
        return "GIF";
    case ImageFormat::bmp:
        return "BMP";
    case ImageFormat::tiff:
        return "TIFF";
    case ImageFormat::webp:
        return "WebP";
    case ImageFormat::ico:
        return "ICO";
    case ImageFormat::qoi:
        return "QOI";
    case ImageFormat::avif:
        return "AVIF";
    case ImageFormat::pnm:
        return "PNM";
    case ImageFormat::unknown:
        break;
    }
    return "unknown";
}

ImageFormat requireReadableFormat(std::span<const std::uint8_t> bytes) {
    const ImageFormat format = detectImageFormat(bytes);
    if (format == ImageFormat::unknown) {
        throw PhotoError(PhotoErrorKind::unknownFormat,
                         "The image format could not be determined.");
    }
    // A known format gets its own error kind and is named: "GIF89a" leads to "The image format GIF
    // is not supported."
    if (format != ImageFormat::jpeg && format != ImageFormat::png) {
        throw PhotoError(PhotoErrorKind::unsupportedFormat,
                         "The image format " + std::string(imageFormatName(format)) +
                             " is not supported.");
    }
    return format;
}

} // namespace nativecore::hardware
