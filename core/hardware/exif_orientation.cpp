/*
 * Finds the orientation tag by walking the container's segments or chunks to the EXIF block and
 * then the entries of that block's first directory. The JPEG and PNG readers only locate the block
 * and hand its bytes to the TIFF reader, which judges the value. Lengths and offsets come from the
 * file, so they are checked against the bytes at hand before they are followed.
 */
#include "core/hardware/exif_orientation.h"

#include <cstring>

namespace nativecore::hardware {
namespace {

constexpr std::uint16_t orientationTag = 0x0112;
constexpr std::uint16_t shortType = 3;

std::uint32_t bigEndian16(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before the shift; as a plain int, a first byte of 0x80 or
    // more would be shifted into the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

} // namespace

std::optional<int> readTiffOrientation(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8) {
        return std::nullopt;
    }
    bool little = false;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        little = true;
    } else if (!(tiff[0] == 'M' && tiff[1] == 'M')) {
        return std::nullopt;
    }
    // Neither this nor read32 checks its range, so callers must first make sure that the bytes at
    // the offset exist.
    auto read16 = [&](std::size_t at) -> std::uint32_t {
        return little ? (std::uint32_t{tiff[at + 1]} << 8) | tiff[at] : bigEndian16(&tiff[at]);
    };
    auto read32 = [&](std::size_t at) -> std::uint32_t {
        return little ? (read16(at + 2) << 16) | read16(at) : bigEndian32(&tiff[at]);
    };
    if (read16(2) != 42) {
        return std::nullopt;
    }
    const std::size_t ifd = read32(4);
    // The first test keeps the subtraction from wrapping below zero.
    if (ifd > tiff.size() || tiff.size() - ifd < 2) {
        return std::nullopt;
    }
    const std::size_t count = read16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        // The directory starts with a two-byte count, followed by entries of 12 bytes: with ifd at
        // 8, entry 1 starts at 8 + 2 + 12 = 22.
        const std::size_t entry = ifd + 2 + i * 12;
        if (entry + 12 > tiff.size()) {
            return std::nullopt;
        }
        if (read16(entry) != orientationTag) {
            continue;
        }
        if (read16(entry + 2) != shortType || read32(entry + 4) < 1) {
            return std::nullopt;
        }
        // A short value sits in the first two bytes of the four-byte value field in either byte
        // order, so it is read with read16.
        const auto value = static_cast<int>(read16(entry + 8));
        if (value < 1 || value > 8) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

std::optional<int> readJpegOrientation(std::span<const std::uint8_t> jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        return std::nullopt;
    }
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF) {
            return std::nullopt;
        }
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) { // start of scan or end: no more metadata
            return std::nullopt;
        }
        const std::size_t length = bigEndian16(&jpeg[at + 2]);
        if (length < 2 || at + 2 + length > jpeg.size()) {
            return std::nullopt;
        }
        const std::uint8_t* body = &jpeg[at + 4];
        const std::size_t bodyLength = length - 2;
        if (marker == 0xE1 && bodyLength >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            return readTiffOrientation(std::span(body + 6, bodyLength - 6));
        }
        // The length includes its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next one at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<int> readPngOrientation(std::span<const std::uint8_t> png) {
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::size_t length = bigEndian32(&png[at]);
        // A chunk has 12 bytes around its data: length, type and checksum. The loop condition
        // guarantees that they are present, so the subtraction cannot wrap.
        if (length > png.size() - at - 12) {
            return std::nullopt;
        }
        const std::uint8_t* type = &png[at + 4];
        if (std::memcmp(type, "eXIf", 4) == 0) {
            return readTiffOrientation(std::span(&png[at + 8], length));
        }
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) {
            return std::nullopt;
        }
        at += 12 + length;
    }
    return std::nullopt;
}

} // namespace nativecore::hardware
