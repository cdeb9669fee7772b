/*
 * Checks the mascot on two levels. The drawing tests render poses at chosen moments into images
 * and measure pixels, with no widget or clock involved. The widget tests use a fixture whose clock
 * and timers move by hand, so each motion value follows exactly from the milliseconds advanced.
 * Measurements in the drawing tests convert design units to pixels through kScale, while the
 * widget screenshots are taken at size 300, where a unit is one pixel.
 */
#include "app/shell/mivo_mascot.h"
#include "app/shell/mivo_mascot_drawing.h"
#include "app/shell/motion_setting.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace mivo::shell {
namespace {

using namespace std::chrono_literals;

// Rendered at twice the design size on white, so that a design unit is two pixels and edges are
// found where a shape covers at least half a pixel.
constexpr double kScale = 2;
const QSize kArea(int(kMivoDesignWidth* kScale), int(kMivoDesignHeight* kScale));

QImage render(MivoPose pose, double t, QSize area = kArea, bool mirrored = false) {
    QImage image(area, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintMivoMascot(painter, area, pose, t, mirrored);
    return image;
}

// Tests the largest channel, so the mascot's red, with 255 in its red channel, is never dark. Ink
// covering half of a white pixel comes to 141 in red and green, which sets the limit.
bool isDark(QRgb pixel) {
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 141;
}
// Any visible ink: the sparks' points are too thin to cover half a pixel.
bool isInk(QRgb pixel) {
    // Ink needs to cover just over a tenth of a white pixel to get below this.
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 230;
}
// Red covering half of a white pixel leaves green and blue at about 128, so the edge is again
// found at half cover.
bool isRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 128 && qBlue(pixel) < 128;
}

// The box, in pixels, of the pixels that match inside a rectangle given in design units.
std::optional<QRect> boxOf(const QImage& image, QRectF design,
                           const std::function<bool(QRgb)>& is) {
    // Rounded outwards to whole pixels and then cut to the image, so a region reaching past the
    // edge, such as one starting at y = -3, reads no invalid pixel.
    const QRect area =
        QRectF(design.topLeft() * kScale, design.size() * kScale).toAlignedRect() & image.rect();
    // Stays empty when nothing matches, which callers have to check before using the box.
    std::optional<QRect> box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (is(image.pixel(x, y))) {
                box = box ? box->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Counts over the same scaled and clipped area that boxOf scans.
int countOf(const QImage& image, QRectF design, const std::function<bool(QRgb)>& is) {
    const QRect area =
        QRectF(design.topLeft() * kScale, design.size() * kScale).toAlignedRect() & image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += is(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// The top edge of the body: the first dark (outline) pixel down the mascot's centre line, where
// nothing but the body is drawn in any pose.
int bodyTop(const QImage& image) {
    const int x = int(120 * kScale);
    for (int y = 0; y < image.height(); ++y) {
        if (isDark(image.pixel(x, y))) {
            return y;
        }
    }
    // No dark pixel in the column. Callers guard against this, since two failed searches would
    // compare as equal.
    return -1;
}

// Names the failing pose in traces and forms part of the screenshot file names, so changing a
// string here renames those files.
QString poseName(MivoPose pose) {
    switch (pose) {
    case MivoPose::idle:
        return "idle";
    case MivoPose::wave:
        return "wave";
    case MivoPose::point:
        return "point";
    case MivoPose::thumbs:
        return "thumbs";
    case MivoPose::cheer:
        return "cheer";
    case MivoPose::photos:
        return "photos";
    case MivoPose::hearts:
        return "hearts";
    case MivoPose::flex:
        return "flex";
    }
    return {};
}

TEST(MivoMascotDrawing, EveryPoseRestsAtTheStartAndHalfOfItsCycle) {
    const int rest = bodyTop(render(MivoPose::idle, 0));
    // Rules out the -1 of a failed search before the value serves as the reference for all poses.
    ASSERT_GT(rest, 0);
    for (const MivoPose pose : kMivoPoses) {
        SCOPED_TRACE(poseName(pose).toStdString());
        // In pixels, relative to the rest position: the sway goes 2.5 units down and up again,
        // the cheer jumps 12 units up twice.
        const bool cheer = pose == MivoPose::cheer;
        const struct {
            double t;
            double offset;
        } rows[] = {{0, 0}, {0.25, cheer ? -12 : 2.5}, {0.5, 0}, {0.75, cheer ? -12 : -2.5}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.t);
            // Positive offsets point down. The sway of 2.5 units has to show as 5 pixels and the
            // jump of -12 as -24, each within one pixel.
            EXPECT_NEAR(bodyTop(render(pose, row.t)) - rest, row.offset * kScale, 1);
        }
    }
}

TEST(MivoMascotDrawing, SparksAndHeartsHaveTheirBaseSizesAtTheStart) {
    // Width of each shape: it spans 20 of its 24-unit box.
    const struct {
        MivoPose pose;
        double t;
        // Chosen to keep out other parts in the matched colour. In the cheer at rest the left
        // hand's outline ends at y = 20 + 15 + 2.5 = 37.5 and the region below it starts at 40. At
        // t = 0.25 both are 12 higher, hence 26.
        QRectF region;
        double size;
        bool red;
    } rows[] = {
        {MivoPose::cheer, 0, {8, 40, 19, 17}, 14 * 0.75, false},
        {MivoPose::cheer, 0, {208, 38, 20, 17}, 14 * 0.75, false},
        {MivoPose::cheer, 0, {180, -3, 12, 11}, 10 * 0.75, false},
        {MivoPose::cheer, 0.25, {8, 26, 22, 22}, 14 * 1.1, false},
        {MivoPose::hearts, 0, {0, 24, 33, 28}, 28, true},
        {MivoPose::hearts, 0, {206, 38, 30, 22}, 20, true},
        {MivoPose::hearts, 0, {0, 80, 20, 19}, 16, true},
        {MivoPose::hearts, 0.25, {0, 24, 36, 34}, 28 * 1.12, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.region.x());
        SCOPED_TRACE(row.t);
        const std::optional<QRect> box =
            boxOf(render(row.pose, row.t), row.region, row.red ? isRed : isInk);
        // A region without a match fails here instead of dereferencing an empty box.
        ASSERT_TRUE(box);
        // A spark of 14 * 0.75 = 10.5 has to be 10.5 * 20 / 24 * 2 = 17.5 pixels wide.
        EXPECT_NEAR(box->width(), row.size * 20 / 24 * kScale, 1.5);
    }
}

TEST(MivoMascotDrawing, EyesCloseAtTheEndOfEveryCycle) {
    const QRectF eyes(80, 80, 80, 36);
    for (const MivoPose pose : kMivoPoses) {
        SCOPED_TRACE(poseName(pose).toStdString());
        // The reference is taken at exactly 0.93, the last moment with open eyes, so this test
        // also pins the strict comparison in the drawing.
        const int open = countOf(render(pose, 0.93), eyes, isDark);
        for (const double t : {0.9301, 0.97, 0.9999}) {
            SCOPED_TRACE(t);
            // A closed eye's line covers about 64 square units against about 175 for the open
            // eye's ink, a little over a third, so 0.6 leaves room for antialiasing.
            EXPECT_LT(countOf(render(pose, t), eyes, isDark), open * 0.6);
        }
        for (const double t : {0.0, 0.5, 0.9299}) {
            SCOPED_TRACE(t);
            EXPECT_NEAR(countOf(render(pose, t), eyes, isDark), open, open * 0.1);
        }
    }
}

TEST(MivoMascotDrawing, OtherProportionsKeepTheFigureAndCentreIt) {
    const struct {
        QSize area;
        QPointF offset;
        // The scale is the smaller of width / 240 and height / 300. For 240 by 150 that is min(1,
        // 0.5) = 0.5, so the figure is 120 wide and starts at (240 - 120) / 2 = 60.
        double scale;
    } rows[] = {
        {{400, 300}, {80, 0}, 1},
        {{240, 600}, {0, 150}, 1},
        {{240, 150}, {60, 0}, 0.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.area.width());
        QImage expected(row.area, QImage::Format_ARGB32);
        expected.fill(Qt::white);
        {
            // The inner block ends the painter before the image is compared.
            QPainter painter(&expected);
            painter.translate(row.offset);
            paintMivoMascot(painter,
                            QSizeF(kMivoDesignWidth * row.scale, kMivoDesignHeight * row.scale),
                            MivoPose::point, 0.1, false);
        }
        // Exact equality is possible because the offsets are whole pixels, so both drawings are
        // antialiased alike.
        EXPECT_EQ(render(MivoPose::point, 0.1, row.area), expected);
    }
}

TEST(MivoMascotDrawing, StaysInsideItsOverhangAtEveryMoment) {
    // Leaves 40 pixels above and to the left, well beyond the overhang of 13, so a part that
    // reaches too far lands in the image and is seen instead of being cut off at its edge.
    const QPoint origin(40, 40);
    const QRect room = QRectF(QPointF(origin) - QPointF(kMivoOverhang.left(), kMivoOverhang.top()),
                              QPointF(origin) + QPointF(kMivoDesignWidth + kMivoOverhang.right(),
                                                        kMivoDesignHeight + kMivoOverhang.bottom()))
                           .toAlignedRect();
    for (const MivoPose pose : kMivoPoses) {
        SCOPED_TRACE(poseName(pose).toStdString());
        for (const bool mirrored : {false, true}) {
            // Samples t from 0 to 0.98 in steps of 0.02, blink included.
            for (int step = 0; step < 50; ++step) {
                QImage image(QSize(360, 400), QImage::Format_ARGB32);
                image.fill(Qt::transparent);
                {
                    QPainter painter(&image);
                    painter.translate(origin);
                    paintMivoMascot(painter, QSizeF(kMivoDesignWidth, kMivoDesignHeight), pose,
                                    step / 50.0, mirrored);
                }
                // boxOf doubles its region, so 180 by 200 covers the whole image of 360 by 400
                // pixels, although this one is drawn at one pixel per unit. On the transparent
                // ground any alpha counts as drawn, even the faint shadow.
                const std::optional<QRect> drawn = boxOf(
                    image, QRectF(0, 0, 180, 200), [](QRgb pixel) { return qAlpha(pixel) > 0; });
                ASSERT_TRUE(drawn);
                EXPECT_TRUE(room.contains(*drawn)) << step << (mirrored ? " mirrored" : "");
            }
        }
    }
}

// The share of pixels whose colours differ by more than antialiasing moves them.
double shareDiffering(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The largest difference in any one channel decides, so a change of hue counts as much
            // as one of brightness.
            const int difference =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
            differing += difference > 48 ? 1 : 0;
        }
    }
    // Both images must have the same size, as the loops and this divisor use the first one's.
    return double(differing) / (a.width() * a.height());
}

TEST(MivoMascotDrawing, MirroredIsTheFlippedDrawing) {
    for (const MivoPose pose : kMivoPoses) {
        SCOPED_TRACE(poseName(pose).toStdString());
        const QImage plain = render(pose, 0.1);
        const QImage mirrored = render(pose, 0.1, kArea, true);
        // Flipping left to right may still differ at edges, so up to 0.2% of the 480 * 600 =
        // 288000 pixels, or 576, may be off.
        EXPECT_LT(shareDiffering(mirrored, plain.mirrored(true, false)), 0.002);
        // The tilt alone makes every pose lopsided, so the flip is no copy.
        EXPECT_GT(shareDiffering(mirrored, plain), 0.01);
    }
}

// The mascots are locals of the test bodies, so they are destroyed before the timers, clock and
// setting they refer to.
class MivoMascotWidget : public ::testing::Test {
  protected:
    support::ManualTimerFactory timers;
    support::ManualClock clock{support::Clock::TimePoint(1766150000s)};
    MotionSetting motion;
    MascotEnvironment environment{timers, clock, motion};

    // The clock has to move before the timer fires, so that the frame sees the new time. One
    // firing is enough for any span, because the motion's value follows the clock and not the
    // number of frames.
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        timers.fire(RepeatingMotion::kFrameInterval);
    }
};

TEST_F(MivoMascotWidget, IsSizedAndNamedForAccessibility) {
    // The design box of the size, and around it the room the figures reach into.
    const struct {
        double size;
        QRectF box;
        // For size 128 the overhang is 128 * 13 / 300 = 5.55 a side, so the widget needs 102.4 +
        // 11.09 = 113.49 by 133.55, rounded up to 114 by 134.
        QSize widget;
    } rows[] = {{150, {6.5, 6.5, 120, 150}, {133, 157}},
                {128, {128 * 13.0 / 300, 128 * 13.0 / 300, 102.4, 128}, {114, 134}}};
    MivoMascot mascot(MivoPose::wave, 150, false, environment);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        mascot.setSize(row.size);
        EXPECT_EQ(mascot.designBox(), row.box);
        EXPECT_EQ(mascot.size(), row.widget);
    }
    EXPECT_EQ(mascot.accessibleName(), "Mivo");
    // Goes through the factory that the mascot's constructor installs, which is where the Graphic
    // role comes from.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&mascot);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);
}

