/*
 * Draws stages into images and compares colours, rectangles and tap counts with numbers worked out
 * from boxes in canvas units. A test hands a DesignedScreen to a ShownStage, then grabs its
 * picture or sends mouse events to its viewport. In a 960 × 540 window the 1920 × 1080 canvas
 * shows at half size without bars, so a pixel is half the canvas coordinate. A tap's action runs
 * later, from the event loop, so events are processed before the counts are read. Files go into
 * temporary folders, and some tests create them between two builds.
 */
#include "app/editor/looping_video.h"
#include "app/guest/stage/designed_background.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_countdown_display.h"
#include "app/guest/stage/designed_custom_element.h"
#include "app/guest/stage/designed_elements.h"
#include "app/guest/stage/designed_message_text.h"
#include "app/guest/stage/stage_fixture.h"
#include "app/shell/theme.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_controller.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace fixture;
using mivo::testing::boundingBoxOf;
using mivo::testing::colourAt;
using mivo::testing::sameColour;
using mivo::testing::shareOfColour;

// The designs below name the same colours as hex text: kRed is #E53935, kGreen #43A047 and kYellow
// #FDD835. Both forms have to change together, or the pixel checks fail.
const QColor kCanvasBlue = QColor::fromRgb(0x33, 0x66, 0xCC);
const QColor kRed = QColor::fromRgb(0xE5, 0x39, 0x35);
const QColor kGreen = QColor::fromRgb(0x43, 0xA0, 0x47);
const QColor kYellow = QColor::fromRgb(0xFD, 0xD8, 0x35);
const QString kCanvasBlueText = QStringLiteral("#3366CC");

DesignedScreen screenWith(std::vector<DesignedPositioned> elements,
                          design::BackgroundDesign background = colourBackground(kCanvasBlueText)) {
    return {design::ScreenCanvas{}, std::move(background), std::move(elements)};
}

QColor blend(QColor over, double opacity, QColor under) {
    const auto mix = [&](int a, int b) { return qRound(a * opacity + b * (1 - opacity)); };
    return QColor::fromRgb(mix(over.red(), under.red()), mix(over.green(), under.green()),
                           mix(over.blue(), under.blue()));
}

// A start screen of the kind the guest screens build: a message, a countdown, the start button
// and an operator's text, so the letterbox screenshot shows every item class at 2/3.
std::vector<DesignedPositioned> startScreen() {
    design::ScreenTextStyle countdown;
    countdown.backgroundColor = QStringLiteral("#000000");
    countdown.backgroundOpacity = 0.55;
    countdown.textColor = QStringLiteral("#FFFFFF");
    countdown.fontSize = 200;
    countdown.fontWeight = 800;
    countdown.borderRadius = 32;
    design::ScreenCustomElement title;
    title.id = QStringLiteral("title");
    title.text = QStringLiteral("Welcome to the party!");
    title.box = box(360, 90, 1200, 140);
    title.style.backgroundColor = QStringLiteral("#FFFFFF");
    title.style.backgroundOpacity = 0.9;
    title.style.textColor = QStringLiteral("#1F2937");
    title.style.fontSize = 64;
    title.style.fontWeight = 800;
    title.style.borderRadius = 28;
    std::vector<DesignedPositioned> elements{
        {box(760, 300, 400, 400), DesignedCountdownDisplay::content({"3", "Smile!", countdown}),
         QStringLiteral("countdown"), std::nullopt},
        {box(610, 780, 700, 150),
         DesignedButton::content(
             {button({}, QStringLiteral("#EF3D4D")), "Start", {}, true, [] {}, {}}),
         QStringLiteral("start-button"), std::nullopt},
        {box(1380, 940, 500, 100), DesignedMessageText::content("Printer is warming up"),
         QStringLiteral("message"), std::nullopt},
    };
    // The returned list lives until the loop ends, so its elements can be moved out. Coming last,
    // the title is drawn over any element of equal zIndex.
    for (DesignedPositioned& element : customScreenElements({title})) {
        elements.push_back(std::move(element));
    }
    return elements;
}

