// The editing canvas driven like an operator: QTest presses, moves and releases on its
// viewport, with a host that stores what the callbacks report and rebuilds the canvas each time.
#include "app/editor/canvas_editor.h"
#include "app/editor/canvas_geometry.h"
#include "app/editor/canvas_handle.h"
#include "app/editor/canvas_item_box.h"
#include "app/editor/canvas_overlays.h"
#include "app/editor/snap_toggle_chip.h"
#include "app/l10n/localizations.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace mivo::editor {
namespace {

using mivo::testing::boundingBoxOf;
using mivo::testing::grabScreenshot;
using mivo::testing::shareOfColour;

struct Element {
    QString id;
    QRectF rect;
    double rotation = 0;
    int zIndex = 0;
    bool keepSquare = false;
    QColor colour = QColor(0x90, 0xCA, 0xF9);
};

// A host as the editors are: it keeps the elements and the selection, applies each report
// (storing positions and sizes as whole numbers) and rebuilds the canvas.
class Host {
  public:
    explicit Host(std::vector<Element> elements) : elements_(std::move(elements)) {}

    void rebuild() {
        CanvasEditorInputs in;
        in.canvasSize = QSizeF(1800, 1200);
        for (const Element& element : elements_) {
            QGraphicsRectItem*& child = children_[element.id];
            if (!child) {
                child = new QGraphicsRectItem(QRectF(0, 0, 1, 1));
                child->setPen(Qt::NoPen);
                child->setBrush(element.colour);
            }
            in.items.push_back({element.id, element.rect, child, element.rotation, element.zIndex,
                                element.keepSquare});
        }
        in.selectedIds = selected;
        in.snapping = snapping;
        in.onSelect = [this](const QString& id, bool extend) {
            selects.emplace_back(id, extend);
            if (extend) {
                selected.contains(id) ? void(selected.remove(id)) : void(selected.insert(id));
            } else {
                selected = {id};
            }
            rebuild();
        };
        in.onClearSelection = [this] {
            ++clears;
            selected.clear();
            rebuild();
        };
        in.onMove = [this](const QString& id, QPointF delta) {
            Element& e = element(id);
            e.rect.moveTopLeft(
                QPointF(std::round(e.rect.x() + delta.x()), std::round(e.rect.y() + delta.y())));
            rebuild();
        };
        in.onResize = [this](const QString& id, QPointF delta) {
            Element& e = element(id);
            e.rect.setSize(QSizeF(std::round(e.rect.width() + delta.x()),
                                  std::round(e.rect.height() + delta.y())));
            rebuild();
        };
        in.onRotate = [this](const QString& id, double degrees) {
            rotations.emplace_back(id, degrees);
            element(id).rotation = degrees;
            rebuild();
        };
        canvas.setInputs(std::move(in));
    }

    Element& element(const QString& id) {
        return *std::find_if(elements_.begin(), elements_.end(),
                             [&](const Element& e) { return e.id == id; });
    }

    // Where a point of an item's own, unturned rectangle lies on the viewport.
    QPoint at(const QString& id, QPointF local) const {
        const CanvasItemBox* box = canvas.box(id);
        return canvas.mapFromScene(box->mapToScene(local));
    }
    QPoint centreOf(const QString& id) {
        return at(id, QPointF(element(id).rect.width() / 2, element(id).rect.height() / 2));
    }
    QPoint handleCentre(const CanvasHandle* handle) const {
        return canvas.mapFromScene(handle->mapToScene(handle->boundingRect().center()));
    }

    CanvasEditor canvas;
    QSet<QString> selected;
    bool snapping = true;
    std::vector<std::pair<QString, bool>> selects;
    std::vector<std::pair<QString, double>> rotations;
    int clears = 0;

  private:
    std::vector<Element> elements_;
    std::map<QString, QGraphicsRectItem*> children_;
};

class CanvasEditorTest : public ::testing::Test {
  protected:
    void SetUp() override { shell::applyTheme(*qApp); }

    // Shows the host's canvas at the size (1800 by 1200 at 900 by 600 is a scale of 0.5).
    static void show(Host& host, QSize size = QSize(900, 600)) {
        host.rebuild();
        const int room = 2 * CanvasEditor::kShadowRoom;
        host.canvas.resize(size + QSize(room, room));
        host.canvas.show();
        QApplication::processEvents();
    }

