/*
 * Builds small pictures in memory, encodes them as JPEG or PNG bytes and reads such bytes back, so
 * that photo tests need no sample files. A test can make a RasterImage, hand it to an encoder,
 * splice an orientation tag into the JPEG, and later sample the decoded result with colourAt and
 * compare it with near. The encoders work directly on TurboJPEG, libjpeg and libpng, and turn a
 * failure reported by TurboJPEG or libpng into std::runtime_error. ScopedEnvironment stands apart:
 * it changes the environment of the whole process until it is destroyed.
 */
#include "core/hardware/tests/photo_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <png.h>
#include <stdexcept>
#include <turbojpeg.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace nativecore::hardware::testing {

RasterImage solidImage(std::uint32_t width, std::uint32_t height, Rgb colour) {
    RasterImage image(width, height, 3);
    // The rows lie packed without padding, so one run over the buffer in steps of three covers the
    // picture.
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = colour[0];
        image.pixels[i + 1] = colour[1];
        image.pixels[i + 2] = colour[2];
    }
    return image;
}

RasterImage solidGrey(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
    RasterImage image(width, height, 1);
    std::fill(image.pixels.begin(), image.pixels.end(), value);
    return image;
}

RasterImage quadrantImage(std::uint32_t width, std::uint32_t height) {
    RasterImage image(width, height, 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Integer division gives the odd column or row to the right or bottom half: a width of
            // 3001 has 1500 columns on the left and 1501 on the right.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            const Rgb colour = bottom ? (right ? white : blue) : (right ? green : red);
            std::copy(colour.begin(), colour.end(), image.row(y) + std::size_t{x} * 3);
        }
    }
    return image;
}

namespace {

// Compresses packed rows (the pitch of 0 tells TurboJPEG that there is no padding) and copies the
// result into a vector. The pixel buffer must match the pixel format, since its length is not
// passed on.
std::vector<std::uint8_t> turboJpeg(const std::uint8_t* pixels, std::uint32_t width,
                                    std::uint32_t height, int pixelFormat, int subsampling,
                                    int quality, int flags) {
    tjhandle handle = tjInitCompress();
    // With a null buffer and a size of 0 TurboJPEG allocates the output itself, so it has to be
    // released with tjFree and not with delete or free.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int status =
        tjCompress2(handle, pixels, static_cast<int>(width), 0, static_cast<int>(height),
                    pixelFormat, &out, &size, subsampling, quality, flags);
    // The handle is no longer needed once the status is known, and destroying it before the check
    // covers the failing path too.
    tjDestroy(handle);
    if (status != 0) {
        throw std::runtime_error("fixture JPEG could not be encoded");
    }
    std::vector<std::uint8_t> bytes(out, out + size);
    tjFree(out);
    return bytes;
}

// Anything but one channel is read as three bytes a pixel, so the image must be grey or RGB. The
// 4:2:0 sampling halves the colour resolution in both directions, which blurs colours next to an
// edge.
std::vector<std::uint8_t> cameraJpeg(const RasterImage& image, int quality, int flags) {
    const bool grey = image.channels == 1;
    return turboJpeg(image.pixels.data(), image.width, image.height, grey ? TJPF_GRAY : TJPF_RGB,
                     grey ? TJSAMP_GRAY : TJSAMP_420, quality, flags);
}

} // namespace

std::vector<std::uint8_t> encodeCameraJpeg(const RasterImage& image, int quality) {
    return cameraJpeg(image, quality, 0);
}

std::vector<std::uint8_t> encodeProgressiveJpeg(const RasterImage& image, int quality) {
    return cameraJpeg(image, quality, TJFLAG_PROGRESSIVE);
}

