/*
 * Checks which picture the preview shows as photos come, go, repeat and fail. Two tests pass in a
 * held decoder, whose results the test releases by hand, so decodes can finish in a chosen order;
 * the last uses the default decoder on a real PNG and looks at the drawn pixels.
 */
#include "app/shell/captured_photo_preview.h"
#include "app/shell/held_decoder_for_test.h"
#include "testing/screenshots.h"

#include <QBuffer>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

using devices::CapturedPhoto;

// The path is the same for every photo, so only the bytes tell two of them apart. They need not be
// a real JPEG, since the held decoder's results are supplied by the test.
CapturedPhoto photo(const char* bytes) {
    return CapturedPhoto("/photos/a.jpg", QByteArray(bytes), "image/jpeg");
}

QImage filled(QColor colour, QSize size = QSize(96, 64)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(CapturedPhotoPreview, WithoutAPhotoShowsOnlyTheBackground) {
    HeldDecoder held;
    CapturedPhotoPreview preview(std::nullopt, ImageFit::contain, Qt::black, held.decoder());
    const QImage shot =
        testing::grabScreenshot(preview, QSize(400, 300), "shell", "captured_photo_none");
    EXPECT_DOUBLE_EQ(testing::shareOfColour(shot, shot.rect(), Qt::black, 0), 1.0);
    EXPECT_TRUE(held.calls.empty());
    EXPECT_EQ(preview.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(preview.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

TEST(CapturedPhotoPreview, KeepsThePreviousPictureUntilTheNewOneIsDecoded) {
    HeldDecoder held;
    CapturedPhotoPreview preview(photo("first"), ImageFit::contain, Qt::black, held.decoder());
    // The constructor goes through setPhoto, so the first decode is requested before any other
    // call.
    ASSERT_EQ(held.calls.size(), 1u);
    EXPECT_EQ(held.calls[0].width, CapturedPhotoPreview::kPictureWidth);
    HeldDecoder::finish(held.calls[0], filled(Qt::red));
    EXPECT_EQ(preview.shownImage().pixel(0, 0), QColor(Qt::red).rgb());

    preview.setPhoto(photo("second"));
    EXPECT_EQ(preview.shownImage().pixel(0, 0), QColor(Qt::red).rgb());
    // A third photo overtakes the second: the second's late result is not shown.
    preview.setPhoto(photo("third"));
    // Calls are kept in the order of request: 0 is first, 1 second, 2 third. Finishing 2 before 1
    // leaves the stale green result to arrive last, where it would win if tickets were not
    // checked.
    HeldDecoder::finish(held.calls[2], filled(Qt::blue));
    HeldDecoder::finish(held.calls[1], filled(Qt::green));
    EXPECT_EQ(preview.shownImage().pixel(0, 0), QColor(Qt::blue).rgb());

    // The same photo again decodes nothing; one that cannot be decoded leaves the picture.
    preview.setPhoto(photo("third"));
    EXPECT_EQ(held.calls.size(), 3u);
    preview.setPhoto(photo("broken"));
    // A null image stands for a failed decode; blue from the third photo must survive it.
    HeldDecoder::finish(held.calls[3], QImage());
    EXPECT_EQ(preview.shownImage().pixel(0, 0), QColor(Qt::blue).rgb());

    preview.setPhoto(std::nullopt);
    EXPECT_TRUE(preview.shownImage().isNull());
}

TEST(CapturedPhotoPreview, FitsThePhotoWholeOverTheBackground) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    filled(Qt::red, QSize(400, 200)).save(&buffer, "PNG");
    CapturedPhotoPreview preview(CapturedPhoto("/photos/b.png", png, "image/png"),
                                 ImageFit::contain, Qt::black);
    // The result arrives through the event loop, which the wait keeps running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.shownImage().isNull(); }));
    // The source is 400 x 200; brought to the width of 960 it grows by 2.4, so its height becomes
    // 480.
    EXPECT_EQ(preview.shownImage().size(), QSize(960, 480));

    const QImage shot =
        testing::grabScreenshot(preview, QSize(300, 300), "shell", "captured_photo_contain");
    // 300 x 150 of red in the middle, black bands above and below.
    EXPECT_TRUE(testing::sameColour(testing::colourAt(shot, {150, 20}), Qt::black));
    EXPECT_TRUE(testing::sameColour(testing::colourAt(shot, {150, 150}), Qt::red));
    EXPECT_TRUE(testing::sameColour(testing::colourAt(shot, {150, 280}), Qt::black));
}

} // namespace
} // namespace mivo::shell