TEST_F(MivoMascotWidget, RepeatsItsCycleOnTheClock) {
    MivoMascot mascot(MivoPose::cheer, 150, false, environment);
    EXPECT_TRUE(mascot.moving());
    // One entry, although the constructor syncs the motion twice: starting it again must not add a
    // second timer.
    EXPECT_EQ(timers.runningIntervals(), std::vector{RepeatingMotion::kFrameInterval});
    advance(450ms);
    EXPECT_NEAR(mascot.motionValue(), 0.25, 1e-9);
    advance(1800ms);
    EXPECT_NEAR(mascot.motionValue(), 0.25, 1e-9);
    // In total 450 + 1800 + 1440 = 3690 ms, which is two cycles and 90 ms, and 90 / 1800 = 0.05.
    advance(1440ms);
    EXPECT_NEAR(mascot.motionValue(), 0.05, 1e-9);
}

TEST_F(MivoMascotWidget, StandsStillWhileAnimationsAreOff) {
    MivoMascot mascot(MivoPose::wave, 300, false, environment);
    advance(300ms);
    motion.setAnimationsOff(true);
    EXPECT_FALSE(mascot.moving());
    EXPECT_TRUE(timers.runningIntervals().empty());
    const QImage before = mascot.grab().toImage();
    clock.advance(700ms);
    // Fires whatever timers there are, to show that neither passing time nor a stray tick moves a
    // stopped mascot.
    timers.fireAll();
    // A configuration change keeps it still too.
    mascot.setMirrored(false);
    EXPECT_FALSE(mascot.moving());
    EXPECT_EQ(mascot.grab().toImage(), before);
    EXPECT_NEAR(mascot.motionValue(), 300.0 / 1800, 1e-9);

    // Switched on again, it goes on from where it stood.
    motion.setAnimationsOff(false);
    EXPECT_TRUE(mascot.moving());
    advance(450ms);
    // The 700 ms spent switched off do not count: 300 + 450 = 750 ms into the cycle.
    EXPECT_NEAR(mascot.motionValue(), 750.0 / 1800, 1e-9);
    EXPECT_NE(mascot.grab().toImage(), before);
}

