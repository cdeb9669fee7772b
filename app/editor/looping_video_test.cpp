#include "app/editor/looping_video.h"
#include "testing/screenshots.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using mivo::testing::colourAt;
using mivo::testing::sameColour;

// What the views asked of their players, in order, as "set name=value", "open source",
// "ended"; and the sizes frames were asked at.
struct PlayerLog {
    QStringList calls;
    std::vector<QSize> frameSizes;
};

// A player that records its calls and answers frames of one colour once it has "opened".
class RecordingPlayer final : public VideoPlayer {
  public:
    explicit RecordingPlayer(PlayerLog& log) : log_(log) {}
    ~RecordingPlayer() override { log_.calls << QStringLiteral("ended"); }

    void setPlayerProperty(const QString& name, const QString& value) override {
        log_.calls << QStringLiteral("set %1=%2").arg(name, value);
    }
    void open(const QString& source) override {
        log_.calls << QStringLiteral("open %1").arg(source);
    }
    QImage frame(QSize size, VideoFit) override {
        log_.frameSizes.push_back(size);
        if (!colour_.isValid()) {
            return {};
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour_);
        return image;
    }

    // As a player does when a frame is decoded.
    void deliver(QColor colour) {
        colour_ = colour;
        emit frameReady();
    }

  private:
    PlayerLog& log_;
    QColor colour_;
};

class LoopingVideoTest : public ::testing::Test {
  protected:
    VideoPlayerFactory factory() {
        return [this] {
            ++made;
            return std::make_unique<RecordingPlayer>(log);
        };
    }

    const QStringList opening{QStringLiteral("set loop-playlist=yes"),
                              QStringLiteral("set loop-file=no"), QStringLiteral("set volume=0"),
                              QStringLiteral("open /clips/a.mkv")};
    PlayerLog log;
    int made = 0;
};

TEST_F(LoopingVideoTest, TheFirstShowLoopsMutesAndOpensInThatOrderAndTheItemEndsThePlayer) {
    QGraphicsScene scene;
    auto* video = new LoopingVideo(QStringLiteral("/clips/a.mkv"), VideoFit::contain,
                                   QSizeF(400, 200), nullptr, factory());
    // Not yet on a stage: nothing is made.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(video->player(), nullptr);

    video->setVisible(false);
    scene.addItem(video);
    EXPECT_EQ(made, 0); // on the stage, but hidden

    video->setVisible(true);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(log.calls, opening);

    // Shown again (hidden and shown, moved to another stage): the same player, nothing set again.
    video->setVisible(false);
    video->setVisible(true);
    QGraphicsScene other;
    other.addItem(video);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(log.calls, opening);

    delete video;
    EXPECT_EQ(log.calls.size(), opening.size() + 1);
    EXPECT_EQ(log.calls.last(), QStringLiteral("ended"));
}

TEST_F(LoopingVideoTest, ANewSourceOpensOnTheSamePlayerAndTheSameSourceChangesNothing) {
    QGraphicsScene scene;
    auto* video = new LoopingVideo(QStringLiteral("/clips/a.mkv"), VideoFit::cover,
                                   QSizeF(100, 100), nullptr, factory());
    scene.addItem(video);
    ASSERT_EQ(log.calls, opening);

    video->setSource(QStringLiteral("/clips/a.mkv"));
    EXPECT_EQ(log.calls, opening);

    video->setSource(QStringLiteral("/clips/b.mkv"));
    video->setSource(QStringLiteral("/clips/b.mkv"));
    EXPECT_EQ(log.calls, opening + QStringList{QStringLiteral("open /clips/b.mkv")});
    // A path that differs only in spelling is a different text.
    video->setSource(QStringLiteral("/clips//b.mkv"));
    EXPECT_EQ(log.calls.last(), QStringLiteral("open /clips//b.mkv"));
    EXPECT_EQ(made, 1);
}

TEST_F(LoopingVideoTest, ASourceChangedBeforeTheFirstShowIsTheOneOpened) {
    QGraphicsScene scene;
    auto* video = new LoopingVideo(QStringLiteral("/clips/first.mkv"), VideoFit::cover,
                                   QSizeF(100, 100), nullptr, factory());
    video->setSource(QStringLiteral("/clips/a.mkv"));
    EXPECT_EQ(made, 0);
    scene.addItem(video);
    EXPECT_EQ(log.calls, opening);
}

TEST_F(LoopingVideoTest, FramesAreTakenAtTheShownSizeAndPaintedOverBlack) {
    QGraphicsScene scene(0, 0, 800, 400);
    auto* video = new LoopingVideo(QStringLiteral("/clips/a.mkv"), VideoFit::contain,
                                   QSizeF(400, 200), nullptr, factory());
    video->setPos(200, 100);
    scene.addItem(video);
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setBackgroundBrush(Qt::white);
    // The stage shows its 800 x 400 canvas at half size, so the item is 200 x 100 on screen.
    view.scale(0.5, 0.5);
    view.resize(400, 200);

    // Before the first frame: black over the item's box only.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage shown = view.grab().toImage();
    EXPECT_TRUE(sameColour(colourAt(shown, QPoint(200, 100)), Qt::black, 0));
    EXPECT_TRUE(sameColour(colourAt(shown, QPoint(20, 20)), Qt::white, 0));
    ASSERT_FALSE(log.frameSizes.empty());
    EXPECT_EQ(log.frameSizes.back(), QSize(200, 100));

    auto* player = static_cast<RecordingPlayer*>(video->player());
    player->deliver(Qt::darkCyan);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return sameColour(colourAt(view.grab().toImage(), QPoint(200, 100)), Qt::darkCyan, 0);
    }));
    EXPECT_EQ(log.frameSizes.back(), QSize(200, 100));
    const QImage playing = view.grab().toImage();
    EXPECT_TRUE(sameColour(colourAt(playing, QPoint(101, 51)), Qt::darkCyan, 0));
    EXPECT_TRUE(sameColour(colourAt(playing, QPoint(98, 48)), Qt::white, 0));

    // Zooming the stage renders frames at the new size.
    view.resetTransform();
    view.grab();
    EXPECT_EQ(log.frameSizes.back(), QSize(400, 200));
}

TEST_F(LoopingVideoTest, TheWidgetMakesItsPlayerOnItsFirstShowAndEndsItWithItself) {
    auto widget = std::make_unique<LoopingVideoWidget>(QStringLiteral("/clips/a.mkv"),
                                                       VideoFit::contain, nullptr, factory());
    EXPECT_EQ(made, 0);
    widget->resize(120, 60);
    widget->show();
    EXPECT_EQ(log.calls, opening);
    widget->hide();
    widget->show();
    widget->setSource(QStringLiteral("/clips/b.mkv"));
    EXPECT_EQ(log.calls, opening + QStringList{QStringLiteral("open /clips/b.mkv")});

    static_cast<RecordingPlayer*>(widget->player())->deliver(Qt::darkYellow);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return sameColour(colourAt(widget->grab().toImage(), QPoint(60, 30)), Qt::darkYellow, 0);
    }));
    EXPECT_EQ(log.frameSizes.back(), QSize(120, 60));

    widget.reset();
    EXPECT_EQ(log.calls.last(), QStringLiteral("ended"));
    EXPECT_EQ(made, 1);
}

} // namespace
} // namespace mivo::editor
