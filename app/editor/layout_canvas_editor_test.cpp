// The print page on the editing canvas, checked by the pixels of its grabs: the photo slots'
// palette, tint, badge and style pictures, the image and its grey fallback, the QR box.
#include "app/design/print_layout_for_test.h"
#include "app/design/print_layout_renderer.h"
#include "app/editor/canvas_editor.h"
#include "app/editor/layout_canvas_editor.h"
#include "app/editor/picture_cache.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using namespace design::page_test;

PrintLayoutElement element(const QString& id, PrintLayoutElementType type, QRectF box,
                           std::int64_t zIndex) {
    return placedElement(id, type, box, zIndex);
}

// The id comes from zIndex, not from the photo number: photo(9, box, 1) is "photo-1". Two photos
// of one page therefore need different z-indexes, or the canvas would take the second for a repeat
// and give it no preview.
PrintLayoutElement photo(std::int64_t number, QRectF box, std::int64_t zIndex) {
    return element(QStringLiteral("photo-%1").arg(zIndex), PrintLayoutElementType::photo, box,
                   zIndex)
        .copyWith({.photoNumber = number});
}

// GoogleTest makes a new fixture for each test, so the picture files and the cache are not shared
// between tests. The theme is applied first, before a test creates its editor.
class LayoutCanvasEditorTest : public ::testing::Test {
  protected:
    void SetUp() override { shell::applyTheme(*qApp); }

