/*
 * Tests that the orientation tag is found in JPEG and PNG bytes, and that a missing or damaged tag
 * gives no value instead of an error. The inputs are small encoded pictures whose metadata is
 * added or broken at fixed byte offsets, so the tests depend on where the fixture puts the Exif
 * segment.
 */
#include "core/hardware/exif_orientation.h"
#include "core/hardware/tests/photo_fixtures.h"

#include <gtest/gtest.h>

namespace nativecore::hardware {
namespace {

using namespace testing;

TEST(ExifOrientation, ReadsTheTagInBothByteOrders) {
    const auto plain = encodeCameraJpeg(solidImage(8, 8, red));
    EXPECT_EQ(readJpegOrientation(plain), std::nullopt);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        EXPECT_EQ(readJpegOrientation(withExifOrientation(plain, orientation, false)), orientation);
        EXPECT_EQ(readJpegOrientation(withExifOrientation(plain, orientation, true)), orientation);
    }
}

TEST(ExifOrientation, DamagedMetadataCountsAsUpright) {
    const auto plain = encodeCameraJpeg(solidImage(8, 8, red));
    auto outOfRange = withExifOrientation(plain, 9);
    auto zero = withExifOrientation(plain, 0);
    auto badTiff = withExifOrientation(plain, 6);
    // Skips the start marker (2), the segment's marker and length (4) and the Exif identifier (6),
    // which leads to the first byte of the TIFF header.
    badTiff[2 + 4 + 6] = 'X'; // byte order mark
    auto cutSegment = withExifOrientation(plain, 6);
    // Twenty bytes end right after the 8-byte TIFF header, before the directory that holds the
    // tag.
    cutSegment.resize(20);
    for (const auto& bytes : {outOfRange, zero, badTiff, cutSegment}) {
        EXPECT_EQ(readJpegOrientation(bytes), std::nullopt);
    }
}

TEST(ExifOrientation, ReadsThePngExifChunk) {
    const auto png = encodePng(solidImage(4, 4, red));
    EXPECT_EQ(readPngOrientation(png), std::nullopt);
    // An eXIf chunk after IHDR (8 + 25 bytes); the reader does not check the CRC.
    const std::vector<std::uint8_t> tiff{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0,
                                         3,   0,   0, 0,  1, 0, 6, 0, 0, 0, 0,    0,    0};
    // A PNG chunk is a big-endian length, a type, the data and a CRC. The 26 data bytes fit the
    // lowest length byte.
    std::vector<std::uint8_t> chunk{0,   0,   0,   static_cast<std::uint8_t>(tiff.size()),
                                    'e', 'X', 'I', 'f'};
    chunk.insert(chunk.end(), tiff.begin(), tiff.end());
    chunk.insert(chunk.end(), {0, 0, 0, 0});
    auto withChunk = png;
    withChunk.insert(withChunk.begin() + 33, chunk.begin(), chunk.end());
    EXPECT_EQ(readPngOrientation(withChunk), 6);
}

} // namespace
} // namespace nativecore::hardware
