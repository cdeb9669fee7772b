/*
 * Plays short generated clips through the real libmpv player and judges the result mainly by the
 * colours on screen. The clips are written once for the suite; a test then shows one on a stage or
 * in a widget and polls grabbed pixels until the expected colour appears. Polling keeps the event
 * loop running, which delivers the player's queued frames. The test that changes the locale puts
 * it back, as it belongs to the whole process.
 */
#include "app/editor/looping_video.h"
#include "testing/screenshots.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using mivo::testing::colourAt;
using mivo::testing::sameColour;

// Matches d=1 in the clip graphs below; the loop checks derive their waiting time from it.
constexpr int kClipMs = 1000;
constexpr int kFirstFrameMs = 10000;
// Video coding moves colours a little.
constexpr int kTolerance = 24;

// Writes a one-second clip of a libavfilter source through the clip writer, a child process.
bool writeClip(const QString& path, const QString& graph) {
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Turns off the leak check of a writer built with AddressSanitizer, so that leaks found at its
    // exit cannot fail the clip.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    writer.setProcessEnvironment(environment);
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QStringLiteral(MIVO_TEST_CLIP_WRITER), {path, graph});
    // A writer that does not start or runs past 60 seconds makes waitForFinished() false; an empty
    // file counts as failure even with exit code 0.
    return writer.waitForFinished(60000) && writer.exitStatus() == QProcess::NormalExit &&
           writer.exitCode() == 0 && QFileInfo(path).size() > 0;
}

class MpvVideoPlayerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        clips = new QTemporaryDir;
        // The assertion leaves only this lambda, so after a failed clip the others are still
        // written.
        const auto write = [](const char* name, const char* graph) {
            ASSERT_TRUE(writeClip(clipPath(name), QString::fromLatin1(graph))) << name;
        };
        write("red", "color=c=red:s=160x120:r=25:d=1");
        write("blue", "color=c=blue:s=160x120:r=25:d=1");
        // Twice as wide as high: a green quarter, a red half, a green quarter.
        write("bands",
              "color=c=green:s=128x64:r=25:d=1,drawbox=x=32:y=0:w=64:h=64:color=red:t=fill");
        write("pattern", "testsrc=s=160x120:r=25:d=1");
    }
    static void TearDownTestSuite() {
        delete clips;
        clips = nullptr;
    }
    static QString clipPath(const char* name) {
        return clips->filePath(QString::fromLatin1(name) + QStringLiteral(".mkv"));
    }

    // A stage of size showing one looping video that fills it.
    struct Stage {
        // Declared before the view so that it outlives it; destroying the scene deletes the item
        // and with it the player.
        QGraphicsScene scene;
        QGraphicsView view{&scene};
        LoopingVideo* video = nullptr;
        MpvVideoPlayer* player = nullptr;

        QColor at(QPoint point) { return colourAt(view.grab().toImage(), point); }
    };
    std::unique_ptr<Stage> stage(const QString& source, VideoFit fit, QSize size) {
        auto s = std::make_unique<Stage>();
        s->scene.setSceneRect(0, 0, size.width(), size.height());
        // Without frame and scroll bars the viewport has the scene's size, so a point in a test
        // names the same place in the scene and in the grab.
        s->view.setFrameShape(QFrame::NoFrame);
        s->view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        s->view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        s->view.resize(size);
        // The factory runs later, so it keeps the stage's heap address, which stays the same when
        // the unique_ptr is returned.
        Stage* raw = s.get();
        s->video = new LoopingVideo(source, fit, QSizeF(size), nullptr, [raw] {
            auto player = std::make_unique<MpvVideoPlayer>();
            raw->player = player.get();
            return std::unique_ptr<VideoPlayer>(std::move(player));
        });
        s->scene.addItem(s->video);
        s->view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&s->view));
        return s;
    }

    static void expectMutedAndLooping(const MpvVideoPlayer& player) {
        const std::optional<QString> volume = player.playerProperty(QStringLiteral("volume"));
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->toDouble(), 0.0) << volume->toStdString();
        // libmpv spells a playlist looping for ever "inf".
        EXPECT_EQ(player.playerProperty(QStringLiteral("loop-playlist")), QStringLiteral("inf"));
        EXPECT_EQ(player.playerProperty(QStringLiteral("loop-file")), QStringLiteral("no"));
    }

    // New frames keep coming after twice the clip's length from `since`.
    static void expectStillPlayingAfterTwoLengths(MpvVideoPlayer& player,
                                                  const QElapsedTimer& since) {
        // Time already gone counts: 700 ms after `since` this waits 2200 - 700 = 1500 ms, after
        // 2200 ms not at all.
        QTest::qWait(std::max<int>(0, 2 * kClipMs + 200 - int(since.elapsed())));
        // Made after the wait, so that only frames from now on count; five take 200 ms at 25 a
        // second.
        QSignalSpy frames(&player, &VideoPlayer::frameReady);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() >= 5; }, 3000));
    }

    static inline QTemporaryDir* clips = nullptr;
};

