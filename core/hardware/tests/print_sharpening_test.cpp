#include "core/hardware/image_codec.h"
#include "core/hardware/print_sharpening.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "core/hardware/tests/print_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nativecore::hardware {
namespace {

TEST(PrintSharpeningTest, ASampleMovesAwayFromItsBlurredValueBeyondTheNoiseThreshold) {
    struct Case {
        int source;
        int blurred;
        int expected;
    };
    const Case cases[] = {
        {100, 100, 100}, {100, 98, 100}, {100, 102, 100}, // |d| <= 2 keeps the source
        {100, 97, 101},                                   // 100 + 1.05
        {97, 100, 96},                                    // 97 - 1.05
        {110, 100, 114},                                  // 110 + 3.5, half away from zero
        {90, 100, 86},                                    // 90 - 3.5
        {250, 200, 255},                                  // clamped
        {5, 60, 0},                                       // clamped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unsharpSample(static_cast<std::uint8_t>(c.source),
                                static_cast<std::uint8_t>(c.blurred)),
                  c.expected)
            << c.source << " over " << c.blurred;
    }
}

TEST(PrintSharpeningTest, TheBlurSpreadsAPointByTheThreeTapWeightsAndKeepsFlatAreas) {
    RasterImage point = testing::solidGrey(5, 5, 0);
    point.row(2)[2] = 255;
    const RasterImage blurred = gaussianBlurForSharpening(point);
    EXPECT_EQ(blurred.row(2)[2], 69); // 255 * 0.522 * 0.522
    EXPECT_EQ(blurred.row(2)[1], 32); // 255 * 0.522 * 0.239
    EXPECT_EQ(blurred.row(1)[1], 15); // 255 * 0.239 * 0.239
    EXPECT_EQ(blurred.row(0)[2], 0);

    const RasterImage flat = testing::solidImage(4, 3, {10, 200, 90});
    EXPECT_EQ(gaussianBlurForSharpening(flat).pixels, flat.pixels) << "borders repeat";
    EXPECT_EQ(unsharpMask(flat).pixels, flat.pixels);
}

TEST(PrintSharpeningTest, TheCopyIsAPrivatePngInTheTemporaryFolder) {
    testing_support::PrintTestFolders folders;
    const auto source =
        folders.write("photo.jpg", testing::encodeCameraJpeg(testing::quadrantImage(40, 20)));
    const auto made = sharpen_for_print(source, folders.folders());
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(made));
    const auto& copy = std::get<std::filesystem::path>(made);
    EXPECT_EQ(copy.parent_path(), folders.temp());
    struct stat info {};
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const RasterImage decoded = decodeImage(testing::fileBytes(copy));
    EXPECT_EQ(detectImageFormat(testing::fileBytes(copy)), ImageFormat::png);
    EXPECT_EQ(decoded.width, 40u);
    EXPECT_EQ(decoded.height, 20u);
    EXPECT_EQ(decoded.channels, 3);

    const auto second = sharpen_for_print(source, folders.folders());
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(second));
    EXPECT_NE(std::get<std::filesystem::path>(second), copy) << "every copy has its own name";
}

TEST(PrintSharpeningTest, WhatCannotBeDecodedLeavesNoFileAndSaysWhy) {
    testing_support::PrintTestFolders folders;
    for (const auto& source :
         {folders.write("notes.txt", {'h', 'e', 'l', 'l', 'o'}), folders.root() / "missing.png"}) {
        const auto made = sharpen_for_print(source, folders.folders());
        ASSERT_TRUE(std::holds_alternative<std::string>(made)) << source;
        EXPECT_FALSE(std::get<std::string>(made).empty());
    }
    EXPECT_TRUE(folders.tempFiles().empty());
}

} // namespace
} // namespace nativecore::hardware
