// The print layout editor driven like an operator: taps on its toolbar, drags and handle reports
// on its canvas, taps in its side panel, with a host that stores every reported page and hands
// it back as the layout-set editor does.
#include "app/design/print_layout_for_test.h"
#include "app/editor/canvas_editor.h"
#include "app/editor/editor_anchor_scope.h"
#include "app/editor/layout_canvas_editor.h"
#include "app/editor/layout_presets_dialog.h"
#include "app/editor/layout_side_panel.h"
#include "app/editor/print_layout_editor_panel.h"
#include "app/editor/print_layout_edits.h"
#include "app/editor/print_layout_normalize.h"
#include "app/l10n/localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/support/pending_completion.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using namespace design::page_test;
using Picked = std::optional<EditorAssetRef>;

// Rotation defaults to 0, so a test names an angle just where the angle matters to it.
PrintLayoutElement element(const QString& id, PrintLayoutElementType type, QRectF box,
                           double rotation = 0) {
    return placedElement(id, type, box, 0, rotation);
}

// The photo number is separate from the id and need not be unique: a duplicated photo keeps its
// number, and photo styles and AI flags are looked up by this number, not by the id.
PrintLayoutElement photo(const QString& id, std::int64_t number, QRectF box) {
    return element(id, PrintLayoutElementType::photo, box).copyWith({.photoNumber = number});
}

// The default page is landscape, 1800 by 1200. The expected boxes in the tests below are worked
// out from that size, so changing a default here changes their numbers too.
PrintLayout page(std::vector<PrintLayoutElement> elements, double width = 1800,
                 double height = 1200) {
    return PrintLayout({.width = width, .height = height, .elements = std::move(elements)});
}

// Returns a pointer into the layout's own element list, or null when the id is missing. Look the
// element up again after each edit, because the host replaces its layout with the reported one and
// an older pointer then leads nowhere.
const PrintLayoutElement* find(const PrintLayout& layout, const QString& id) {
    for (const PrintLayoutElement& e : layout.elements()) {
        if (e.id() == id) {
            return &e;
        }
    }
    return nullptr;
}

// The box before any turn; rotation is not part of it and has to be checked on its own.
QRectF boxOf(const PrintLayoutElement& e) {
    return QRectF(e.x(), e.y(), e.width(), e.height());
}

// Stores every reported page and rebuilds the panel with it; answers picks when the test says.
class Host {
  public:
    // The parameter shadows the member in the initialiser list, so the move takes from the
    // parameter. The members are set before the body runs, which matters because the body calls
    // inputs(), and that reads layout and busy.
    explicit Host(PrintLayout layout, bool storeReports = true)
        : layout(std::move(layout)), store(storeReports) {
        panel = new PrintLayoutEditorPanel(inputs());
        scope = new EditorAnchorScope(
            {}, [this](const QString& event) { events.push_back(event); }, panel);
        scope->resize(1400, 860);
    }
    // In the preset test the navigator is destroyed before the host and takes the scope with it.
    // The QPointer is null by then, and deleting null does nothing.
    ~Host() { delete scope.data(); }