    QWidget* viewport(Host& host) { return host.canvas.viewport(); }

    void press(Host& host, QPoint at, Qt::KeyboardModifiers keys = {}) {
        QTest::mousePress(viewport(host), Qt::LeftButton, keys, at);
        pointer_ = at;
    }
    // Moves the held pointer to the point in steps of at most one pixel per axis.
    void moveTo(Host& host, QPoint to) {
        while (pointer_ != to) {
            pointer_ += QPoint((to.x() > pointer_.x()) - (to.x() < pointer_.x()),
                               (to.y() > pointer_.y()) - (to.y() < pointer_.y()));
            QTest::mouseMove(viewport(host), pointer_);
        }
    }
    void release(Host& host, Qt::KeyboardModifiers keys = {}) {
        QTest::mouseRelease(viewport(host), Qt::LeftButton, keys, pointer_);
    }

    QPoint pointer_;
};

TEST_F(CanvasEditorTest, ADragFollowsThePointerThoughTheHostRoundsEveryStep) {
    // At 0.5 each pixel is two canvas units; at 700 by 466 a pixel is a fraction of them and
    // the host's rounding would pile up if reports were not measured against its rectangle.
    for (const QSize size : {QSize(900, 600), QSize(700, 466)}) {
        Host host({{"a", QRectF(100, 100, 300, 200)}});
        host.snapping = false;
        show(host, size);
        const double scale = host.canvas.scale();
        const QPoint start = host.centreOf("a");
        const QPoint travel(137, 71);
        press(host, start);
        moveTo(host, start + travel);
        release(host);
        const QRectF rect = host.element("a").rect;
        EXPECT_EQ(rect.topLeft(), QPointF(std::round(100 + travel.x() / scale),
                                          std::round(100 + travel.y() / scale)))
            << size.width();
        EXPECT_EQ(rect.size(), QSizeF(300, 200));
    }
}

TEST_F(CanvasEditorTest, TapsReportTheExtendKeyButADragStartNeverDoes) {
    Host host({{"a", QRectF(100, 100, 300, 200)}, {"b", QRectF(1000, 600, 300, 200)}});
    show(host);
    // A drag with Shift held on an unselected item selects it alone.
    const QPoint a = host.centreOf("a");
    press(host, a, Qt::ShiftModifier);
    moveTo(host, a + QPoint(30, 0));
    release(host, Qt::ShiftModifier);
    ASSERT_EQ(host.selects.size(), 1u);
    EXPECT_EQ(host.selects[0], std::make_pair(QString("a"), false));
    // Taps with Shift, Control or Meta extend; a plain tap does not.
    const std::pair<Qt::KeyboardModifiers, bool> taps[] = {{Qt::ShiftModifier, true},
                                                           {Qt::ControlModifier, true},
                                                           {Qt::MetaModifier, true},
                                                           {Qt::NoModifier, false}};
    for (const auto& [keys, extend] : taps) {
        host.selects.clear();
        QTest::mouseClick(viewport(host), Qt::LeftButton, keys, host.centreOf("b"));
        ASSERT_EQ(host.selects.size(), 1u);
        EXPECT_EQ(host.selects[0], std::make_pair(QString("b"), extend)) << int(keys);
    }
    EXPECT_EQ(host.selected, QSet<QString>{"b"});
    // The empty canvas clears.
    QTest::mouseClick(viewport(host), Qt::LeftButton, {}, QPoint(600, 30));
    EXPECT_EQ(host.clears, 1);
    EXPECT_TRUE(host.selected.isEmpty());
}

TEST_F(CanvasEditorTest, ResizingStopsAtTheSmallestSideAndKeepsSquaresSquare) {
    Host host({{"a", QRectF(100, 100, 300, 200)}, {"q", QRectF(600, 700, 200, 200), 0, 1, true}});
    host.selected = {"a"};
    show(host);
    const QPoint corner = host.at("a", QPointF(296, 196));
    press(host, corner);
    moveTo(host, corner - QPoint(300, 300));
    release(host);
    EXPECT_EQ(host.element("a").rect, QRectF(100, 100, 40, 40));

    // Grown by 100 by 20 units the square takes the larger side; its right edge then lies on
    // the canvas's centre line, where a free item would snap with a guide.
    host.selected = {"q"};
    host.rebuild();
    const QPoint square = host.at("q", QPointF(196, 196));
    press(host, square);
    moveTo(host, square + QPoint(50, 10));
    EXPECT_EQ(host.element("q").rect, QRectF(600, 700, 300, 300));
    EXPECT_TRUE(host.canvas.guides().vertical().empty());
    EXPECT_TRUE(host.canvas.guides().horizontal().empty());
    release(host);
}

TEST_F(CanvasEditorTest, TheRotateHandleMeasuresTheAngleAboutTheItemsCentre) {
    Host host({{"a", QRectF(500, 300, 300, 200)}});
    host.selected = {"a"};
    show(host);
    const CanvasHandle* handle = host.canvas.box("a")->rotateHandle();
    ASSERT_TRUE(handle->isVisible());
    // The handle sits 8 px below the top edge, centred on a wide item.
    const QPoint grip = host.handleCentre(handle);
    const QPoint centre = host.centreOf("a");
    EXPECT_EQ(grip.x(), centre.x());
    EXPECT_EQ(grip.y(), host.at("a", QPointF(150, 0)).y() + 8 + 17);
    press(host, grip);
    moveTo(host, QPoint(centre.x(), centre.y() - 120));
    ASSERT_FALSE(host.rotations.empty());
    EXPECT_EQ(host.rotations.back(), std::make_pair(QString("a"), 0.0));
    moveTo(host, QPoint(centre.x() + 120, centre.y()));
    EXPECT_EQ(host.rotations.back().second, 90);
    release(host);
    EXPECT_EQ(host.element("a").rotation, 90);
}

TEST_F(CanvasEditorTest, ASmallItemMovesFromItsCentreAndKeepsItsHandlesOutside) {
    // 80 by 80 units at 0.5: 40 px on screen, smaller than the handles inside would leave free.
    // "top" touches the canvas's top edge, so its rotate handle goes below it.
    Host host({{"small", QRectF(600, 500, 80, 80)},
               {"top", QRectF(1000, 0, 80, 80)},
               {"wide", QRectF(100, 900, 600, 60)}});
    host.snapping = false;
    for (const QString& id : {QString("small"), QString("top"), QString("wide")}) {
        SCOPED_TRACE(id.toStdString());
        host.selected = {id};
        show(host);
        const CanvasItemBox* box = host.canvas.box(id);
        const QRect shown = host.canvas.mapFromScene(box->sceneBoundingRect()).boundingRect();
        for (const CanvasHandle* handle : {box->rotateHandle(), box->resizeHandle()}) {
            ASSERT_TRUE(handle->isVisible());
            const QRect grip = host.canvas.mapFromScene(handle->sceneBoundingRect()).boundingRect();
            EXPECT_FALSE(grip.adjusted(2, 2, -2, -2).intersects(shown.adjusted(2, 2, -2, -2)))
                << "handle " << grip.x() << "," << grip.y() << " on the item";
            EXPECT_TRUE(viewport(host)->rect().contains(grip.center())) << "on the canvas";
        }
        const QRectF before = host.element(id).rect;
        const QPoint centre = host.centreOf(id);
        press(host, centre);
        moveTo(host, centre + QPoint(30, 20));
        release(host);
        EXPECT_EQ(host.element(id).rect, before.translated(60, 40)) << "moved, not resized";
        EXPECT_EQ(host.element(id).rotation, 0) << "not turned";
        EXPECT_TRUE(host.rotations.empty());
    }
    // The rotate handle outside still turns the item about its centre.
    host.selected = {"small"};
    show(host);
    const QPoint centre = host.centreOf("small");
    press(host, host.handleCentre(host.canvas.box("small")->rotateHandle()));
    moveTo(host, QPoint(centre.x() + 100, centre.y()));
    release(host);
    EXPECT_EQ(host.element("small").rotation, 90);
}

TEST_F(CanvasEditorTest, TheGroupHandleReportsTheFirstSelectedItem) {
    Host host({{"a", QRectF(100, 100, 200, 200)},
               {"b", QRectF(600, 400, 200, 200)},
               {"c", QRectF(1000, 500, 200, 200)}});
    host.selected = {"c", "b"};
    show(host);
    const CanvasGroupOverlay* group = host.canvas.groupOverlay();
    ASSERT_TRUE(group->isVisible());
    EXPECT_FALSE(host.canvas.box("b")->rotateHandle()->isVisible());
    EXPECT_TRUE(host.canvas.box("b")->resizeHandle()->isVisible());
    // The bounds run from b's top-left to c's bottom-right; their centre is (900, 550).
    const QPoint centre = host.canvas.viewPoint(QPointF(900, 550));
    const QPoint grip = host.handleCentre(group->handle());
    EXPECT_EQ(grip.x(), centre.x());
    EXPECT_EQ(grip.y(), host.canvas.viewPoint(QPointF(900, 400)).y() - 18 + 17);
    press(host, grip);
    moveTo(host, QPoint(centre.x() + 150, centre.y()));
    release(host);
    ASSERT_FALSE(host.rotations.empty());
    EXPECT_EQ(host.rotations.back(), std::make_pair(QString("b"), 90.0));
}

TEST_F(CanvasEditorTest, ADragSnapsTheCentreToTheCanvasCentreLineWithOneGuide) {
    Host host({{"a", QRectF(100, 100, 300, 200)}});
    show(host);
    // 323 px are 646 units: the centre comes to 896, 4 short of the line.
    const QPoint start = host.centreOf("a");
    press(host, start);
    moveTo(host, start + QPoint(323, 0));
    EXPECT_EQ(host.element("a").rect.center().x(), 900);
    EXPECT_EQ(host.canvas.guides().vertical(), std::vector<double>{900});
    EXPECT_TRUE(host.canvas.guides().horizontal().empty());
    EXPECT_TRUE(host.canvas.guides().isVisible());
    release(host);
    EXPECT_TRUE(host.canvas.guides().vertical().empty());
    EXPECT_FALSE(host.canvas.guides().isVisible());
}

TEST_F(CanvasEditorTest, ItemsKeepTheirBoxAndChildAcrossRebuilds) {
    Host host({{"a", QRectF(100, 100, 300, 200), 0, 5}, {"b", QRectF(200, 150, 300, 200), 0, 5}});
    show(host);
    CanvasItemBox* box = host.canvas.box("a");
    QGraphicsItem* child = box->child();
    host.rebuild();
    EXPECT_EQ(host.canvas.box("a"), box);
    EXPECT_EQ(host.canvas.box("a")->child(), child);
    // Equal zIndex keeps list order; a higher zIndex comes on top.
    EXPECT_LT(host.canvas.box("a")->zValue(), host.canvas.box("b")->zValue());
    host.element("a").zIndex = 6;
    host.rebuild();
    EXPECT_GT(host.canvas.box("a")->zValue(), host.canvas.box("b")->zValue());
    // The child is stretched over the rectangle.
    EXPECT_EQ(child->mapToScene(child->boundingRect()).boundingRect(), QRectF(100, 100, 300, 200));
}

TEST_F(CanvasEditorTest, SnapToggleChipHandsTheNewValueToItsOwner) {
    std::vector<bool> changes;
    SnapToggleChip chip(
        true, [&](bool on) { changes.push_back(on); }, l10n::lookupEditorLocalizations(u"en"));
    chip.show();
    EXPECT_EQ(chip.text(), QStringLiteral("Snapping"));
    EXPECT_TRUE(chip.isChecked());
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(changes, std::vector<bool>{false});
    EXPECT_TRUE(chip.isChecked()); // until the owner answers
    chip.setValue(false);
    EXPECT_FALSE(chip.isChecked());
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

// The canvas on the console's page, with room for its shadow.
class CanvasPage : public QWidget {
  public:
    explicit CanvasPage(Host& host) : host_(host) {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, shell::themeColors().surface);
        setPalette(palette);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 22, 32, 42);
        host.canvas.setParent(this);
        layout->addWidget(&host.canvas);
    }
    // The host owns its canvas.
    ~CanvasPage() override { host_.canvas.setParent(nullptr); }