TEST(DesignedScreenStageTest, AWideCanvasInATallerWindowIsScaledByTwoThirdsBetweenBlackBars) {
    ShownStage shown(QSize(1280, 1024));
    shown.show(screenWith(startScreen()));
    const QImage image = shown.grab(QStringLiteral("stage-letterbox"));

    EXPECT_DOUBLE_EQ(shown.stage.scale(), 2.0 / 3.0);
    // 1080 × 2/3 = 720 rows of canvas, centred: 152 black rows above and below.
    EXPECT_EQ(shareOfColour(image, QRect(0, 0, 1280, 150), Qt::black, 2), 1.0);
    // The lower bar starts at row 152 + 720 = 872. Both strips stop two rows short of the canvas,
    // which leaves room for a smoothed edge.
    EXPECT_EQ(shareOfColour(image, QRect(0, 874, 1280, 150), Qt::black, 2), 1.0);
    // The canvas spans the full width: its corners are the background.
    for (const QPoint corner :
         {QPoint(2, 154), QPoint(1277, 154), QPoint(2, 869), QPoint(1277, 869)}) {
        EXPECT_TRUE(sameColour(colourAt(image, corner), kCanvasBlue))
            << corner.x() << "," << corner.y();
    }
    // The start button's box (610, 780) to (1310, 930) in canvas units.
    const std::optional<QRect> red = boundingBoxOf(image, QColor(shell::kBrandRed), 4);
    // An assertion, not an expectation, because the optional is dereferenced from here on.
    ASSERT_TRUE(red);
    // In pixels the box has its left at 406.7, its top at 152 + 520 = 672, and measures 466.7 ×
    // 100. Only the top carries a bar's offset, since the canvas fills the width.
    EXPECT_NEAR(red->left(), 610 * 2 / 3.0, 2);
    EXPECT_NEAR(red->top(), 152 + 780 * 2 / 3.0, 2);
    EXPECT_NEAR(red->width(), 700 * 2 / 3.0, 3);
    EXPECT_NEAR(red->height(), 150 * 2 / 3.0, 3);
}

TEST(DesignedScreenStageTest, ElementsStackByZIndexAndEqualOnesInTheCallersOrder) {
    ShownStage shown(QSize(960, 540)); // scale 1/2
    shown.show(screenWith({
        area(QStringLiteral("first"), box(100, 100, 600, 400, 1), QStringLiteral("#E53935")),
        area(QStringLiteral("second"), box(400, 100, 600, 400, 1), QStringLiteral("#43A047")),
        // Listed last, but with a lower zIndex: beneath both.
        area(QStringLiteral("beneath"), box(250, 300, 900, 400, 0), QStringLiteral("#FDD835")),
    }));
    const QImage image = shown.grab();
    // Each point lies where particular boxes overlap. (550, 200) is in first and second only,
    // (300, 400) in first and beneath, (900, 450) in second and beneath, and (1100, 600) in
    // beneath alone, which shows that the yellow box is drawn at all.
    EXPECT_TRUE(sameColour(colourAt(image, shown.at(550, 200)), kGreen)) << "second over first";
    EXPECT_TRUE(sameColour(colourAt(image, shown.at(300, 400)), kRed)) << "first over beneath";
    EXPECT_TRUE(sameColour(colourAt(image, shown.at(900, 450)), kGreen)) << "second over beneath";
    EXPECT_TRUE(sameColour(colourAt(image, shown.at(1100, 600)), kYellow));
}

TEST(DesignedScreenStageTest, RotationTurnsAWideBoxUprightAboutItsCentre) {
    ShownStage shown(QSize(960, 540));
    shown.show(screenWith({
        area(QStringLiteral("turned"), box(660, 440, 600, 200, 0, 90), QStringLiteral("#E53935")),
        area(QStringLiteral("flat"), box(60, 60, 300, 100, 0, 0), QStringLiteral("#43A047")),
    }));
    const QImage image = shown.grab(QStringLiteral("stage-rotation"));

    const std::optional<QRect> turned = boundingBoxOf(image, kRed, 4);
    ASSERT_TRUE(turned);
    // 200 wide and 600 high around the centre (960, 540), at scale 1/2.
    EXPECT_NEAR(turned->width(), 100, 2);
    EXPECT_NEAR(turned->height(), 300, 2);
    EXPECT_NEAR(turned->center().x(), 480, 2);
    EXPECT_NEAR(turned->center().y(), 270, 2);
    // Rotation 0 leaves the item untransformed.
    QGraphicsObject* flat = shown.element(QStringLiteral("flat"));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->rotation(), 0);
    EXPECT_TRUE(flat->sceneTransform().isTranslating() || flat->sceneTransform().isIdentity());
    const std::optional<QRect> green = boundingBoxOf(image, kGreen, 4);
    ASSERT_TRUE(green);
    // The 300 × 100 box halves to 150 × 50; a quarter turn applied to it by mistake would swap the
    // two.
    EXPECT_NEAR(green->width(), 150, 2);
    EXPECT_NEAR(green->height(), 50, 2);
}