TEST_F(MivoMascotWidget, StartsStillWhenAnimationsAreOffAlready) {
    motion.setAnimationsOff(true);
    MivoMascot mascot(MivoPose::idle, 150, false, environment);
    EXPECT_FALSE(mascot.moving());
    // Checks the started timers, not just the running ones, so starting the motion and stopping it
    // at once would fail too.
    EXPECT_TRUE(timers.startedIntervals().empty());
}

TEST(MotionSetting, TheEnvironmentSwitchesAnimationsOff) {
    // The variable belongs to the whole process, so the value found is put back at the end for the
    // tests that follow.
    const QByteArray saved = qgetenv("MIVOBOX_REDUCE_MOTION");
    const struct {
        // Of these values just "1" switches animations off; "yes" does not.
        const char* value;
        bool off;
    } rows[] = {{"1", true}, {"0", false}, {"", false}, {"yes", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        qputenv("MIVOBOX_REDUCE_MOTION", row.value);
        EXPECT_EQ(MotionSetting::animationsOffByEnvironment(), row.off);
    }
    qputenv("MIVOBOX_REDUCE_MOTION", saved);
}

// Where the design box starts in a mascot of size 300.
const QPoint kBox(13, 13);

// The body's top edge down the centre line of a grab at design size.
int topDarkRow(const QImage& shot) {
    for (int y = 0; y < shot.height(); ++y) {
        // The centre line is at 13 + 120 = 133, half of the widget's width of 266.
        if (isDark(shot.pixel(kBox.x() + 120, y))) {
            return y;
        }
    }
    return -1;
}

TEST_F(MivoMascotWidget, Screenshots) {
    applyTheme(*qApp); // the booth's page behind the mascot
    // Every pose in its middle position, on the booth's light page.
    int restTop = -1;
    for (const MivoPose pose : kMivoPoses) {
        MivoMascot mascot(pose, 300, false, environment);
        // The clock has not moved since the mascot was built, so the motion is still at 0.
        const QImage shot =
            testing::grabScreenshot(mascot, mascot.size(), "shell", "mascot_" + poseName(pose));
        // The face panel's cream in the upper middle, the red body below it, an open eye.
        EXPECT_TRUE(testing::sameColour(testing::colourAt(shot, kBox + QPoint(120, 80)),
                                        QColor(0xFFFAF3E8)));
        EXPECT_TRUE(testing::sameColour(testing::colourAt(shot, kBox + QPoint(120, 185)),
                                        QColor(0xFFFF0000)));
        // The body's tilt moves this eye's centre from (99.3, 101.7) to about (96.7, 103.2). With
        // a radius of 8 the probed point lies inside its lower half, clear of the light spot.
        EXPECT_TRUE(testing::sameColour(testing::colourAt(shot, kBox + QPoint(97, 108)),
                                        QColor(0xFF1B1B1F), 40));
        if (pose == MivoPose::cheer) {
            // The resting row is kept for comparison with the jump below.
            restTop = topDarkRow(shot);
        }
    }

    MivoMascot cheer(MivoPose::cheer, 300, false, environment);
    advance(450ms);
    const QImage jump = testing::grabScreenshot(cheer, cheer.size(), "shell", "mascot_cheer_t025");
    // At t = 0.25 the jump is at its full 12 units, which are 12 pixels at this size.
    EXPECT_NEAR(topDarkRow(jump), restTop - 12, 1);

    MivoMascot blink(MivoPose::idle, 300, false, environment);
    // 1710 / 1800 = 0.95, past the 0.93 at which the eyes close.
    advance(1710ms);
    ASSERT_GT(blink.motionValue(), 0.93);
    const QImage closed = testing::grabScreenshot(blink, blink.size(), "shell", "mascot_blink");
    // Below the closed eye's line is face cream, where the open eye was ink.
    EXPECT_TRUE(testing::sameColour(testing::colourAt(closed, kBox + QPoint(97, 107)),
                                    QColor(0xFFFAF3E8), 24));
}

} // namespace
} // namespace mivo::shell