    // Takes a snapshot of the current page and busy flag, so a change to either member reaches the
    // panel only through a new call. The callbacks capture this, so the host has to stay at its
    // address while they can still be called.
    PrintLayoutEditorPanel::Inputs inputs() {
        PrintLayoutEditorPanel::Inputs in;
        in.layout = layout;
        in.busy = busy;
        // Runs inside the panel's own edit: with store set, setInputs is called again before
        // onChanged returns. The panel must therefore bear having its inputs replaced in the
        // middle of a report, and in return a test can check host.layout straight after a tap.
        in.onChanged = [this](const PrintLayout& reported) {
            reports.push_back(reported);
            if (store) {
                layout = reported;
                rebuild();
            }
        };
        in.canUndo = true;
        in.canRedo = false;
        // The pick stays open until the test completes its entry in picks, which is filled in the
        // order of the calls. After the co_await the coroutine touches nothing but locals, because
        // the closure holding this may have been destroyed with the panel's inputs by then.
        in.pickAsset = [this]() -> QCoro::Task<Picked> {
            support::PendingCompletion<Picked> answer;
            picks.push_back(answer);
            QCoro::Task<std::optional<Picked>> waiting = answer.wait(std::chrono::milliseconds(-1));
            const std::optional<Picked> picked = co_await waiting;
            // Folds two levels of optional into one: a wait that ended without an answer and an
            // answer of no picture both come back as nullopt.
            co_return picked ? *picked : std::nullopt;
        };
        in.onMessage = [this](const QString& text) { messages.push_back(text); };
        // Fixes the language to English, since the panel falls back to Czech texts and a test
        // below compares a message word for word.
        in.texts = &l10n::lookupEditorLocalizations(u"en");
        return in;
    }
    // The check is needed because a test may delete the panel while the host lives on.
    void rebuild() {
        if (panel) {
            panel->setInputs(inputs());
        }
    }
    // Changes the page from the host's side, as opposed to an edit in the panel. It adds nothing
    // to reports itself, so a test can still tell the panel's next report apart.
    void replace(PrintLayout changed) {
        layout = std::move(changed);
        rebuild();
    }
    // Handles the pending events so that the widgets have their final geometry before a test
    // clicks or measures them.
    void show() {
        scope->show();
        QApplication::processEvents();
    }