  private:
    Host& host_;
};

// Where the canvas widget lies on the page.
const QPoint kCanvasOffset(32, 22);
const QColor kPink = QColor::fromRgba(kCanvasGuidePink);
const QColor kBlue = QColor::fromRgba(kCanvasSelectionBlue);

TEST_F(CanvasEditorTest, ScreenshotMidDragShowsHandlesAndAGuide) {
    Host host({{"photo", QRectF(150, 250, 500, 360), 20, 1, false, QColor(0x90, 0xCA, 0xF9)},
               {"logo", QRectF(1200, 150, 400, 300), 0, 2, false, QColor(0xFF, 0xCC, 0x80)},
               {"qr", QRectF(1350, 800, 260, 260), 0, 3, true, QColor(0xEE, 0xEE, 0xEE)}});
    host.selected = {"photo"};
    host.rebuild();
    CanvasPage page(host);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
    // Drag the turned photo until its centre (400, 430) meets the canvas centre line.
    const QPoint start = host.centreOf("photo");
    press(host, start);
    moveTo(host, start + QPoint(248, 20));
    ASSERT_EQ(host.element("photo").rect.center().x(), 900);
    const QImage image = grabScreenshot(page, QSize(1000, 700), "editor", "canvas-editor-drag");
    release(host);
    // The guide runs down the canvas's middle column, x = 50 + 450.
    EXPECT_GT(shareOfColour(image, QRect(500, 60, 1, 560), kPink, 30), 0.5);
    // Both handles are blue, inside the turned item's box.
    const QRect item = host.canvas.mapFromScene(host.canvas.box("photo")->sceneBoundingRect())
                           .boundingRect()
                           .translated(kCanvasOffset);
    EXPECT_GT(shareOfColour(image, item, kBlue, 30), 0.02);
    const QPoint rotateGrip =
        host.handleCentre(host.canvas.box("photo")->rotateHandle()) + kCanvasOffset;
    const QPoint resizeGrip =
        host.handleCentre(host.canvas.box("photo")->resizeHandle()) + kCanvasOffset;
    EXPECT_TRUE(mivo::testing::sameColour(
        mivo::testing::colourAt(image, rotateGrip + QPoint(0, 12)), kBlue, 30));
    EXPECT_TRUE(mivo::testing::sameColour(
        mivo::testing::colourAt(image, resizeGrip + QPoint(12, 12)), kBlue, 30));
}