    QString pictureFile(const QString& name, const std::function<void(QImage&)>& draw) {
        QImage image(QSize(120, 90), QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is cleared before drawing; what draw leaves out
        // stays transparent in the PNG.
        image.fill(Qt::transparent);
        draw(image);
        const QString path = dir_.filePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // The page of the grabs: every kind of element, 1800 by 1200 shown at half size.
    PrintLayout page() {
        // Only a path: no file is written there, so the background of photo 3 cannot be loaded.
        const QString background = dir_.filePath(QStringLiteral("missing-background.png"));
        foreground_ = pictureFile(QStringLiteral("foreground"), [](QImage& image) {
            // A band across the middle, where the badge is; clear above and below it.
            QPainter painter(&image);
            // Rows 30 to 59 of 90 are the middle third. Stretched over a slot 300 high they cover
            // 100 to 200, which includes the centre at 150 but not the corner sample at 20.
            painter.fillRect(QRect(0, 30, 120, 30), QColor(0x7C, 0x3A, 0xED));
        });
        picture_ = pictureFile(QStringLiteral("picture"), [](QImage& image) {
            image.fill(QColor(0xF5, 0x9E, 0x0B));
            QPainter painter(&image);
            // The patch holds the picture's centre (60, 45) and leaves a border in the first
            // colour, so centre and corner tell whether the picture is scaled and placed
            // correctly.
            painter.fillRect(QRect(30, 20, 60, 50), QColor(0x0E, 0x74, 0x90));
        });
        PhotoStyleMap styles;
        // The keys are photo numbers, so these styles reach the third and fourth slots; photos 9
        // and 0 have no style here.
        styles = styles.with(3, PhotoStyle({.backgroundPath = background}));
        styles = styles.with(4, PhotoStyle({.foregroundPath = foreground_}));
        // The boxes do not overlap, so a pixel sampled in one belongs to that element alone. The
        // photo and image boxes are 4:3 like the picture files, and the QR element comes last
        // because both tests find it with back().
        return PrintLayout(
            {.elements =
                 {photo(9, QRectF(40, 40, 400, 300), 1), photo(0, QRectF(480, 40, 400, 300), 2),
                  photo(3, QRectF(920, 40, 400, 300), 3), photo(4, QRectF(1360, 40, 400, 300), 4),
                  element("missing", PrintLayoutElementType::image, QRectF(40, 420, 400, 300), 5)
                      .copyWith({.assetPath = dir_.filePath("gone.png")}),
                  element("picture", PrintLayoutElementType::image, QRectF(480, 420, 400, 300), 6)
                      .copyWith({.assetPath = picture_}),
                  element("qr", PrintLayoutElementType::qr, QRectF(960, 420, 300, 300), 7)},
             .photoStyles = styles});
    }

    // Ignores the first argument and resolves by path alone. A path without a file still gives a
    // source, so the failure shows up on loading and not here; an element without a path gets
    // none.
    static PictureResolver resolver() {
        return [](const std::optional<QString>&,
                  const std::optional<QString>& path) -> std::optional<PictureSource> {
            return path ? std::optional(PictureSource::file(*path)) : std::nullopt;
        };
    }

    QTemporaryDir dir_;
    QString foreground_;
    QString picture_;
    PictureCache pictures_;
};

TEST_F(LayoutCanvasEditorTest, EveryElementIsDrawnAsTheOperatorShouldSeeIt) {
    LayoutCanvasEditor editor(nullptr, &pictures_);
    const PrintLayout layout = page();
    editor.setInputs({.layout = layout, .resolveAsset = resolver()});
    // Shadow room on both sides. With it added to 900 by 600, the page of 1800 by 1200 fits at
    // exactly half size.
    const int room = 2 * CanvasEditor::kShadowRoom;
    const QImage image =
        grabScreenshot(editor, QSize(900 + room, 600 + room), "editor", "layout-canvas");
    const CanvasEditor& canvas = editor.canvas();
    // An ASSERT, because the sample points below mix page units with screen pixels and mean
    // nothing at another scale.
    ASSERT_DOUBLE_EQ(canvas.scale(), 0.5);
    const auto at = [&](QPointF point) { return canvas.viewPoint(point); };
    // Beside the badge's number, inside its circle (63 px across on screen).
    const auto badge = [&](QPointF centre) { return at(centre) - QPoint(24, 0); };
    // 20 page units inwards are 10 pixels on screen, clear of both the element's edge and the
    // badge.
    const auto corner = [&](QPointF topLeft) { return at(topLeft + QPointF(20, 20)); };

    struct Slot {
        const char* name;
        QPointF topLeft;
        std::int64_t colourOf;
    };
    // Photo 9 takes photo 1's colour, photo 0 photo 2's; a background that cannot be had
    // leaves the tint under the badge.
    for (const Slot& slot : {Slot{"photo 9", {40, 40}, 1}, Slot{"photo 0", {480, 40}, 2},
                             Slot{"unresolved background", {920, 40}, 3}}) {
        // (200, 150) is half of the 400 by 300 slot, so the badge is sampled around the slot's
        // centre.
        const QColor colour = PrintLayoutRenderer::photoSlotColor(slot.colourOf);
        EXPECT_TRUE(sameColour(colourAt(image, badge(slot.topLeft + QPointF(200, 150))), colour))
            << slot.name;
        EXPECT_TRUE(sameColour(colourAt(image, corner(slot.topLeft)),
                               PrintLayoutRenderer::photoSlotTint(colour), 4))
            << slot.name;
    }
    // The foreground's band covers the badge; the tint shows where it is clear.
    EXPECT_TRUE(sameColour(colourAt(image, badge({1560, 190})), QColor(0x7C, 0x3A, 0xED)));
    EXPECT_TRUE(
        sameColour(colourAt(image, corner({1360, 40})),
                   PrintLayoutRenderer::photoSlotTint(PrintLayoutRenderer::photoSlotColor(4)), 4));
    EXPECT_TRUE(sameColour(colourAt(image, corner({40, 420})), kMissingPicture, 3));
    // The picture covers its box (4:3 into 4:3): its corner colour at the corner.
    EXPECT_TRUE(sameColour(colourAt(image, corner({480, 420})), QColor(0xF5, 0x9E, 0x0B)));
    // The centre of the picture's box, 480 + 200 and 420 + 150, where the inner patch must show.
    EXPECT_TRUE(sameColour(colourAt(image, at({680, 570})), QColor(0x0E, 0x74, 0x90)));
    EXPECT_TRUE(sameColour(colourAt(image, corner({960, 420})), Qt::white, 2));
    // QR elements stay square while resized.
    EXPECT_TRUE(canvas.inputs().items.back().keepSquare);
    EXPECT_FALSE(canvas.inputs().items.front().keepSquare);
    EXPECT_EQ(canvas.inputs().minItemSide, 40);
    // The editor sets no background on the canvas inputs, so the default must still be there.
    EXPECT_EQ(canvas.inputs().background, nullptr);
}

TEST_F(LayoutCanvasEditorTest, PreviewsAndCallbacksSurviveTheEditorsRebuilds) {
    LayoutCanvasEditor editor(nullptr, &pictures_);
    PrintLayout layout = page();
    std::vector<QString> moved;
    // Passes a full set of inputs with a fresh callback each time, as an editor does after a
    // change. The callback writes to moved by reference, so a call made through the canvas is
    // visible here.
    const auto build = [&] {
        editor.setInputs({.layout = layout,
                          .resolveAsset = resolver(),
                          .selectedIds = {"qr"},
                          .onMove = [&](const QString& id, QPointF) { moved.push_back(id); }});
    };
    build();
    // Kept as a bare pointer, since the test is about identity: the second build must hand the
    // canvas the same preview object and not an equal new one.
    QGraphicsItem* preview = editor.canvas().inputs().items.back().child;
    build();
    EXPECT_EQ(editor.canvas().inputs().items.back().child, preview);
    EXPECT_EQ(editor.canvas().inputs().selectedIds, QSet<QString>{"qr"});
    // Calls the stored callback directly, without a drag, to show that the canvas holds the one
    // given to the editor and that the id arrives unchanged.
    editor.canvas().inputs().onMove(QStringLiteral("qr"), QPointF(1, 0));
    EXPECT_EQ(moved, std::vector<QString>{"qr"});
}

} // namespace
} // namespace mivo::editor