TEST(DesignedScreenStageTest, ContentBeyondTheCanvasIsCutOffAtItsEdge) {
    ShownStage shown(QSize(960, 700)); // scale 1/2, bars of 80 rows above and below
    shown.show(screenWith({
        area(QStringLiteral("overhang"), box(1700, -200, 600, 400), QStringLiteral("#E53935")),
    }));
    const QImage image = shown.grab();
    const std::optional<QRect> red = boundingBoxOf(image, kRed, 4);
    ASSERT_TRUE(red);
    // The box spans x 1700 to 2300 and y -200 to 200, of which the canvas keeps 1700 to 1920 and 0
    // to 200. At half scale that reaches the last column, 959, and covers rows 80 to 179. Without
    // the clipping, red would show in the upper bar too.
    EXPECT_EQ(red->top(), 80);
    EXPECT_EQ(red->right(), 959);
    EXPECT_NEAR(red->bottom(), 80 + 100 - 1, 1);
}

// Counts the calls of a button's two actions, so a test can tell a tap that ran from one that was
// refused.
struct Taps {
    int taps = 0;
    int blocked = 0;
};

// The actions hold a reference to count, so it has to live for as long as a tap can still run. The
// box is centred on the canvas at (960, 540); at half scale it covers x 280 to 680 and y 195 to
// 345.
DesignedPositioned tappable(const QString& name, bool enabled, Taps& count,
                            design::ScreenButtonDesign design = button(QStringLiteral("Start"),
                                                                       QStringLiteral("#E53935"))) {
    return {box(560, 390, 800, 300),
            DesignedButton::content({std::move(design), QStringLiteral("Default"), std::nullopt,
                                     enabled, [&count] { ++count.taps; },
                                     [&count] { ++count.blocked; }}),
            name, std::nullopt};
}