TEST_F(CanvasEditorTest, ScreenshotOfAGroupShowsItsFrameAndHandle) {
    Host host({{"left", QRectF(250, 300, 500, 400), 10, 1, false, QColor(0xA5, 0xD6, 0xA7)},
               {"right", QRectF(1000, 500, 500, 400), 0, 2, false, QColor(0xCE, 0x93, 0xD8)},
               {"other", QRectF(100, 900, 300, 200), 0, 3, false, QColor(0xFF, 0xCC, 0x80)}});
    host.selected = {"left", "right"};
    host.rebuild();
    CanvasPage page(host);
    const QImage image = grabScreenshot(page, QSize(1000, 700), "editor", "canvas-editor-group");
    const QRectF bounds =
        boundsOfRotatedRects({{QRectF(250, 300, 500, 400), 10}, {QRectF(1000, 500, 500, 400), 0}});
    // The frame's top edge runs blue along the bounds' top, outside both items.
    const int top = host.canvas.viewPoint(bounds.topLeft()).y() + kCanvasOffset.y();
    const int x = host.canvas.viewPoint(QPointF(880, 0)).x() + kCanvasOffset.x();
    EXPECT_TRUE(
        mivo::testing::sameColour(mivo::testing::colourAt(image, QPoint(x, top)), kBlue, 40));
    // The shadow darkens the page just under the canvas (its bottom edge is at 640).
    EXPECT_LT(mivo::testing::colourAt(image, QPoint(500, 646)).lightness() + 4,
              mivo::testing::colourAt(image, QPoint(500, 690)).lightness());
    // The handle sits above the frame.
    const QPoint grip = host.handleCentre(host.canvas.groupOverlay()->handle()) + kCanvasOffset;
    EXPECT_LT(grip.y(), top);
    EXPECT_TRUE(
        mivo::testing::sameColour(mivo::testing::colourAt(image, grip + QPoint(0, 12)), kBlue, 30));
}

} // namespace
} // namespace mivo::editor
