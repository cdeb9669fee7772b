#include "core/hardware/image_transforms.h"

#include <algorithm>
#include <cstring>

namespace nativecore::hardware {
namespace {

// Where the upright picture's pixel (x, y) comes from in the stored picture, as one affine map
// per orientation: source = origin + x * stepX + y * stepY (in stored pixel coordinates).
struct SourceMap {
    long originX, originY;
    long xFromX, yFromX; // stored step for one upright column
    long xFromY, yFromY; // stored step for one upright row
};

SourceMap mapFor(int orientation, long w, long h) {
    // w, h: the stored size.
    switch (orientation) {
    case 2: // mirrored left to right
        return {w - 1, 0, -1, 0, 0, 1};
    case 3: // turned by 180 degrees
        return {w - 1, h - 1, -1, 0, 0, -1};
    case 4: // mirrored top to bottom
        return {0, h - 1, 1, 0, 0, -1};
    case 5: // transposed: a quarter turn clockwise, then mirrored
        return {0, 0, 0, 1, 1, 0};
    case 6: // a quarter turn clockwise
        return {0, h - 1, 0, -1, 1, 0};
    case 7: // three quarters clockwise, then mirrored
        return {w - 1, h - 1, 0, -1, -1, 0};
    case 8: // three quarters clockwise
        return {w - 1, 0, 0, 1, -1, 0};
    default:
        return {0, 0, 1, 0, 0, 1};
    }
}

// Applies the map in tiles so that the quarter turns read the source with some locality.
template <int C>
void remap(const RasterImage& in, RasterImage& out, const SourceMap& m) {
    constexpr std::uint32_t tile = 64;
    const long inStride = static_cast<long>(in.rowBytes());
    const long stepX = m.xFromX * C + m.yFromX * inStride;
    for (std::uint32_t ty = 0; ty < out.height; ty += tile) {
        for (std::uint32_t tx = 0; tx < out.width; tx += tile) {
            const std::uint32_t yEnd = std::min(out.height, ty + tile);
            const std::uint32_t xEnd = std::min(out.width, tx + tile);
            for (std::uint32_t y = ty; y < yEnd; ++y) {
                const long sx = m.originX + m.xFromY * y + m.xFromX * tx;
                const long sy = m.originY + m.yFromY * y + m.yFromX * tx;
                const std::uint8_t* src = in.pixels.data() + sy * inStride + sx * C;
                std::uint8_t* dst = out.row(y) + std::size_t{tx} * C;
                for (std::uint32_t x = tx; x < xEnd; ++x) {
                    std::memcpy(dst, src, C);
                    dst += C;
                    src += stepX;
                }
            }
        }
    }
}

} // namespace

int orientationWithMirror(int orientation, bool mirror) {
    if (orientation < 1 || orientation > 8) {
        orientation = 1;
    }
    // Mirroring the upright picture left to right after each orientation gives another of the
    // eight; this table pairs them.
    constexpr int mirrored[9] = {2, 2, 1, 4, 3, 6, 5, 8, 7};
    return mirror ? mirrored[orientation] : orientation;
}

RasterImage orientUpright(RasterImage image, int orientation, bool mirror) {
    orientation = orientationWithMirror(orientation, mirror);
    if (orientation == 1) {
        return image;
    }
    const bool swap = orientation >= 5;
    RasterImage out(swap ? image.height : image.width, swap ? image.width : image.height,
                    image.channels);
    const SourceMap map = mapFor(orientation, image.width, image.height);
    switch (image.channels) {
    case 1:
        remap<1>(image, out, map);
        break;
    case 2:
        remap<2>(image, out, map);
        break;
    case 3:
        remap<3>(image, out, map);
        break;
    default:
        remap<4>(image, out, map);
        break;
    }
    return out;
}

RasterImage toRgb(RasterImage image) {
    if (image.channels == 3) {
        return image;
    }
    RasterImage out(image.width, image.height, 3);
    const std::size_t count = std::size_t{image.width} * image.height;
    const std::uint8_t* src = image.pixels.data();
    std::uint8_t* dst = out.pixels.data();
    const int c = image.channels;
    for (std::size_t i = 0; i < count; ++i, src += c, dst += 3) {
        if (c <= 2) {
            dst[0] = dst[1] = dst[2] = src[0];
        } else {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return out;
}

RasterImage toGrey(RasterImage image) {
    if (image.channels == 1) {
        return image;
    }
    RasterImage out(image.width, image.height, 1);
    const std::size_t count = std::size_t{image.width} * image.height;
    const std::uint8_t* src = image.pixels.data();
    const int c = image.channels;
    for (std::size_t i = 0; i < count; ++i, src += c) {
        if (c == 2) {
            out.pixels[i] = src[0];
        } else {
            out.pixels[i] = static_cast<std::uint8_t>(
                (2126u * src[0] + 7152u * src[1] + 722u * src[2]) / 10000u);
        }
    }
    return out;
}

} // namespace nativecore::hardware
