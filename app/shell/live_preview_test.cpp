/*
 * Tests the live preview at three levels. The state tests drive LivePreviewState with a decoder
 * whose results the test hands out and a clock it moves by hand, so the order of frames, decodes
 * and measurements is fixed. The rule tests check the gain threshold, brightening, fitting and
 * mean luma as plain functions. The view tests run the real decoder on real JPEG bytes, wait for
 * the result through the event loop, and look at colours in grabbed pictures.
 */
#include "app/shell/held_decoder_for_test.h"
#include "app/shell/image_fit.h"
#include "app/shell/live_preview.h"
#include "app/shell/live_preview_state.h"
#include "app/shell/mean_luma.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

using namespace std::chrono_literals;
using devices::CameraPreviewFrame;

// The held decoder records both kinds of request in one list; the width, 640 for the picture and
// 32 for the measurement, tells them apart.
constexpr int kPicture = LivePreviewState::kPictureWidth;
constexpr int kMeasure = LivePreviewState::kMeasureWidth;

// The text stands in for JPEG data, which the held decoder never looks at. Each call copies it
// into a new buffer, so equal texts are equal bytes at different places.
CameraPreviewFrame frame(const char* bytes) {
    return CameraPreviewFrame(QByteArray(bytes));
}

// The size hardly matters to the state tests, which read one pixel or the mean brightness of an
// evenly filled image.
QImage filledImage(QColor colour, QSize size = QSize(32, 24)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage grey(int value) {
    return filledImage(QColor(value, value, value));
}

// The environment keeps references to the clock and both flags, and its decoder points back at
// held, so it is declared after them. Using its own flags keeps the tests apart from the booth's
// shared ones.
class LivePreviewStateTest : public ::testing::Test {
  protected:
    HeldDecoder held;
    // Far past the epoch, where the last measurement time starts, so the first frame with the
    // flash on is due for measuring at once.
    support::ManualClock clock{support::Clock::TimePoint(1766150000s)};
    devices::DeviceFlag studioFlash;
    devices::DeviceFlag cameraMirrored;
    LivePreviewEnvironment environment{clock, held.decoder(), studioFlash, cameraMirrored};
};

// While a decode is open, a new frame replaces the one that waits, so "second" and "third" are
// overwritten before the loop gets to them.
TEST_F(LivePreviewStateTest, ShowsOnlyTheNewestFrameWhenDecodingFallsBehind) {
    LivePreviewState state(frame("first"), environment);
    // The constructor queues its frame and the decoder is called before it returns, so the call is
    // there without running the event loop. The flash is off, so there is no measurement beside
    // it.
    ASSERT_EQ(held.callsAt(kPicture).size(), 1u);
    EXPECT_TRUE(state.decoding());
    QSignalSpy changes(&state, &LivePreviewState::changed);

    state.setFrame(frame("second"));
    state.setFrame(frame("third"));
    state.setFrame(frame("fourth"));
    EXPECT_EQ(held.callsAt(kPicture).size(), 1u); // one decode at a time

    // "fourth" is waiting when this decode ends, so the red picture is dropped without a signal
    // and the same loop goes on to the newest frame.
    HeldDecoder::finish(held.callsAt(kPicture)[0], filledImage(Qt::red));
    EXPECT_TRUE(state.image().isNull()); // the first result is never shown
    EXPECT_EQ(changes.count(), 0);
    ASSERT_EQ(held.callsAt(kPicture).size(), 2u);
    EXPECT_EQ(held.callsAt(kPicture)[1].bytes, "fourth");

    HeldDecoder::finish(held.callsAt(kPicture)[1], filledImage(Qt::blue));
    EXPECT_EQ(state.image().pixel(0, 0), QColor(Qt::blue).rgb());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(state.decoding());
    EXPECT_EQ(held.callsAt(kPicture).size(), 2u);
}

// Covers both ways in which two frames count as equal, the same buffer and the same contents, and
// then a difference in the last letter alone, which must lead to a new decode.
TEST_F(LivePreviewStateTest, EqualBytesAreNotDecodedAgain) {
    const QByteArray bytes("same picture");
    LivePreviewState state(CameraPreviewFrame(bytes), environment);
    HeldDecoder::finish(held.calls[0], filledImage(Qt::red));

    state.setFrame(CameraPreviewFrame(bytes));                      // the same buffer
    state.setFrame(CameraPreviewFrame(QByteArray("same picture"))); // equal bytes elsewhere
    EXPECT_EQ(held.calls.size(), 1u);

    state.setFrame(CameraPreviewFrame(QByteArray("same picturE")));
    EXPECT_EQ(held.calls.size(), 2u);
}

// An absent frame clears the picture at once, and the frame kept for comparison is cleared with
// it. That is why "one" is decoded a second time instead of being taken for a repeat.
TEST_F(LivePreviewStateTest, AFrameThatGoesAwayDropsThePicture) {
    LivePreviewState state(frame("one"), environment);
    HeldDecoder::finish(held.calls[0], filledImage(Qt::red));
    ASSERT_FALSE(state.image().isNull());

    QSignalSpy changes(&state, &LivePreviewState::changed);
    state.setFrame(std::nullopt);
    EXPECT_TRUE(state.image().isNull());
    EXPECT_EQ(changes.count(), 1);

    // A frame coming back is decoded, even with the bytes it had before.
    state.setFrame(frame("one"));
    ASSERT_EQ(held.calls.size(), 2u);
    // The camera goes away during that decode: the late picture is not shown.
    state.setFrame(std::nullopt);
    // Nothing is waiting when this result comes, so it is the absent current frame that makes the
    // loop drop it. The loop still ends in the normal way and clears its decoding mark.
    HeldDecoder::finish(held.calls[1], filledImage(Qt::green));
    EXPECT_TRUE(state.image().isNull());
    EXPECT_FALSE(state.decoding());
}

// A null image and an exception take different paths: the first goes on within the loop, the
// second leaves it through the catch. In both cases the red picture stays.
TEST_F(LivePreviewStateTest, AFrameThatDoesNotDecodeIsSkipped) {
    LivePreviewState state(frame("good"), environment);
    HeldDecoder::finish(held.calls[0], filledImage(Qt::red));
    state.setFrame(frame("broken"));
    HeldDecoder::finish(held.calls[1], QImage());
    EXPECT_EQ(state.image().pixel(0, 0), QColor(Qt::red).rgb());

    // A decode that throws ends the loop cleanly: the next frame is decoded.
    state.setFrame(frame("throws"));
    // The exception is stored in the future and comes out where the state awaits the decode, so
    // the event loop has to run before the result can be checked.
    held.calls[2].promise->setException(std::make_exception_ptr(std::runtime_error("bad")));
    held.calls[2].promise->finish();
    HeldDecoder::settle();
    EXPECT_FALSE(state.decoding());
    EXPECT_EQ(state.image().pixel(0, 0), QColor(Qt::red).rgb());
    state.setFrame(frame("after"));
    // One call each for "good", "broken", "throws" and "after"; a decoding mark left set would
    // have kept the last one waiting.
    EXPECT_EQ(held.calls.size(), 4u);
}

// The state is destroyed with one decode open and one frame queued. When the result arrives, the
// ticket no longer holds and the coroutine returns before touching a member.
TEST_F(LivePreviewStateTest, APreviewThatGoesAwayDuringADecodeChangesNothing) {
    auto state = std::make_unique<LivePreviewState>(frame("one"), environment);
    studioFlash.set(true);
    state->setFrame(frame("two")); // queued behind the first
    state.reset();
    for (const HeldDecoder::Call& call : held.calls) {
        HeldDecoder::finish(call, grey(0));
    }
    // "two" was never handed to the decoder; a loop that had gone on would have made a second call
    // at this width.
    EXPECT_EQ(held.callsAt(kPicture).size(), 1u);
}

// Each measurement moves the gain half of the way to its target, here 8 for black: 1 + (8 - 1) / 2
// = 4.5, then 4.5 + (8 - 4.5) / 2 = 6.25.
TEST_F(LivePreviewStateTest, ABlackFrameMovesTheGainHalfwayToEightEachMeasurement) {
    studioFlash.set(true);
    LivePreviewState state(frame("dark 1"), environment);
    // The measurement starts before the picture's decode, at the small width.
    ASSERT_EQ(held.calls.size(), 2u);
    EXPECT_EQ(held.calls[0].width, kMeasure);
    EXPECT_TRUE(state.measuring());
    HeldDecoder::finish(held.calls[0], grey(0));
    EXPECT_DOUBLE_EQ(state.gain(), 4.5);
    EXPECT_FALSE(state.measuring());

    // Not again within 400 ms: the next frame waits behind the first one's decode and is taken
    // at 399 ms.
    clock.advance(399ms);
    state.setFrame(frame("dark 2"));
    // Ending the first picture makes the loop take "dark 2" now, and it is on being taken, not on
    // being set, that a frame may be measured. 399 ms is still too early.
    HeldDecoder::finish(held.callsAt(kPicture)[0], grey(0));
    EXPECT_EQ(held.callsAt(kMeasure).size(), 1u);
    HeldDecoder::finish(held.callsAt(kPicture)[1], grey(0));

    // Exactly 400 ms after the first measurement, which is enough, because only a shorter gap is
    // turned away.
    clock.advance(1ms);
    state.setFrame(frame("dark 3"));
    ASSERT_EQ(held.callsAt(kMeasure).size(), 2u);
    HeldDecoder::finish(held.callsAt(kMeasure)[1], grey(0));
    EXPECT_DOUBLE_EQ(state.gain(), 6.25);
    HeldDecoder::finish(held.callsAt(kPicture)[2], grey(0));

    // A bright frame pulls it back towards 1.
    clock.advance(400ms);
    state.setFrame(frame("bright"));
    ASSERT_EQ(held.callsAt(kMeasure).size(), 3u);
    HeldDecoder::finish(held.callsAt(kMeasure)[2], grey(200));
    // The target for this frame is 1, so the gain goes from 6.25 to 6.25 - 5.25 / 2 = 3.625.
    EXPECT_DOUBLE_EQ(state.gain(), 3.625);
    EXPECT_EQ(state.brighteningGain(), 3.625);
}

// The dead band applies to the halved step, not to the distance from the target. For 105 the step
// is about 0.0238 and is applied; for 106 it is about 0.0189 and is not.
TEST_F(LivePreviewStateTest, SmallGainChangesAreNotApplied) {
    // Grey 106: target 110 / 106, halfway is less than 0.02 above 1. Grey 105: just more.
    const struct {
        int grey;
        double gain;
        int changes;
    } rows[] = {{106, 1.0, 0}, {105, 1 + (110.0 / 105 - 1) / 2, 1}, {110, 1.0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.grey);
        studioFlash.set(true);
        LivePreviewState state(frame("frame"), environment);
        // The spy starts after the constructor, and the picture's decode is left open, so the
        // count covers changes of the gain alone.
        QSignalSpy changes(&state, &LivePreviewState::changed);
        // The decoder keeps the calls of earlier rows, so the newest measurement is the last one
        // in the list.
        HeldDecoder::finish(held.callsAt(kMeasure).back(), grey(row.grey));
        EXPECT_DOUBLE_EQ(state.gain(), row.gain);
        EXPECT_EQ(changes.count(), row.changes);
        clock.advance(1s);
    }
}

// Switching the flash off puts the gain back to 1 with one signal, and frames that come afterwards
// are decoded for the picture alone.
TEST_F(LivePreviewStateTest, NoMeasurementAndNoBrighteningWithTheFlashOff) {
    studioFlash.set(true);
    LivePreviewState state(frame("dark"), environment);
    HeldDecoder::finish(held.callsAt(kMeasure)[0], grey(0));
    ASSERT_DOUBLE_EQ(state.gain(), 4.5);

    QSignalSpy changes(&state, &LivePreviewState::changed);
    studioFlash.set(false);
    EXPECT_DOUBLE_EQ(state.gain(), 1.0);
    EXPECT_EQ(state.brighteningGain(), std::nullopt);
    EXPECT_EQ(changes.count(), 1);
    for (const char* bytes : {"a", "b", "c"}) {
        clock.advance(1s);
        state.setFrame(frame(bytes));
        // The decode for "dark" is still open when the loop starts, so each pass ends the decode
        // of the frame before and thereby makes the state take the one just set. After three
        // passes "a", "b" and "c" have all come past the measuring check.
        HeldDecoder::finish(held.callsAt(kPicture).back(), grey(0));
    }
    EXPECT_EQ(held.callsAt(kMeasure).size(), 1u);
}

// Two ways for a measurement to come to nothing: the flash is off when it returns, or its image is
// null. Either way the measuring mark must be cleared, or no later frame could be measured.
TEST_F(LivePreviewStateTest, AMeasurementThatEndsWithTheFlashOffOrFailsLeavesTheGain) {
    studioFlash.set(true);
    LivePreviewState state(frame("dark"), environment);
    studioFlash.set(false);
    HeldDecoder::finish(held.callsAt(kMeasure)[0], grey(0));
    EXPECT_DOUBLE_EQ(state.gain(), 1.0);
    EXPECT_FALSE(state.measuring());

    // Switching on again also clears the last measurement time, so the next frame is due although
    // the clock has not moved.
    studioFlash.set(true);
    // Ends the open picture decode, so that "broken" is taken as soon as it is set instead of
    // waiting behind it.
    HeldDecoder::finish(held.callsAt(kPicture)[0], grey(0));
    state.setFrame(frame("broken"));
    ASSERT_EQ(held.callsAt(kMeasure).size(), 2u);
    HeldDecoder::finish(held.callsAt(kMeasure)[1], QImage());
    EXPECT_DOUBLE_EQ(state.gain(), 1.0);
    EXPECT_FALSE(state.measuring());
}

// A change of the flash resets both the gain and the time of the last measurement, so the 400 ms
// spacing does not carry over from one spell of light to the next.
TEST_F(LivePreviewStateTest, SwitchingTheFlashOffAndOnMeasuresTheVeryNextFrame) {
    studioFlash.set(true);
    LivePreviewState state(frame("dark 1"), environment);
    HeldDecoder::finish(held.callsAt(kMeasure)[0], grey(0));
    HeldDecoder::finish(held.callsAt(kPicture)[0], grey(0));
    ASSERT_DOUBLE_EQ(state.gain(), 4.5);

    clock.advance(50ms);
    state.setFrame(frame("dark 2"));
    EXPECT_EQ(held.callsAt(kMeasure).size(), 1u);
    HeldDecoder::finish(held.callsAt(kPicture)[1], grey(0));

    studioFlash.set(false);
    studioFlash.set(true);
    EXPECT_DOUBLE_EQ(state.gain(), 1.0);
    clock.advance(50ms);
    // This frame comes 100 ms after the first measurement, too soon by the spacing alone; the
    // reset is what lets it through.
    state.setFrame(frame("dark 3"));
    ASSERT_EQ(held.callsAt(kMeasure).size(), 2u);
    HeldDecoder::finish(held.callsAt(kMeasure)[1], grey(0));
    // 4.5 again and not 6.25, because the step starts from the reset gain of 1.
    EXPECT_DOUBLE_EQ(state.gain(), 4.5);
}

// The limit itself is left out: 1.01 gives no gain, while 1.0101 is passed on unchanged. With the
// flash off, even 8 gives none.
TEST(LivePreviewRules, BrighteningOnlyAboveOnePercentWithTheFlashOn) {
    const struct {
        bool flash;
        double gain;
        std::optional<double> applied;
    } rows[] = {{true, 1.0, std::nullopt},
                {true, 1.01, std::nullopt},
                {true, 1.0101, 1.0101},
                {true, 8.0, 8.0},
                {false, 8.0, std::nullopt}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.gain);
        EXPECT_EQ(brighteningGain(row.flash, row.gain), row.applied);
    }
}

