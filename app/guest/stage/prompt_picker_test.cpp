/*
 * Shows the AI style picker on a real stage and judges it by the pixels of grabbed images, by the
 * cards' own state and by simulated mouse input. A test fills in the inputs of a StyleScreen,
 * calls show() and then looks up cards by style id; points inside a card are turned into viewport
 * pixels before a colour is read or the mouse is used. A tap runs back through the fixture's
 * callback, which stores the new selection and shows the picker again, so the tests see the same
 * round trip as on the guest screen.
 */
#include "app/editor/picture_cache.h"
#include "app/guest/stage/prompt_picker_block.h"
#include "app/guest/stage/prompt_picker_card.h"
#include "app/guest/stage/stage_fixture.h"
#include "app/l10n/localizations.h"
#include "devcloud/sample_pictures.h"
#include "devcloud/test_cloud.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace fixture;
using mivo::testing::colourAt;
using mivo::testing::sameColour;
using mivo::testing::shareOfColour;
using storage::PromptLibraryEntry;

// Has to stay equal to the selectedColor that StyleScreen puts into the design, or the checks for
// the frame and the check mark look for a colour nobody paints.
const QColor kSelectedPrompt = QColor::fromRgb(0x22, 0xC5, 0x5E);
const QColor kPlaceholder = QColor::fromRgb(0xE5, 0xE7, 0xEB);

// The third argument becomes the "before" picture and the fourth the "after" picture; an omitted
// one stays empty, which sends the card to its fallback.
PromptLibraryEntry style(const QString& id, const QString& name, const QString& before = {},
                         const QString& after = {}, const QString& builtInKey = {}) {
    PromptLibraryEntry entry;
    entry.id = id;
    entry.name = name;
    entry.referenceUrl = before;
    entry.previewUrl = after;
    entry.builtInKey = builtInKey;
    return entry;
}

// The guest screen's part: a tap stores the style and rebuilds.
struct StyleScreen {
    // Tests change these before show(). The tap callback is stored in here as well and holds
    // references to this object's members, so a StyleScreen must stay where it was made.
    PromptPickerInputs inputs;
    QStringList tapped;
    editor::PictureCache pictures;
    // Declared last and therefore destroyed first: the stage and its items go while the inputs,
    // the tap list and the picture cache they refer to still exist.
    ShownStage shown{QSize(1920, 1080)};

    StyleScreen() {
        // The box leaves 160 free on the left and right of a 1920 wide canvas and 260 above and
        // below on a 1080 high one.
        inputs.design.box = box(160, 260, 1600, 560);
        inputs.design.spacing = 30;
        inputs.design.selectedColor = QStringLiteral("#22C55E");
        inputs.texts = &l10n::lookupAppLocalizations(u"en");
        inputs.pictures = &pictures;
    }

    // Installs the tap callback along with building the screen, so it has to run before a test
    // taps or asks for block() or card().
    void show() {
        showPicker<PromptPickerBlock>(shown, inputs, tapped, QStringLiteral("#111827"),
                                      QStringLiteral("prompt-picker"));
    }
    PromptPickerBlock& block() {
        return shownPicker<PromptPickerBlock>(shown, QStringLiteral("prompt-picker"));
    }

    // Finds a card by its object name, "prompt-card-" followed by the style id. ASSERT macros need
    // a function returning void, so a miss is recorded with ADD_FAILURE and answered with null,
    // which lets the test stop itself before using the pointer.
    PromptPickerCard* card(const QString& id) {
        for (PromptPickerCard* card : block().cards()) {
            if (card->objectName() == QStringLiteral("prompt-card-") + id) {
                return card;
            }
        }
        ADD_FAILURE() << "no card " << id.toStdString();
        return nullptr;
    }

    // Takes a point in the card's own canvas units and answers viewport pixels, the units of both
    // the grabbed image and the mouse events.
    QPoint at(PromptPickerCard* card, QPointF local) { return shown.stage.viewPoint(card, local); }
};