TEST_F(MpvVideoPlayerTest, PlaysMutedInALoopAndSwitchesToANewSource) {
    const auto s = stage(clipPath("red"), VideoFit::contain, QSize(400, 200));
    const QPoint centre(200, 100);
    QElapsedTimer playing;
    playing.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sameColour(s->at(centre), Qt::red, kTolerance); },
                                kFirstFrameMs));
    ASSERT_NE(s->player, nullptr);
    expectStillPlayingAfterTwoLengths(*s->player, playing);
    EXPECT_TRUE(sameColour(s->at(centre), Qt::red, kTolerance));
    expectMutedAndLooping(*s->player);

    MpvVideoPlayer* const player = s->player;
    s->video->setSource(clipPath("blue"));
    playing.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sameColour(s->at(centre), Qt::blue, kTolerance); },
                                kFirstFrameMs));
    // A second run of the factory would have replaced this pointer.
    EXPECT_EQ(s->player, player);
    expectStillPlayingAfterTwoLengths(*s->player, playing);
    EXPECT_TRUE(sameColour(s->at(centre), Qt::blue, kTolerance));
    expectMutedAndLooping(*s->player);
}

TEST_F(MpvVideoPlayerTest, FramesAreFittedIntoTheBox) {
    // The 2 : 1 clip in a square box; points on the left edge, the top edge and the centre.
    const QPoint left(5, 100), top(100, 8), centre(100, 100);
    struct Case {
        VideoFit fit;
        QColor left, top;
    };
    const QColor green(0, 128, 0); // libavfilter's "green"
    // Contain scales 128 x 64 by 1.5625 to 200 x 100, leaving 50 black rows above and below, so y
    // = 8 is black and x = 5 shows clip column 3, green. Cover scales by 3.125 to 400 x 200 and
    // crops 100 columns at each side, so x = 5 shows column 33, just inside the red. Fill
    // stretches the axes apart: column 3 is still at the left and red reaches the top.
    const Case cases[] = {
        {VideoFit::contain, green, Qt::black}, // whole picture, black above and below
        {VideoFit::cover, Qt::red, Qt::red},   // the middle half fills the box
        {VideoFit::fill, green, Qt::red},      // stretched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fit));
        const auto s = stage(clipPath("bands"), c.fit, QSize(200, 200));
        // The centre is red in every fit, so this waits for the first picture without judging the
        // fit.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sameColour(s->at(centre), Qt::red, kTolerance); },
                                    kFirstFrameMs));
        // A frame or two may still have the fit of before the player took it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return sameColour(s->at(left), c.left, kTolerance) &&
                       sameColour(s->at(top), c.top, kTolerance);
            },
            3000));
        EXPECT_TRUE(sameColour(s->at(left), c.left, kTolerance))
            << s->at(left).name().toStdString();
        EXPECT_TRUE(sameColour(s->at(top), c.top, kTolerance)) << s->at(top).name().toStdString();
    }
}