    // Looks the button up by object name on every call and gives null when there is none. Callers
    // other than tap() use the result without a check.
    QPushButton* button(const char* name) const {
        return panel->findChild<QPushButton*>(QLatin1String(name));
    }
    // A failed ASSERT leaves this helper, not the test that called it, so the test goes on after a
    // missing button. A click on a disabled button has no effect, which is why tests check the
    // reports or the page afterwards.
    void tap(const char* name) const {
        QPushButton* b = button(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Gives the callbacks the panel has handed to its canvas, so a test can report a selection,
    // move, resize or turn without mouse events. Fetch it anew for each gesture instead of keeping
    // the reference across an edit.
    const CanvasEditorInputs& canvas() const { return panel->canvas().canvas().inputs(); }
    // Needs at least one report, as back() on an empty vector is undefined. The reference may be
    // lost with the next report, because push_back can move the stored pages.
    const PrintLayout& last() const { return reports.back(); }

    PrintLayout layout;
    bool store;
    // Takes effect at the next rebuild(), not when it is set.
    bool busy = false;
    // A QPointer, so it turns null when the panel is deleted, whether by a test or along with the
    // scope.
    QPointer<PrintLayoutEditorPanel> panel;
    // A navigator that shows the scope as its home page owns it.
    QPointer<EditorAnchorScope> scope;
    std::vector<PrintLayout> reports;
    std::vector<QString> messages;
    std::vector<QString> events;
    std::vector<support::PendingCompletion<Picked>> picks;
};

class PrintLayoutEditorTest : public ::testing::Test {
  protected:
    // The theme is applied before each test because some of them compare widget colours with the
    // theme's.
    void SetUp() override { shell::applyTheme(*qApp); }
};

TEST(NormalizePrintLayoutTest, KeepsTheFirstQrSquaredAndNumbersTheLayers) {
    const PrintLayout normalized = normalizePrintLayout(
        page({element("qr-a", PrintLayoutElementType::qr, QRectF(10, 20, 200, 300), 15),
              photo("p", 1, QRectF(0, 0, 600, 400)),
              element("qr-b", PrintLayoutElementType::qr, QRectF(0, 0, 100, 100)),
              element("qr-c", PrintLayoutElementType::qr, QRectF(0, 0, 100, 100)),
              element("img", PrintLayoutElementType::image, QRectF(5, 5, 10, 10))}));
    // Five elements go in and three come out, because qr-b and qr-c are dropped. The layers follow
    // the remaining positions: img was fifth and gets layer 2. The kept code of 200 by 300 takes
    // its longer side, 300, while its corner and its turn of 15 stay.
    ASSERT_EQ(normalized.elements().size(), 3u);
    const std::pair<const char*, QRectF> expected[] = {{"qr-a", QRectF(10, 20, 300, 300)},
                                                       {"p", QRectF(0, 0, 600, 400)},
                                                       {"img", QRectF(5, 5, 10, 10)}};
    for (std::size_t i = 0; i < 3; ++i) {
        const PrintLayoutElement& e = normalized.elements()[i];
        EXPECT_EQ(e.id(), QLatin1String(expected[i].first));
        EXPECT_EQ(boxOf(e), expected[i].second) << i;
        EXPECT_EQ(e.zIndex(), std::int64_t(i));
    }
    EXPECT_EQ(normalized.elements()[0].rotation(), 15);
    // A tiny QR code grows to the smallest side.
    const PrintLayout tiny = normalizePrintLayout(
        page({element("q", PrintLayoutElementType::qr, QRectF(0, 0, 12, 30))}));
    // The longer side of 12 by 30 is 30, which is below the minimum of 40, so both sides become
    // 40.
    EXPECT_EQ(boxOf(tiny.elements()[0]), QRectF(0, 0, 40, 40));
}

TEST(PrintLayoutEditsTest, NewIdsNameTheTypeTheMicrosecondAndADraw) {
    const QRegularExpression form(QStringLiteral("^(photo|image|qr)-(\\d{16})-(\\d{1,4})$"));
    QSet<QString> ids;
    for (const PrintLayoutElementType type :
         {PrintLayoutElementType::photo, PrintLayoutElementType::image,
          PrintLayoutElementType::qr}) {
        for (int i = 0; i < 50; ++i) {
            const QString id = newLayoutElementId(type);
            const QRegularExpressionMatch match = form.match(id);
            ASSERT_TRUE(match.hasMatch()) << id.toStdString();
            EXPECT_EQ(match.captured(1), design::elementTypeName(type));
            // The pattern alone would let 9999 through, so the upper limit of the draw needs its
            // own check.
            EXPECT_LE(match.captured(3).toInt(), 9998);
            ids.insert(id);
        }
    }
    // Made within the same microseconds, they still differ.
    EXPECT_GT(ids.size(), 140);
}

TEST_F(PrintLayoutEditorTest, AddsThePhotoAfterTheLastNumberAndOneQrCodeOnly) {
    Host numbered(
        page({photo("a", 1, QRectF(0, 0, 100, 100)), photo("b", 2, QRectF(0, 0, 100, 100)),
              photo("c", 5, QRectF(0, 0, 100, 100))}));
    numbered.show();
    numbered.tap("elementPhoto");
    ASSERT_EQ(numbered.reports.size(), 1u);
    const PrintLayoutElement& added = numbered.last().elements().back();
    // The numbers 1, 2 and 5 lead to 6: the gap at 3 and 4 is not filled.
    EXPECT_EQ(added.photoNumber(), 6);
    EXPECT_EQ(numbered.panel->selectedIds(), QStringList{added.id()});
    // The new element goes to the end of the list as the fourth, so its layer is 3.
    EXPECT_EQ(added.zIndex(), 3);

    Host empty(page({element("i", PrintLayoutElementType::image, QRectF(0, 0, 50, 50))}));
    empty.show();
    empty.tap("elementPhoto");
    const PrintLayoutElement& first = empty.last().elements().back();
    // An image carries no photo number, so counting starts at 1 on this page.
    EXPECT_EQ(first.photoNumber(), 1);
    // The box is 0.4 of the page each way, 720 by 480, and centred: (1800 - 720) / 2 = 540 and
    // (1200 - 480) / 2 = 360.
    EXPECT_EQ(boxOf(first), QRectF(540, 360, 720, 480));
    EXPECT_TRUE(first.id().startsWith(QLatin1String("photo-")));

    empty.tap("elementQr");
    const PrintLayoutElement& qr = empty.last().elements().back();
    EXPECT_EQ(qr.type(), PrintLayoutElementType::qr);
    // The corner lies at 0.82 of the width and 0.72 of the height. The side of 216 is both 0.12 of
    // 1800 and 0.18 of 1200, so this page does not show which of the two it follows.
    EXPECT_EQ(boxOf(qr), QRectF(1476, 864, 216, 216));
    EXPECT_FALSE(empty.button("elementQr")->isEnabled());
    EXPECT_TRUE(empty.events.empty()) << "adding selects without a report";

    // A tap that reaches the button before it shows the new page gets the message only.
    const std::size_t reports = empty.reports.size();
    empty.button("elementQr")->setEnabled(true);
    empty.tap("elementQr");
    EXPECT_EQ(empty.reports.size(), reports);
    EXPECT_EQ(empty.messages, std::vector<QString>{"A layout can hold only one QR code."});
}

TEST_F(PrintLayoutEditorTest, APageWithTwoQrCodesIsReportedWithTheFirstSquared) {
    Host host(page({photo("p", 1, QRectF(0, 0, 600, 400)),
                    element("q1", PrintLayoutElementType::qr, QRectF(1000, 100, 200, 260)),
                    element("q2", PrintLayoutElementType::qr, QRectF(1400, 100, 200, 200))}));
    host.show();
    host.canvas().onSelect("p", false);
    host.canvas().onMove("p", QPointF(10, 0));
    // Showing and selecting report nothing, even though the page holds two QR codes. The first
    // edit carries the clean-up of the whole page, not just of the moved element: q2 goes, and q1
    // grows from 200 by 260 to 260 by 260.
    ASSERT_EQ(host.reports.size(), 1u);
    const PrintLayout& reported = host.last();
    ASSERT_EQ(reported.elements().size(), 2u);
    EXPECT_EQ(boxOf(reported.elements()[0]), QRectF(10, 0, 600, 400));
    EXPECT_EQ(reported.elements()[1].id(), "q1");
    EXPECT_EQ(boxOf(reported.elements()[1]), QRectF(1000, 100, 260, 260));
}

TEST_F(PrintLayoutEditorTest, DuplicatesBesideAndDeletesToTheLastRemaining) {
    Host host(page({photo("a", 3, QRectF(100, 100, 400, 300)),
                    element("b", PrintLayoutElementType::image, QRectF(800, 100, 200, 200)),
                    element("q", PrintLayoutElementType::qr, QRectF(1400, 800, 200, 200))}));
    host.show();
    EXPECT_FALSE(host.button("editorDuplicate")->isEnabled());
    EXPECT_FALSE(host.button("editorDelete")->isEnabled());
    host.canvas().onSelect("a", false);
    host.busy = true; // duplicate and delete do not wait for the host
    host.rebuild();
    ASSERT_TRUE(host.button("editorDuplicate")->isEnabled());
    // Adding does wait for the host, unlike duplicating and deleting.
    EXPECT_FALSE(host.button("elementPhoto")->isEnabled());
    host.tap("editorDuplicate");
    ASSERT_EQ(host.layout.elements().size(), 4u);
    const PrintLayoutElement& copy = host.layout.elements().back();
    EXPECT_NE(copy.id(), "a");
    // The copy is shifted by 40 both ways, from (100, 100) to (140, 140), so that it does not hide
    // the original.
    EXPECT_EQ(boxOf(copy), QRectF(140, 140, 400, 300));
    EXPECT_EQ(copy.photoNumber(), 3);
    EXPECT_EQ(host.panel->selectedIds(), QStringList{copy.id()});

    // A selection holding the QR code cannot be duplicated.
    host.canvas().onSelect("q", true);
    EXPECT_FALSE(host.button("editorDuplicate")->isEnabled());

    // Deleting some selects the last remaining element; deleting the rest leaves none.
    host.tap("editorDelete");
    ASSERT_EQ(host.layout.elements().size(), 2u);
    EXPECT_EQ(host.panel->selectedIds(), QStringList{"b"});
    host.canvas().onSelect("a", true);
    host.tap("editorDelete");
    EXPECT_TRUE(host.layout.elements().empty());
    EXPECT_TRUE(host.panel->selectedIds().isEmpty());
}

TEST_F(PrintLayoutEditorTest, OrderAndOrientationChangesThatChangeNothingReportNothing) {
    Host host(page({photo("a", 1, QRectF(0, 0, 300, 300)),
                    element("b", PrintLayoutElementType::image, QRectF(900, 600, 300, 300))}));
    host.show();
    host.canvas().onSelect("b", false);
    // The list order is the layer order. b is already on top and a already at the bottom, the page
    // is already landscape, and clearing a selection is no edit, so none of these steps may reach
    // the host as a new page.
    host.tap("bringForward");
    host.canvas().onSelect("a", false);
    host.tap("sendBackward");
    host.tap("orientationLandscape");
    host.canvas().onClearSelection();
    host.canvas().onClearSelection();
    EXPECT_TRUE(host.reports.empty());

    host.canvas().onSelect("a", false);
    host.tap("bringForward");
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.layout.elements()[1].id(), "a");
    // Swapping a with its neighbour also renumbers the layers, so the zIndex agrees with the new
    // position.
    EXPECT_EQ(host.layout.elements()[1].zIndex(), 1);

    // The chosen orientation shows only as the background colour in the button's style sheet, so
    // the test searches the sheet for the theme colour, before and after the change.
    EXPECT_FALSE(host.button("orientationPortrait")
                     ->styleSheet()
                     .contains(shell::themeColors().secondaryContainer.name()));
    host.tap("orientationPortrait");
    EXPECT_EQ(host.layout.width(), 1200);
    EXPECT_EQ(host.layout.height(), 1800);
    // Turning the page swaps its sides and scales each axis by itself: x 900 * 1200 / 1800 = 600,
    // y 600 * 1800 / 1200 = 900, width 300 * 2 / 3 = 200 and height 300 * 3 / 2 = 450. Boxes are
    // therefore distorted rather than turned.
    EXPECT_EQ(boxOf(*find(host.layout, "b")), QRectF(600, 900, 200, 450));
    EXPECT_TRUE(host.button("orientationPortrait")
                    ->styleSheet()
                    .contains(shell::themeColors().secondaryContainer.name()));
}

TEST_F(PrintLayoutEditorTest, ResizesAndRotatesTheActiveElements) {
    Host host(page({element("q", PrintLayoutElementType::qr, QRectF(100, 100, 200, 200)),
                    photo("p", 1, QRectF(600, 100, 100, 100)),
                    element("a", PrintLayoutElementType::image, QRectF(0, 600, 100, 100), 350),
                    element("b", PrintLayoutElementType::image, QRectF(200, 600, 100, 100))}));
    host.show();
    host.canvas().onResize("q", QPointF(30, -10));
    // The handle's delta alone would give 230 by 190; the QR code stays square and takes 230.
    EXPECT_EQ(boxOf(*find(host.layout, "q")), QRectF(100, 100, 230, 230));
    host.canvas().onResize("p", QPointF(-200, -75));
    // The delta would give -100 by 25. Each side stops at the minimum of 40, and the top left
    // corner does not move.
    EXPECT_EQ(boxOf(*find(host.layout, "p")), QRectF(600, 100, 40, 40));

    host.canvas().onRotate("a", 10);
    // The reported angle is absolute. Added to the starting 350 it would have come to 0 instead of
    // 10.
    EXPECT_EQ(find(host.layout, "a")->rotation(), 10);
    // Brings a back to 0, so the turn of the group below is exactly 90 degrees for both elements.
    host.canvas().onRotate("a", 0);

    // The group of a and b turns about the centre of its bounds, (150, 650).
    host.canvas().onSelect("a", false);
    host.canvas().onSelect("b", true);
    host.canvas().onRotate("a", 90);
    const PrintLayoutElement& a = *find(host.layout, "a");
    const PrintLayoutElement& b = *find(host.layout, "b");
    // The centre of a lies 100 left of the pivot and moves to 100 above it, (150, 550), which puts
    // its corner at (100, 500). The centre of b goes from 100 right to 100 below, (150, 750), with
    // its corner at (100, 700). The tolerance absorbs the rounding of the trigonometry.
    EXPECT_NEAR(a.x(), 100, 1e-9);
    EXPECT_NEAR(a.y(), 500, 1e-9);
    EXPECT_NEAR(b.x(), 100, 1e-9);
    EXPECT_NEAR(b.y(), 700, 1e-9);
    EXPECT_EQ(a.rotation(), 90);
    EXPECT_EQ(b.rotation(), 90);
    EXPECT_EQ(a.width(), 100);
    // The turn was reported once for the group, and the selection was reported each time.
    EXPECT_EQ(
        std::count(host.events.begin(), host.events.end(), QLatin1String(kLayoutElementSelected)),
        2);
}

TEST_F(PrintLayoutEditorTest, ADragOnAnUnselectedElementMovesOnlyIt) {
    Host host(page(
        {photo("a", 1, QRectF(100, 100, 400, 300)), photo("b", 2, QRectF(1000, 600, 400, 300))}));
    host.show();
    host.canvas().onSelect("a", false);
    CanvasEditor& canvas = host.panel->canvas().canvas();
    QWidget* viewport = canvas.viewport();
    // The middle of b on the page, 1000 + 200 and 600 + 150, converted to viewport pixels because
    // the canvas shows the page scaled.
    QPoint at = canvas.viewPoint(QPointF(1200, 750));
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // Small steps imitate a real drag: the pointer passes the distance at which a press turns into
    // a drag, and further moves follow.
    for (int i = 0; i < 40; ++i) {
        at += QPoint(1, 1);
        QTest::mouseMove(viewport, at);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    // The press must replace the selection before the first move is applied. If a were still
    // selected, it would travel along with b.
    EXPECT_EQ(host.panel->selectedIds(), QStringList{"b"});
    EXPECT_EQ(boxOf(*find(host.layout, "a")), QRectF(100, 100, 400, 300));
    // The distance on the page depends on the canvas scale and on snapping, which is on by
    // default, so only the direction is checked.
    EXPECT_GT(find(host.layout, "b")->x(), 1000);
    EXPECT_GT(find(host.layout, "b")->y(), 600);
}

TEST_F(PrintLayoutEditorTest, PhotoStylesAndAiNumbersChangeThroughTheSidePanel) {
    // The style is keyed by photo number 2, which is how it belongs to element p.
    PrintLayout styled =
        page({photo("p", 2, QRectF(0, 0, 600, 400))})
            .copyWith(
                {.photoStyles = PhotoStyleMap{{2, PhotoStyle({.backgroundPath = "/bg.png",
                                                              .backgroundAssetId = "asset-1"})}}});
    Host host(styled);
    host.show();
    host.canvas().onSelect("p", false);
    host.tap("removePhotoBackground");
    ASSERT_EQ(host.reports.size(), 1u);
    const PhotoStyle* style = host.last().photoStyles().find(2);
    ASSERT_NE(style, nullptr) << "the emptied entry stays";
    EXPECT_EQ(style->backgroundPath(), "");
    EXPECT_EQ(style->backgroundAssetId(), "");

    // Looked up as a QAbstractButton, because tap() finds nothing but QPushButtons.
    QAbstractButton* ai = host.panel->findChild<QAbstractButton*>(QStringLiteral("aiEditPhoto"));
    ASSERT_NE(ai, nullptr);
    QTest::mouseClick(ai, Qt::LeftButton);
    EXPECT_EQ(host.layout.aiPhotoNumbers(), std::vector<std::int64_t>{2});
}

TEST_F(PrintLayoutEditorTest, PicksApplyToThePageAsItIsWhenTheyReturn) {
    Host host(page({photo("p", 1, QRectF(0, 0, 600, 400)),
                    element("i", PrintLayoutElementType::image, QRectF(700, 100, 300, 200))}));
    host.show();
    // An image added while the page turned to portrait lands on the portrait page.
    host.tap("elementImage");
    ASSERT_EQ(host.picks.size(), 1u);
    host.tap("orientationPortrait");
    host.picks[0].complete(EditorAssetRef{"/assets/logo.png", "logo.png"});
    // The answer resumes the panel's coroutine through the event loop, so the new page has to be
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.layout.elements().size() == 3; }));
    const PrintLayoutElement& image = host.layout.elements().back();
    // The fractions are taken of the portrait page, giving (408, 1296, 372, 270). The landscape
    // page on which the pick began would have given (612, 864, 558, 180).
    EXPECT_EQ(boxOf(image), QRectF(0.34 * 1200, 0.72 * 1800, 0.31 * 1200, 0.15 * 1800));
    EXPECT_EQ(image.assetPath(), "/assets/logo.png");
    EXPECT_EQ(host.layout.width(), 1200);
    EXPECT_EQ(host.panel->selectedIds(), QStringList{image.id()});

    // The selected image's pick applies to the element as it was when the pick began.
    host.canvas().onSelect("i", false);
    // A copy and not a pointer, because the move and the pick below both replace the page it comes
    // from.
    const PrintLayoutElement before = *find(host.layout, "i");
    host.tap("pickImageButton");
    ASSERT_EQ(host.picks.size(), 2u);
    host.canvas().onMove("i", QPointF(50, 0));
    host.picks[1].complete(EditorAssetRef{"/assets/frame.png", "frame.png"});
    // Element i starts without an asset path, so the path appearing is the sign that the pick has
    // been applied.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(host.layout, "i")->assetPath().has_value(); }));
    // The move by 50 made during the pick is undone: the element remembered at the start is
    // written back whole, with the new path. An added image, by contrast, is placed on the current
    // page.
    EXPECT_EQ(find(host.layout, "i")->x(), before.x());
    EXPECT_EQ(find(host.layout, "i")->assetPath(), "/assets/frame.png");

    // A cancelled pick changes nothing.
    const std::size_t reports = host.reports.size();
    host.tap("elementImage");
    host.picks[2].complete(std::nullopt);
    // There is no change to wait for, so the event loop runs for a moment to let a wrong report
    // show itself.
    QTest::qWait(20);
    EXPECT_EQ(host.reports.size(), reports);
}