// The expected colour of a picture drawn centred in its half: the middle stays in the middle at
// any scale. A 640 x 480 picture is read at pixel (320, 240).
QColor decodedCentre(const std::string& jpeg) {
    const QImage image = QImage::fromData(QByteArray::fromStdString(jpeg), "JPG");
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(PromptPickerTest, AStyleWithoutPicturesShowsTheReferencePhotoAndThePlaceholder) {
    StyleScreen screen;
    screen.inputs.styles = {style("plain", "Plain style")};
    screen.show();
    PromptPickerCard* card = screen.card(QStringLiteral("plain"));
    ASSERT_NE(card, nullptr);
    // The application's reference photo covers the "before" half: its sky at the top.
    const QImage reference(QStringLiteral(":/assets/ai_prompts/reference.jpg"));
    ASSERT_FALSE(reference.isNull());
    const QImage image = screen.shown.grab();
    const QRectF before = card->beforeRect();
    // Once the photo is scaled into the half, the two points match only roughly; an even sky and
    // the tolerance of 20 absorb the difference.
    EXPECT_TRUE(
        sameColour(colourAt(image, screen.at(card, QPointF(before.center().x(), before.top() + 4))),
                   reference.pixelColor(reference.width() / 2, 4), 20));
    // The "after" half is the light grey placeholder with its icon in the middle.
    const QRectF after = card->afterRect();
    // 24 units in from the corner is clear of the icon in the middle and of the label at the
    // bottom.
    EXPECT_TRUE(sameColour(colourAt(image, screen.at(card, after.topLeft() + QPointF(24, 24))),
                           kPlaceholder));
    // Bounds from both sides over a square of 80 x 80 units: above 0.4 the grey is still the
    // background there, and below 0.95 at least a twentieth of it is covered by something else,
    // the icon. A half without its icon would pass the first check and fail the second.
    EXPECT_GT(shareOfColour(image,
                            QRect(screen.at(card, after.center() - QPointF(40, 40)),
                                  screen.at(card, after.center() + QPointF(40, 40))),
                            kPlaceholder),
              0.4);
    EXPECT_LT(shareOfColour(image,
                            QRect(screen.at(card, after.center() - QPointF(40, 40)),
                                  screen.at(card, after.center() + QPointF(40, 40))),
                            kPlaceholder),
              0.95);
    // Each half carries its label on black at the bottom-left corner.
    for (const QRectF& half : {before, after}) {
        // Lightness runs from 0 to 255. The bare placeholder has 232, so a missing label on the
        // "after" half fails the limit of 90 clearly.
        EXPECT_LT(
            colourAt(image, screen.at(card, half.bottomLeft() + QPointF(11, -11))).lightness(), 90);
    }
}

TEST(PromptPickerTest, PicturesComeFromFilesAndTheWebAndAWebPictureShowsOnceItHasArrived) {
    // The folder and the cloud are declared before the screen and so outlive it: the files stay on
    // disk and the server keeps answering for as long as the picker may ask for a picture.
    QTemporaryDir folder;
    const QString red = writePicture(folder.filePath("before.png"), QColor(200, 40, 40));
    const QString blue = writePicture(folder.filePath("after.png"), QColor(40, 60, 200));
    devcloud::TestCloud cloud;
    const QString sample =
        QString::fromStdString(cloud.publicSiteUrl() + "/photos/ai-prompt-watercolor.jpg");
    StyleScreen screen;
    // One card for each route: both pictures from files, the reference photo beside a web picture,
    // and the reference photo beside the placeholder.
    screen.inputs.styles = {style("files", "From files", red, blue),
                            style("web", "Watercolour from the web", {}, sample),
                            style("plain", "A style of its own without any pictures yet")};
    screen.inputs.selectedId = QStringLiteral("web");
    screen.show();
    PromptPickerCard* files = screen.card(QStringLiteral("files"));
    PromptPickerCard* web = screen.card(QStringLiteral("web"));
    ASSERT_TRUE(files && web);
    // This grab has to come before the event loop runs in the wait below. It also shows that
    // pictures from files are there at once, without waiting for an arrival.
    QImage image = screen.shown.grab();
    EXPECT_TRUE(sameColour(colourAt(image, screen.at(files, files->beforeRect().center())),
                           QColor(200, 40, 40)));
    EXPECT_TRUE(sameColour(colourAt(image, screen.at(files, files->afterRect().center())),
                           QColor(40, 60, 200)));
    // Until the sample arrives, the placeholder.
    EXPECT_TRUE(
        sameColour(colourAt(image, screen.at(web, web->afterRect().topLeft() + QPointF(24, 24))),
                   kPlaceholder));
    // The spy counts signals from its creation on, and its wait runs the event loop for up to 20
    // seconds, which is when the download can finish.
    QSignalSpy arrived(&screen.pictures, &editor::PictureCache::pictureArrived);
    ASSERT_TRUE(arrived.wait(20000));
    // Lets the repaint that the arrival asked for take place before the next grab.
    QApplication::processEvents();
    image = screen.shown.grab(QStringLiteral("style-picker"));
    const auto jpeg = devcloud::samplePicture("ai-prompt-watercolor.jpg");
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(sameColour(colourAt(image, screen.at(web, web->afterRect().center())),
                           decodedCentre(*jpeg), 16));
}

TEST(PromptPickerTest, TappingACardCallsTheActionAndTheSelectedCardIsFramedAndChecked) {
    StyleScreen screen;
    screen.inputs.styles = {style("a", "Cartoon"), style("b", "Watercolour dreams"),
                            style("c", "Film noir")};
    screen.inputs.selectedId = QStringLiteral("a");
    screen.show();
    // Three cards share 1600 less two gaps of 30; 460 high, centred in 560.
    const PromptPickerBlock& block = screen.block();
    EXPECT_EQ(block.stripRect(), QRectF(0, 50, 1600, 460));
    EXPECT_NEAR(block.geometry().card.width(), 1540.0 / 3, 1e-9);
    PromptPickerCard* b = screen.card(QStringLiteral("b"));
    ASSERT_NE(b, nullptr);
    // Taps 30 units above the card's lower edge, in the row with the name, so the whole card has
    // to answer and not just its pictures.
    QTest::mouseClick(screen.shown.stage.viewport(), Qt::LeftButton, {},
                      screen.at(b, QPointF(b->size().width() / 2, b->size().height() - 30)));
    QApplication::processEvents();
    EXPECT_EQ(screen.tapped, QStringList{QStringLiteral("b")});
    // The pointer was fetched before the tap, and the tap has shown the picker again since.
    // Reading it here relies on the card living through the rebuild.
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(screen.card(QStringLiteral("a"))->isSelected());
    // Once the border has moved: the selected colour at the card's edge.
    QImage image;
    // The frame is animated, so the stage is grabbed again and again until the colour is there or
    // the wait runs out. The image is captured by reference and keeps the last grab for the checks
    // that follow.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        image = screen.shown.grab();
        return sameColour(colourAt(image, screen.at(b, QPointF(1.5, b->size().height() / 2))),
                          kSelectedPrompt, 24);
    }));
    PromptPickerCard* c = screen.card(QStringLiteral("c"));
    EXPECT_FALSE(sameColour(colourAt(image, screen.at(c, QPointF(1.5, c->size().height() / 2))),
                            kSelectedPrompt, 60));
    // The check stands before the name of the selected card only.
    const QRect nameRow(screen.at(b, QPointF(14, b->beforeRect().bottom() + 4)),
                        screen.at(b, QPointF(b->size().width() - 14, b->size().height() - 4)));
    // The check is a small mark in a wide row, so half a percent of the pixels is enough to prove
    // it.
    EXPECT_GT(shareOfColour(image, nameRow, kSelectedPrompt, 24), 0.005);
    const QRect otherRow(screen.at(c, QPointF(14, c->beforeRect().bottom() + 4)),
                         screen.at(c, QPointF(c->size().width() - 14, c->size().height() - 4)));
    EXPECT_EQ(shareOfColour(image, otherRow, kSelectedPrompt, 24), 0);
}