TEST(DesignedScreenStageTest, AnEnabledButtonRunsItsActionOnceAndADisabledOneItsBlockedAction) {
    ShownStage shown(QSize(960, 540));
    Taps enabled, disabled;
    shown.show(screenWith({tappable(QStringLiteral("go"), true, enabled)}));
    shown.click(QStringLiteral("go"));
    EXPECT_EQ(enabled.taps, 1);
    EXPECT_EQ(enabled.blocked, 0);
    // A press inside dragged out before the release is no tap.
    QGraphicsObject* go = shown.element(QStringLiteral("go"));
    QTest::mousePress(shown.stage.viewport(), Qt::LeftButton, {}, shown.stage.viewCentre(go));
    QTest::mouseRelease(shown.stage.viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    // Gives a tap that was queued by mistake its turn to run before the count is read again.
    QApplication::processEvents();
    EXPECT_EQ(enabled.taps, 1);

    shown.show(screenWith({tappable(QStringLiteral("wait"), false, disabled)}));
    const QImage image = shown.grab();
    shown.click(QStringLiteral("wait"));
    EXPECT_EQ(disabled.taps, 0);
    EXPECT_EQ(disabled.blocked, 1);
    auto* item = qobject_cast<DesignedButton*>(shown.element(QStringLiteral("wait")));
    ASSERT_NE(item, nullptr);
    // The label is the design's own text, not the "Default" that tappable() passes beside it.
    EXPECT_EQ(item->label(), QStringLiteral("Start"));
    // Its colour at 0.45 over the background, and its white label still drawn.
    EXPECT_TRUE(sameColour(colourAt(image, shown.at(600, 420)), blend(kRed, 0.45, kCanvasBlue)));
    EXPECT_TRUE(
        boundingBoxOf(image, Qt::white, 16, QRect(shown.at(560, 390), shown.at(1360, 690))));
}

TEST(DesignedScreenStageTest, ATapWhoseButtonARebuildReplacedGoesToItsSuccessorAsItStands) {
    // successor names the button of the second build, and taps and blocked are the counts expected
    // on that one. The first button's count has to stay 0 in every row.
    struct Row {
        const char* name;
        const char* successor;
        bool successorEnabled;
        int taps;
        int blocked;
    };
    for (const Row& row :
         {Row{"same name", "go", true, 1, 0}, Row{"same name, now disabled", "go", false, 0, 1},
          Row{"no button of that name", "other", true, 0, 0}}) {
        SCOPED_TRACE(row.name);
        ShownStage shown(QSize(960, 540));
        Taps first, successor;
        shown.show(screenWith({tappable(QStringLiteral("go"), true, first)}));
        // Worked out before the second build, which deletes this item; the point itself stays
        // valid because both buttons have the same box.
        const QPoint centre = shown.stage.viewCentre(shown.element(QStringLiteral("go")));
        QTest::mousePress(shown.stage.viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseRelease(shown.stage.viewport(), Qt::LeftButton, {}, centre);
        // A rebuild for another reason (a status, a printer poll) comes before the tap's turn.
        shown.show(screenWith(
            {tappable(QString::fromLatin1(row.successor), row.successorEnabled, successor)}));
        // The waiting tap runs here. It is matched by name and not by place: "other" lies under
        // the same point and still gets nothing. The state that counts is the successor's, so a
        // button disabled meanwhile runs its blocked action.
        QApplication::processEvents();
        EXPECT_EQ(first.taps, 0);
        EXPECT_EQ(successor.taps, row.taps);
        EXPECT_EQ(successor.blocked, row.blocked);
    }
    // The stage gone before the tap's turn: nothing runs.
    Taps gone;
    {
        // gone is declared outside this block, so a late action would still have a counter to
        // write to. The stage is destroyed at the block's end with the tap not yet run.
        ShownStage shown(QSize(960, 540));
        shown.show(screenWith({tappable(QStringLiteral("go"), true, gone)}));
        const QPoint centre = shown.stage.viewCentre(shown.element(QStringLiteral("go")));
        QTest::mousePress(shown.stage.viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseRelease(shown.stage.viewport(), Qt::LeftButton, {}, centre);
    }
    QApplication::processEvents();
    EXPECT_EQ(gone.taps, 0);
}

TEST(DesignedScreenStageTest, AButtonShowsItsPictureWhenTheFileExistsElseItsLabel) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString present =
        writePicture(folder.filePath(QStringLiteral("go.png")), kYellow, QSize(200, 100));
    // picture and label say which of the two must be visible; with both false the button shows
    // only its background colour.
    struct Case {
        const char* name;
        QString imageUrl;
        bool iconOnly;
        bool picture;
        bool label;
    };
    // iconOnly makes a difference only when no picture can be shown: the button then stays bare
    // instead of falling back to its text. With a picture present both settings look the same.
    const Case cases[] = {
        {"picture", present, false, true, false},
        {"missing-picture", folder.filePath(QStringLiteral("gone.png")), false, false, true},
        {"icon-only", QString(), true, false, false},
        {"icon-only-with-picture", present, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownStage shown(QSize(960, 540));
        Taps taps;
        design::ScreenButtonDesign design = button(QStringLiteral("Go"), QStringLiteral("#E53935"));
        design.imageUrl = c.imageUrl;
        design.iconOnly = c.iconOnly;
        shown.show(screenWith({tappable(QStringLiteral("b"), true, taps, design)}));
        const QImage image = shown.grab();
        // Lies 20 canvas units inside the button's left and right edges and 10 inside its top and
        // bottom, so the blue around the button cannot enter the full share of red expected below.
        const QRect inside(shown.at(580, 400), shown.at(1340, 680));
        auto* item = qobject_cast<DesignedButton*>(shown.element(QStringLiteral("b")));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->showsPicture(), c.picture);
        // White can only come from the label and yellow only from the picture file, so each colour
        // stands for one of them.
        EXPECT_EQ(boundingBoxOf(image, Qt::white, 16, inside).has_value(), c.label);
        EXPECT_EQ(boundingBoxOf(image, kYellow, 8, inside).has_value(), c.picture);
        if (!c.picture && !c.label) {
            EXPECT_EQ(shareOfColour(image, inside, kRed), 1.0) << "only the background";
        }
    }
}

// Counts the players a stage asks for, without playing anything.
class StandInVideo final : public QGraphicsObject {
  public:
    explicit StandInVideo(QSizeF size) : size_(size) {}
    QRectF boundingRect() const override { return {QPointF(0, 0), size_}; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->fillRect(boundingRect(), Qt::black);
    }

  private:
    QSizeF size_;
};

TEST(DesignedScreenStageTest, ABackgroundVideoOrPictureWhoseFileIsMissingShowsTheColour) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The factory adds a path whenever the stage asks for a new player, so the length of this list
    // tells a kept video from one made afresh.
    std::vector<QString> made;
    VideoItemFactory videos = [&made](const QString& path, BoxFit, QSizeF size) {
        made.push_back(path);
        return std::make_unique<StandInVideo>(size);
    };
    ShownStage shown(QSize(960, 540), videos);
    const QString clip = folder.filePath(QStringLiteral("loop.mp4"));
    design::BackgroundDesign background = colourBackground(QStringLiteral("#43A047"));
    background.type = QStringLiteral("video");
    background.url = clip;
    shown.show(screenWith({}, background));
    auto* shownBackground =
        qobject_cast<DesignedBackground*>(shown.element(QStringLiteral("designed-background")));
    ASSERT_NE(shownBackground, nullptr);
    EXPECT_EQ(shownBackground->shown(), QStringLiteral("color"));
    // The factory must not even be asked for a player while the file is missing.
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(sameColour(colourAt(shown.grab(), QPoint(480, 270)), kGreen));

    background.type = QStringLiteral("image");
    shown.show(screenWith({}, background));
    EXPECT_TRUE(sameColour(colourAt(shown.grab(), QPoint(480, 270)), kGreen));

    // Once the file is there the video plays, and the rebuilds of a countdown keep it playing.
    writePicture(clip, Qt::black);
    background.type = QStringLiteral("video");
    shown.show(screenWith({}, background));
    ASSERT_EQ(made.size(), 1u);
    // Looks the background up again on each call, because a rebuild replaces it; the video is
    // expected as its first child.
    auto videoOf = [&shown] {
        QGraphicsObject* back = shown.element(QStringLiteral("designed-background"));
        return back && !back->childItems().isEmpty() ? back->childItems().front() : nullptr;
    };
    QGraphicsItem* first = videoOf();
    ASSERT_NE(first, nullptr);
    shown.show(screenWith({}, background));
    // An unchanged count together with the same item shows that the video was handed over to the
    // new background, not stopped and made again.
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(videoOf(), first);
    background.url = folder.filePath(QStringLiteral("other.mp4"));
    writePicture(background.url, Qt::black);
    shown.show(screenWith({}, background));
    // Another path needs another player, even though the fit and the size are unchanged.
    EXPECT_EQ(made.size(), 2u);

    // Unless told otherwise a stage plays videos through the editor's looping video.
    ShownStage playing(QSize(480, 270));
    playing.show(screenWith({}, background));
    QGraphicsObject* back = playing.element(QStringLiteral("designed-background"));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->childItems().size(), 1);
    // Only the type of the item is checked, not that anything plays.
    EXPECT_NE(qobject_cast<editor::LoopingVideo*>(back->childItems().front()->toGraphicsObject()),
              nullptr);
}