TEST_F(PrintLayoutEditorTest, APanelGoneDuringAPickDoesNothing) {
    Host host(page({photo("p", 1, QRectF(0, 0, 600, 400))}));
    host.show();
    host.canvas().onSelect("p", false);
    host.tap("elementBackground");
    host.tap("elementImage");
    ASSERT_EQ(host.picks.size(), 2u);
    // Both coroutines are still suspended in their picks here. Once answered they must notice that
    // the panel is gone before they touch its members or call onChanged.
    delete host.panel.data();
    for (auto& pick : host.picks) {
        pick.complete(EditorAssetRef{"/assets/late.png", "late.png"});
    }
    QTest::qWait(20);
    EXPECT_TRUE(host.reports.empty());
}

TEST_F(PrintLayoutEditorTest, APresetReplacesThePhotosOfThePageShownAfterTheDialog) {
    Host host(page({photo("p", 1, QRectF(0, 0, 1800, 1200)),
                    element("q", PrintLayoutElementType::qr, QRectF(1476, 864, 216, 216))}));
    // The presets dialog opens within a navigator, so this test shows the scope as a page of one
    // instead of on its own.
    shell::Navigator navigator(host.scope);
    navigator.resize(1400, 860);
    navigator.show();
    QApplication::processEvents();
    host.tap("presetsButton");
    // The tap returns while the dialog is still open, because the panel awaits the choice in a
    // coroutine. That lets the test inspect the dialog and change the page beneath it.
    LayoutPresetsDialog* dialog = navigator.findChild<LayoutPresetsDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog) || dialog->isVisible());
    const char* rows[] = {"preset-full-bleed", "preset-one-photo-twice", "preset-two-photos-twice",
                          "preset-three-photos-twice", "preset-four-photos-twice"};
    for (const char* row : rows) {
        EXPECT_NE(dialog->findChild<QPushButton*>(QLatin1String(row)), nullptr) << row;
    }
    const QImage shot =
        grabScreenshot(navigator, QSize(1400, 860), "editor", "layout-presets-dialog");
    // The two-column thumbnail's cells are light blue.
    QWidget* thumbnail = dialog->findChild<QPushButton*>("preset-two-photos-twice")
                             ->findChild<QWidget*>(QStringLiteral("thumbnail"));
    // The screenshot shows the whole navigator, so the point inside the thumbnail is converted to
    // the navigator's coordinates.
    const QPoint cell = thumbnail->mapTo(&navigator, QPoint(18, 14));
    EXPECT_TRUE(sameColour(colourAt(shot, cell), QColor(0xB9, 0xD2, 0xF4)));

    // Meanwhile the page changed: the preset applies to the changed page.
    host.replace(
        host.layout.copyWith({.elements = std::vector{photo("p", 1, QRectF(0, 0, 1800, 1200)),
                                                      element("img", PrintLayoutElementType::image,
                                                              QRectF(10, 10, 100, 100))}}));
    QTest::mouseClick(dialog->findChild<QPushButton*>("preset-two-photos-twice"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.reports.empty(); }));
    const PrintLayout& reported = host.last();
    // Four preset photos and img. The old photo p is replaced, and q, which the host removed while
    // the dialog was open, does not come back.
    ASSERT_EQ(reported.elements().size(), 5u);
    // The top right cell of a two by two grid with margins and gaps of 40: a width of (1800 - 3 *
    // 40) / 2 = 840, a height of (1200 - 3 * 40) / 2 = 540, and x = 40 + 840 + 40 = 920.
    EXPECT_EQ(boxOf(reported.elements()[1]), QRectF(920, 40, 840, 540));
    EXPECT_EQ(reported.elements()[4].id(), "img");
    // Elements that are not photos follow the preset's photos in the list and so lie above them.
    EXPECT_EQ(reported.elements()[4].zIndex(), 4);
    // Preset photos carry fixed ids instead of drawn ones, so the selection can be compared with a
    // literal.
    EXPECT_EQ(host.panel->selectedIds(), QStringList{"photo-preset-1"});
}