// Covers the column layout and the difference between a drag and a tap.
TEST(PromptPickerTest, AVerticalPickerIsAColumnOfCardsThatScrollsByDragging) {
    StyleScreen screen;
    screen.inputs.design.direction = QStringLiteral("vertical");
    screen.inputs.design.box = box(460, 60, 1000, 900);
    screen.inputs.design.label = QStringLiteral("Choose a style");
    for (int i = 0; i < 5; ++i) {
        screen.inputs.styles.push_back(
            style(QString::number(i), QStringLiteral("Style %1").arg(i)));
    }
    screen.show();
    PromptPickerBlock& block = screen.block();
    // The column is centred: a card 760 wide in an area of 1000 leaves (1000 - 760) / 2 = 120 on
    // the left.
    EXPECT_EQ(block.geometry().card, QSizeF(760, 330));
    EXPECT_DOUBLE_EQ(block.stripRect().left(), 120);
    EXPECT_GT(block.stripRect().top(), 0); // below the label
    QWidget* viewport = screen.shown.stage.viewport();
    QPoint point = screen.shown.stage.viewPoint(&block, QPointF(500, 600));
    QTest::mousePress(viewport, Qt::LeftButton, {}, point);
    for (int i = 0; i < 10; ++i) {
        point -= QPoint(0, 20);
        // Built by hand so that the move carries the held left button. A move event has no button
        // of its own, hence NoButton first and LeftButton among the buttons that are down.
        QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
    // The press and the release both fell within the picker, yet after a drag the release must not
    // count as choosing a style.
    EXPECT_TRUE(screen.tapped.isEmpty());
    // Ten steps of 20 pixels upwards are 200 pixels, and dividing by the scale gives canvas units:
    // at a scale of 0.5 it would be 400. The full way counts, with no part lost to recognising the
    // drag; the tolerance of 1 covers rounding to whole pixels.
    EXPECT_NEAR(block.scrollPosition(), 200 / screen.shown.stage.scale(), 1);
}

} // namespace
} // namespace mivo::guest