TEST_F(MpvVideoPlayerTest, PlaysUnderTheCzechLocaleOfABooth) {
    // As a booth does once the application took the system's locale, whose decimal comma libmpv
    // refuses. The locale is built into a folder of the test's own.
    QTemporaryDir locales;
    const QString czech = QStringLiteral("cs_CZ.UTF-8");
    QProcess::execute(QStringLiteral("localedef"),
                      {QStringLiteral("-i"), QStringLiteral("cs_CZ"), QStringLiteral("-f"),
                       QStringLiteral("UTF-8"), locales.filePath(czech)});
    // glibc searches this folder for locales, so it must be set before setlocale(). A failed
    // localedef shows only as the null result below, and the test is skipped.
    qputenv("LOCPATH", locales.path().toUtf8());
    if (!std::setlocale(LC_NUMERIC, czech.toUtf8().constData())) {
        qunsetenv("LOCPATH");
        GTEST_SKIP() << "the Czech locale could not be built";
    }
    const auto s = stage(clipPath("red"), VideoFit::cover, QSize(80, 60));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sameColour(s->at(QPoint(40, 30)), Qt::red, kTolerance); }, kFirstFrameMs));
    std::setlocale(LC_NUMERIC, "C");
    qunsetenv("LOCPATH");
}

TEST_F(MpvVideoPlayerTest, AMissingFileStaysBlackAndRaisesNothing) {
    const auto s =
        stage(clips->filePath(QStringLiteral("missing.mkv")), VideoFit::cover, QSize(160, 90));
    QTest::qWait(1500);
    const QImage image = s->view.grab().toImage();
    EXPECT_EQ(mivo::testing::shareOfColour(image, image.rect(), Qt::black, 0), 1.0);
    ASSERT_NE(s->player, nullptr);
    // The player runs and idles with no file loaded; one that had failed to start would give no
    // value at all.
    EXPECT_EQ(s->player->playerProperty(QStringLiteral("idle-active")), QStringLiteral("yes"));
}

TEST_F(MpvVideoPlayerTest, AnItemDestroyedWhilePlayingOrOpeningEndsCleanly) {
    auto s = stage(clipPath("red"), VideoFit::cover, QSize(120, 80));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sameColour(s->at(QPoint(60, 40)), Qt::red, kTolerance); }, kFirstFrameMs));
    // Frames queued on the UI thread must die with the player.
    QTest::qWait(100);
    // The scene drops a deleted item by itself; s->video and s->player dangle from here on and are
    // not used again.
    delete s->video;
    // Runs the event loop, so that a call left queued for the dead player would be delivered here.
    QTest::qWait(300);
    // Players ended while their sources are still opening.
    for (int i = 0; i < 3; ++i) {
        // Each stage dies at the end of its round, after a further 0, 20 and 40 ms, to end the
        // players at different points of opening.
        auto opening = stage(clipPath("blue"), VideoFit::contain, QSize(60, 40));
        QTest::qWait(20 * i);
    }
    QTest::qWait(200);
}

TEST_F(MpvVideoPlayerTest, ScreenshotOfAClipInContainFitInsideAWiderBox) {
    LoopingVideoWidget widget(clipPath("pattern"), VideoFit::contain);
    const QSize size(480, 200);
    widget.resize(size);
    widget.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !sameColour(colourAt(widget.grab().toImage(), QPoint(240, 100)), Qt::black, 8);
        },
        kFirstFrameMs));
    const QImage image = mivo::testing::grabScreenshot(widget, size, QStringLiteral("editor"),
                                                       QStringLiteral("looping-video"));
    // The 4 : 3 picture is 267 pixels wide, centred: black bars of 106 pixels at each side.
    using mivo::testing::shareOfColour;
    // The picture spans about x = 106.7 to 373.3; the strips end at 103 and begin at 376, so
    // blending at its edges stays outside them.
    EXPECT_EQ(shareOfColour(image, QRect(0, 0, 104, 200), Qt::black, 2), 1.0);
    EXPECT_EQ(shareOfColour(image, QRect(376, 0, 104, 200), Qt::black, 2), 1.0);
    EXPECT_LT(shareOfColour(image, QRect(110, 0, 260, 200), Qt::black, 8), 0.5);
}

} // namespace
} // namespace mivo::editor