namespace {

// Ink with the most black that the colour allows (grey component replacement), as prepress
// programs separate a picture, in inverted form (255 is no ink).
std::vector<std::uint8_t> separate(const RasterImage& rgb) {
    std::vector<std::uint8_t> cmyk(std::size_t{rgb.width} * rgb.height * 4);
    for (std::size_t p = 0; p < std::size_t{rgb.width} * rgb.height; ++p) {
        const std::uint8_t* in = rgb.pixels.data() + p * 3;
        std::uint8_t* out = cmyk.data() + p * 4;
        // The lightest channel fixes the black ink and the other channels are scaled against it.
        // For (200, 100, 50) black is 55, and the inks are 0, (25500 + 100) / 200 = 128 and (38250
        // + 100) / 200 = 191, so the stored bytes are 255, 127, 64 and 200.
        const int lightest = std::max({in[0], in[1], in[2]});
        const int black = 255 - lightest;
        for (int c = 0; c < 3; ++c) {
            // Adding half the divisor rounds to the nearest value. Pure black has a lightest
            // channel of 0, which would divide by zero, so it gets no coloured ink and is carried
            // by the black component alone.
            const int ink =
                lightest == 0 ? 0 : (255 * (lightest - in[c]) + lightest / 2) / lightest;
            out[c] = static_cast<std::uint8_t>(255 - ink);
        }
        out[3] = static_cast<std::uint8_t>(255 - black);
    }
    return cmyk;
}

// Stores the four components as they come, because input and file colour space are both CMYK and
// libjpeg then converts nothing. It is used for the forms that TurboJPEG does not write.
std::vector<std::uint8_t> encodeWithLibjpeg(const std::vector<std::uint8_t>& cmyk,
                                            std::uint32_t width, std::uint32_t height,
                                            bool adobeMarker, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so no status is checked
    // below.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults depend on the input colour space and so come after it. Both this call and
    // jpeg_set_colorspace set the marker flag themselves, so the flag must be overwritten after
    // them or cmykWithoutMarker would still get a marker.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    cinfo.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop. The const_cast is
    // there because the interface takes non-const rows, though it only reads them.
    while (cinfo.next_scanline < height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(cmyk.data() + std::size_t{cinfo.next_scanline} * width * 4);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The buffer and its size are final only after jpeg_finish_compress. jpeg_destroy_compress
    // does not release the buffer, which comes from malloc and is left to the caller.
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

} // namespace

std::vector<std::uint8_t> encodeCmykJpeg(const RasterImage& rgb, CmykJpeg form, int quality) {
    if (rgb.channels != 3) {
        throw std::runtime_error("fixture CMYK JPEGs are made from RGB pictures");
    }
    const std::vector<std::uint8_t> cmyk = separate(rgb);
    // TurboJPEG turns CMYK input into YCCK by itself, so only that form takes the path at the end,
    // with 4:4:4 sampling to keep full resolution.
    if (form != CmykJpeg::adobeYcck) {
        return encodeWithLibjpeg(cmyk, rgb.width, rgb.height, form == CmykJpeg::adobeCmyk, quality);
    }
    return turboJpeg(cmyk.data(), rgb.width, rgb.height, TJPF_CMYK, TJSAMP_444, quality, 0);
}

std::vector<std::uint8_t> withExifOrientation(const std::vector<std::uint8_t>& jpeg,
                                              int orientation, bool littleEndian) {
    // Both helpers follow the byte order of the TIFF block: 0x0112 becomes 12 01 in little-endian
    // and 01 12 in big-endian order.
    auto u16 = [&](std::vector<std::uint8_t>& v, unsigned value) {
        if (littleEndian) {
            v.push_back(value & 0xFF);
            v.push_back(value >> 8);
        } else {
            v.push_back(value >> 8);
            v.push_back(value & 0xFF);
        }
    };
    auto u32 = [&](std::vector<std::uint8_t>& v, unsigned value) {
        if (littleEndian) {
            u16(v, value & 0xFFFF);
            u16(v, value >> 16);
        } else {
            u16(v, value >> 16);
            u16(v, value & 0xFFFF);
        }
    };
    std::vector<std::uint8_t> tiff;
    tiff.push_back(littleEndian ? 'I' : 'M');
    tiff.push_back(littleEndian ? 'I' : 'M');
    u16(tiff, 42);
    u32(tiff, 8); // IFD0 right after the header
    u16(tiff, 2); // two entries: a resolution unit first, so the tag is not at the front
    u16(tiff, 0x0128);
    u16(tiff, 3);
    u32(tiff, 1);
    u16(tiff, 2);
    u16(tiff, 0);
    u16(tiff, 0x0112); // orientation, SHORT, one value
    u16(tiff, 3);
    u32(tiff, 1);
    // A SHORT fills only the first two bytes of the four-byte value field in either byte order, so
    // the two zero bytes follow it as padding.
    u16(tiff, static_cast<unsigned>(orientation));
    u16(tiff, 0);
    u32(tiff, 0); // no next IFD

    std::vector<std::uint8_t> segment{0xFF, 0xE1};
    // The length counts its own two bytes, the six of the identifier and the TIFF block, but not
    // the marker. The block is 8 + 2 + 2 * 12 + 4 = 38 bytes, which gives 46. JPEG lengths are
    // big-endian whatever the order inside the block.
    const std::size_t length = 2 + 6 + tiff.size();
    segment.push_back(static_cast<std::uint8_t>(length >> 8));
    segment.push_back(static_cast<std::uint8_t>(length & 0xFF));
    const char exif[] = {'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), exif, exif + 6);
    segment.insert(segment.end(), tiff.begin(), tiff.end());

    // The first two bytes are the SOI marker, so the input must hold at least those.
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::vector<std::uint8_t> encodePng(const RasterImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = image.channels == 1   ? PNG_FORMAT_GRAY
                 : image.channels == 2 ? PNG_FORMAT_GA
                 : image.channels == 3 ? PNG_FORMAT_RGB
                                       : PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call has no buffer and only reports the size needed; the second writes and sets
    // the size to what was used, hence the resize. A row stride of 0 means packed rows.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
        throw std::runtime_error("fixture PNG size unknown");
    }
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
        throw std::runtime_error("fixture PNG could not be encoded");
    }
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint8_t> encodeFlatPng16(std::uint32_t width, std::uint32_t height,
                                          std::array<std::uint16_t, 3> colour) {
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this must be set before the first call that
    // can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("fixture 16-bit PNG could not be encoded");
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(std::size_t{width} * 6);
    // The picture is flat, so one row of six bytes a pixel is prepared and written for each line.
    for (std::uint32_t x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
            row[x * 6 + c * 2] = static_cast<std::uint8_t>(colour[c] >> 8); // big-endian samples
            row[x * 6 + c * 2 + 1] = static_cast<std::uint8_t>(colour[c] & 0xFF);
        }
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

Rgb colourAt(const RasterImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.row(y) + std::size_t{x} * image.channels;
    // Grey is repeated in all three channels, and an alpha channel is ignored. The point must lie
    // inside the image, as nothing checks it.
    if (image.channels < 3) {
        return {p[0], p[0], p[0]};
    }
    return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
    for (int c = 0; c < 3; ++c) {
        // A difference equal to the tolerance still passes: with 12, the values 255 and 243 are
        // near and 255 and 242 are not.
        if (std::abs(int{a[c]} - int{b[c]}) > tolerance) {
            return false;
        }
    }
    return true;
}

JpegFacts jpegFacts(const std::vector<std::uint8_t>& jpeg) {
    tjhandle handle = tjInitDecompress();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    // Only the header is read, so a file with damaged picture data can still give its facts.
    const int status = tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &width, &height,
                                           &subsampling, &colorspace);
    tjDestroy(handle);
    if (status != 0) {
        throw std::runtime_error("not a JPEG");
    }
    return {width, height, subsampling == TJSAMP_GRAY, subsampling == TJSAMP_444};
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. An
    // empty previous_ means the variable was unset, which differs from set to an empty text, and
    // the destructor then unsets it again.
    if (const char* old = std::getenv(name_.c_str())) {
        previous_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

} // namespace nativecore::hardware::testing