// Doubling takes 200 to 400, which is cut to 255, and 127 to 254, which just fits. The second
// pixel's alpha of 128 shows that transparency is neither scaled nor mixed into the colours.
TEST(LivePreviewRules, BrightenedImageMultipliesColourAndKeepsAlpha) {
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(50, 100, 200, 255));
    picture.setPixel(1, 0, qRgba(0, 10, 127, 128));
    const QImage brightened = brightenedImage(picture, 2.0);
    EXPECT_EQ(brightened.pixel(0, 0), qRgba(100, 200, 255, 255));
    EXPECT_EQ(brightened.pixel(1, 0), qRgba(0, 20, 254, 128));
}

// In the first row the scales are 300 / 640 = 0.46875 and 400 / 360 = 1.11. The smaller gives 300
// x 168.75, and half of the height left over, 115.625, becomes the top edge.
TEST(ImageFit, ContainShowsAllAndCoverFillsTheBox) {
    const struct {
        const char* name;
        QSizeF picture;
        QRectF box;
        ImageFit fit;
        QRectF drawn;
    } rows[] = {
        {"wide in tall, whole",
         {640, 360},
         {0, 0, 300, 400},
         ImageFit::contain,
         {0, 115.625, 300, 168.75}},
        {"wide in tall, covered",
         {640, 480},
         {170, 0, 300, 400},
         ImageFit::cover,
         {53.333333333333343, 0, 533.33333333333326, 400}},
        {"same shape", {320, 240}, {10, 10, 640, 480}, ImageFit::cover, {10, 10, 640, 480}},
        {"tall in wide, whole",
         {300, 600},
         {0, 0, 400, 300},
         ImageFit::contain,
         {125, 0, 150, 300}},
        {"tall in wide, stretched",
         {300, 600},
         {20, 10, 400, 300},
         ImageFit::fill,
         {20, 10, 400, 300}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QRectF drawn = fittedRect(row.picture, row.box, row.fit);
        EXPECT_NEAR(drawn.x(), row.drawn.x(), 1e-9);
        EXPECT_NEAR(drawn.y(), row.drawn.y(), 1e-9);
        EXPECT_NEAR(drawn.width(), row.drawn.width(), 1e-9);
        EXPECT_NEAR(drawn.height(), row.drawn.height(), 1e-9);
    }
    // A ratio of 3:4 is limited by the height: 400 high makes 300 wide, with (640 - 300) / 2 = 170
    // on the left. A ratio of 2 is limited by the width and leaves 40 above.
    EXPECT_EQ(aspectBox(QRectF(0, 0, 640, 400), 3.0 / 4.0), QRectF(170, 0, 300, 400));
    EXPECT_EQ(aspectBox(QRectF(0, 0, 640, 400), 2.0), QRectF(0, 40, 640, 320));
    EXPECT_EQ(aspectBox(QRectF(0, 0, 640, 400), std::nullopt), QRectF(0, 0, 640, 400));
}

TEST(MeanLumaOfRgba, WeighsWholePixelsOnly) {
    const struct {
        const char* name;
        // The lengths are given because a zero byte would otherwise end the text. In the six-byte
        // row the two bytes after the white pixel make no whole pixel and must not pull the mean
        // down.
        QByteArray bytes;
        double luma;
    } rows[] = {
        {"empty", QByteArray(), 0},
        {"three bytes", QByteArray("\xff\xff\xff", 3), 0},
        {"one white pixel", QByteArray("\xff\xff\xff\x00", 4), 255},
        {"alpha ignored", QByteArray("\xff\xff\xff\x7f", 4), 255},
        {"trailing partial pixel", QByteArray("\xff\xff\xff\x00\x00\x00", 6), 255},
        {"white and black", QByteArray("\xff\xff\xff\xff\x00\x00\x00\xff", 8), 127.5},
        {"pure red", QByteArray("\xff\x00\x00\xff", 4), 0.299 * 255},
        {"pure green", QByteArray("\x00\xff\x00\xff", 4), 0.587 * 255},
        {"pure blue", QByteArray("\x00\x00\xff\xff", 4), 0.114 * 255},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(meanLumaOfRgba(row.bytes), row.luma, 1e-9);
    }
}

// Three different channel values show up a wrong byte order: the right one gives 18.15, while red
// and blue exchanged would give 21.85.
TEST(MeanLumaOfRgba, ReadsAnImageRowByRow) {
    QImage image(3, 2, QImage::Format_RGB32); // rows padded to 4-byte multiples in memory
    image.fill(QColor(10, 20, 30));
    const QByteArray bytes = rgbaBytesOf(image);
    ASSERT_EQ(bytes.size(), 3 * 2 * 4);
    EXPECT_NEAR(meanLumaOfRgba(bytes), 0.299 * 10 + 0.587 * 20 + 0.114 * 30, 1e-9);
}

// JPEG loses some detail even at quality 95, so the tests that feed pictures through here compare
// colours with a tolerance.
QByteArray jpegOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// The real decoder on the thread pool, the view as the guest screen shows it.
class LivePreviewView : public ::testing::Test {
  protected:
    // The waiting indicator is looked for by the theme's primary colour, so the theme is applied
    // before a widget is made.
    void SetUp() override { applyTheme(*qApp); }

    support::ManualClock clock{support::Clock::TimePoint(1766150000s)};
    devices::DeviceFlag studioFlash;
    devices::DeviceFlag cameraMirrored;
    LivePreviewEnvironment environment{clock, concurrentScaledImageDecoder(), studioFlash,
                                       cameraMirrored};
};

// Without a frame the indicator is painted at the widget's centre, (160, 120) in a 320 x 240 grab;
// the 40-pixel square searched lies around that point.
TEST_F(LivePreviewView, DecodesAt640AndShowsTheWaitingIndicatorWithoutAFrame) {
    LivePreview preview(std::nullopt, std::nullopt, environment);
    const QImage waiting =
        testing::grabScreenshot(preview, QSize(320, 240), "shell", "live_preview_waiting");
    EXPECT_GT(testing::shareOfColour(waiting, QRect(140, 100, 40, 40), themeColors().primary),
              0.05);

    preview.setFrame(CameraPreviewFrame(jpegOf(filledImage(Qt::green, QSize(1280, 720)))));
    // The decode ends on another thread and its result comes back through the event loop, so the
    // test keeps events running until the picture is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.state().image().isNull(); }));
    // 1280 x 720 brought down to 640 wide keeps its shape at 360 high.
    EXPECT_EQ(preview.state().image().size(), QSize(640, 360));
}

TEST_F(LivePreviewView, WithNothingOnItsWayTheSpaceStaysEmpty) {
    // A preview that is not starting (stopped, or no camera) shows no waiting indicator.
    LivePreview preview(std::nullopt, std::nullopt, environment);
    // No frame ever arrives in this test, so the waiting switch alone decides what is painted. The
    // same square must go from no primary colour at all to more than a twentieth of it.
    preview.setWaiting(false);
    const QImage idle = testing::grabScreenshot(preview, QSize(320, 240), "shell",
                                                QStringLiteral("live_preview_idle"));
    EXPECT_EQ(testing::shareOfColour(idle, QRect(140, 100, 40, 40), themeColors().primary), 0.0);
    preview.setWaiting(true);
    const QImage waiting = testing::grabScreenshot(preview, QSize(320, 240), "shell",
                                                   QStringLiteral("live_preview_starting"));
    EXPECT_GT(testing::shareOfColour(waiting, QRect(140, 100, 40, 40), themeColors().primary),
              0.05);
}

TEST_F(LivePreviewView, MirroredShowsTheLeftOnTheRight) {
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The temporary painter ends with this statement, so the image is finished before it is
    // encoded.
    QPainter(&picture).fillRect(0, 0, 320, 360, Qt::red);
    cameraMirrored.set(true);
    LivePreview preview(CameraPreviewFrame(jpegOf(picture)), std::nullopt, environment);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.state().image().isNull(); }));

    // The grab has the picture's own size, so nothing is scaled: x = 100 shows the source's x =
    // 540, which is blue, and x = 540 shows the red at 100.
    const QImage shot =
        testing::grabScreenshot(preview, QSize(640, 360), "shell", "live_preview_mirrored");
    EXPECT_TRUE(testing::sameColour(testing::colourAt(shot, {100, 180}), Qt::blue, 24));
    EXPECT_TRUE(testing::sameColour(testing::colourAt(shot, {540, 180}), Qt::red, 24));

    // The flag switched off while it is shown: redrawn the right way round.
    cameraMirrored.set(false);
    // No new frame is set. The mirroring is read while painting, so the picture already decoded is
    // drawn the other way round.
    const QImage plain = preview.grab().toImage();
    EXPECT_TRUE(testing::sameColour(testing::colourAt(plain, {100, 180}), Qt::red, 24));
}