TEST_F(PrintLayoutEditorTest, Screenshot) {
    PrintLayout shown =
        page({photo("p1", 1, QRectF(60, 60, 820, 1080)), photo("p2", 2, QRectF(920, 60, 820, 520)),
              element("img", PrintLayoutElementType::image, QRectF(920, 620, 480, 300)),
              element("q", PrintLayoutElementType::qr, QRectF(1476, 864, 216, 216))});
    Host host(shown);
    host.show();
    host.canvas().onSelect("p2", false);
    const QImage shot =
        grabScreenshot(*host.scope, QSize(1400, 860), "editor", "print-layout-editor");
    // The side panel is 340 px at the right edge, 8 px from the canvas.
    const QRect side = host.panel->sidePanel().geometry();
    EXPECT_EQ(side.width(), 340);
    // QRect::right() is the last pixel inside, left + width - 1, so a panel that ends flush with
    // the 1400 px window gives 1399. The + 1 in the two gap checks below makes up for the same
    // offset.
    EXPECT_EQ(side.right(), 1399);
    EXPECT_EQ(host.panel->canvas().geometry().right() + 1 + 8, side.left());
    // The canvas starts 16 px below the toolbar.
    const QWidget* toolbar = host.panel->findChild<QWidget*>(QStringLiteral("layoutToolbar"));
    EXPECT_EQ(toolbar->geometry().bottom() + 1 + 16, host.panel->canvas().geometry().top());
    EXPECT_FALSE(shot.isNull());
}

} // namespace
} // namespace mivo::editor