TEST(DesignedScreenStageTest, AMissingImageElementDrawsNothingAndAFileThatAppearsShowsNextBuild) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("logo.png"));
    design::ScreenCustomElement logo;
    logo.id = QStringLiteral("logo");
    logo.type = QStringLiteral("image");
    logo.url = path;
    logo.box = box(600, 300, 720, 480, 5);
    // Builds the screen from the unchanged design each time, so a difference between two builds
    // can come only from the file on disk. The logo has zIndex 5 and covers part of the yellow
    // box, which has 1.
    const auto screen = [&] {
        std::vector<DesignedPositioned> elements{
            area(QStringLiteral("below"), box(500, 200, 920, 680, 1), QStringLiteral("#FDD835"))};
        for (DesignedPositioned& element : customScreenElements({logo})) {
            elements.push_back(std::move(element));
        }
        return screenWith(std::move(elements));
    };
    ShownStage shown(QSize(960, 540));
    shown.show(screen());
    auto* element =
        qobject_cast<DesignedCustomElement*>(shown.element(QStringLiteral("custom-element-logo")));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->shown(), QString());
    // (960, 540) is inside both boxes, so yellow here means that the missing logo leaves no
    // placeholder over what lies beneath.
    EXPECT_TRUE(sameColour(colourAt(shown.grab(), shown.at(960, 540)), kYellow));

    writePicture(path, kRed);
    shown.show(screen());
    EXPECT_TRUE(sameColour(colourAt(shown.grab(), shown.at(960, 540)), kRed));
    // (550, 250) is in the yellow box but outside the logo's, which starts at (600, 300), so the
    // picture has stayed within its box.
    EXPECT_TRUE(sameColour(colourAt(shown.grab(), shown.at(550, 250)), kYellow));
}