TEST_F(LivePreviewView, TheFlashBrightensADarkFrameInItsBox) {
    // A dim scene: a dark wall with a dimly lit figure.
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(14, 14, 18));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(40, 22, 22));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(400, 240), 90, 110);
        painter.drawRoundedRect(QRectF(270, 360, 260, 260), 60, 60);
    }
    studioFlash.set(true);
    // The 800 x 600 picture covers a 3:4 box, so its sides are cut off. In the 640 x 400 grab the
    // box runs from x = 170 to 470.
    LivePreview preview(CameraPreviewFrame(jpegOf(picture)), 3.0 / 4.0, environment);
    // Picture and measurement are decoded separately and may end in either order, so the wait asks
    // for both.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !preview.state().image().isNull() && preview.state().brighteningGain(); }));
    // One frame means one measurement, so this gain no longer changes and is the one the grab
    // below is painted with.
    const double gain = *preview.state().brighteningGain();
    EXPECT_GT(gain, 2);

    const QImage shot =
        testing::grabScreenshot(preview, QSize(640, 400), "shell", "live_preview_flash");
    // The 3:4 box is 300 wide in the middle; outside it the preview is transparent, so the grab
    // shows the page behind.
    const QColor wall = testing::colourAt(shot, {200, 20});
    // The gain multiplies JPEG errors as well: a channel that is off by 2 is off by 6 at a gain of
    // 3, hence the wide tolerance.
    EXPECT_NEAR(wall.red(), 14 * gain, 10);
    EXPECT_NEAR(wall.blue(), 18 * gain, 10);
    // x = 100 lies left of the box, where the clip keeps the brightened picture from being
    // painted.
    EXPECT_FALSE(testing::sameColour(testing::colourAt(shot, {100, 200}), wall, 8));
}

} // namespace
} // namespace mivo::shell