TEST(DesignedScreenStageTest, HiddenElementsAndAnOverlayWithoutItsFileAreLeftOut) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    design::ScreenCustomElement shownOne, hidden;
    shownOne.id = QStringLiteral("a");
    hidden.id = QStringLiteral("b");
    hidden.hidden = true;
    // The hidden element is dropped while the list is made, before a stage sees it.
    const std::vector<DesignedPositioned> custom = customScreenElements({shownOne, hidden});
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom.front().objectName, QStringLiteral("custom-element-a"));

    design::RecordingScreenDesign recording;
    recording.overlay.url = folder.filePath(QStringLiteral("frame.png"));
    recording.overlay.box = box(0, 0, 1920, 1080);
    recording.overlay.opacity = 0.5;
    recording.showOverlayGraphics = true;
    // Each of the two conditions fails by itself: first the file is missing while the overlay is
    // switched on, then the file exists while it is switched off. Only with both met is there an
    // element.
    EXPECT_TRUE(recordingOverlay(recording).empty()) << "no file yet";
    writePicture(recording.overlay.url, kRed);
    recording.showOverlayGraphics = false;
    EXPECT_TRUE(recordingOverlay(recording).empty()) << "switched off";
    recording.showOverlayGraphics = true;
    std::vector<DesignedPositioned> overlay = recordingOverlay(recording);
    ASSERT_EQ(overlay.size(), 1u);
    ShownStage shown(QSize(960, 540));
    shown.show(screenWith(std::move(overlay)));
    // Half red over the canvas blue gives about (140, 80, 129), so both the picture and its
    // opacity have reached the screen.
    EXPECT_TRUE(
        sameColour(colourAt(shown.grab(), QPoint(480, 270)), blend(kRed, 0.5, kCanvasBlue)));
}

TEST(DesignedScreenStageTest, ATourTargetGetsAWidgetOverItsBoxThatPassesTapsOn) {
    // Locals are destroyed in reverse order, so the stage and its anchors go first, then the
    // controller, and last the timers it was given.
    support::ManualTimerFactory timers;
    tutorial::TutorialController tour(timers);
    ShownStage shown(QSize(1280, 1024), {}, &tour);
    Taps taps;
    DesignedPositioned start = tappable(QStringLiteral("start-button"), true, taps);
    start.tourTarget = tutorial::TutorialTarget::guestStartButton;
    shown.show(screenWith({std::move(start)}));

    // The lookup asks for a visible widget, so it also depends on the stage having shown the
    // patch.
    QWidget* patch = tour.anchors().visibleContext(tutorial::TutorialTarget::guestStartButton);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->objectName(), QStringLiteral("start-button"));
    // The box (560, 390, 800 × 300) at 2/3 below a bar of 152 rows.
    const QRect expected(qRound(560 * 2 / 3.0), 152 + 260, qRound(800 * 2 / 3.0), 200);
    EXPECT_LE((patch->geometry().topLeft() - expected.topLeft()).manhattanLength(), 2);
    EXPECT_LE(std::abs(patch->width() - expected.width()), 2);
    EXPECT_LE(std::abs(patch->height() - expected.height()), 2);

    // The click goes to the patch and not to the viewport, so the button counts it only if both
    // press and release are passed on at the right position.
    QTest::mouseClick(patch, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(taps.taps, 1);

    // It follows the scale.
    shown.stage.resize(960, 540);
    QApplication::processEvents();
    // At 960 × 540 the scale is 1/2 and there is no bar: 800 becomes 400 wide, and the top is 390
    // / 2 = 195.
    EXPECT_LE(std::abs(patch->width() - 400), 2);
    EXPECT_LE(std::abs(patch->geometry().top() - 195), 2);
}

} // namespace
} // namespace mivo::guest
