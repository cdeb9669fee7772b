// The layout editor's side panel typed into with QTest keys, with a host that stores every
// element change and rebuilds the panel, as the editor does.
#include "app/design/print_layout_for_test.h"
#include "app/editor/editor_element_list.h"
#include "app/editor/editor_number_field.h"
#include "app/editor/editor_switch_row.h"
#include "app/editor/layout_side_panel.h"
#include "app/l10n/localizations.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using namespace design::page_test;

// Elements share one place and size, 600 by 400 at (100, 80), which differs from the sizes and
// positions the typing test expects, so an ignored entry shows up there.
PrintLayoutElement element(const QString& id, PrintLayoutElementType type) {
    return placedElement(id, type, QRectF(100, 80, 600, 400));
}

// Keeps the page and the selection, applies what the panel reports and rebuilds it.
class PanelHost {
  public:
    // The panel is built from inputs(), which reads the members layout and selected. The callbacks
    // capture this, so a host has to stay where it was created.
    explicit PanelHost(PrintLayout layout) : layout(std::move(layout)), panel(inputs()) {}

    // Builds the panel's full inputs from the stored page and selection, so a rebuild shows
    // exactly what the host holds.
    LayoutSidePanel::Inputs inputs() {
        LayoutSidePanel::Inputs in;
        std::optional<PrintLayoutElement> single;
        int count = 0;
        for (const PrintLayoutElement& e : layout.elements()) {
            if (selected.contains(e.id())) {
                ++count;
                single = e;
            }
        }
        // The loop leaves the last selected element in single, which is meaningful only for a
        // count of one; two selected elements pass none, with a count of 2.
        in.selectedElement = count == 1 ? single : std::nullopt;
        in.selectedCount = count;
        in.layout = layout;
        in.selectedIds = selected;
        // A click replaces the selection whatever the extend flag says. The rebuild runs inside
        // the panel's own callback, so the panel must cope with new inputs while it is still
        // reporting.
        in.onSelect = [this](const QString& id, bool) {
            selected = {id};
            rebuild();
        };
        // Swaps in the changed element by id, keeping its position and thus its stacking order,
        // then rebuilds at once. While text is typed this can happen after each key.
        in.callbacks.onElementChanged = [this](const PrintLayoutElement& changed) {
            std::vector<PrintLayoutElement> elements = layout.elements();
            std::replace_if(
                elements.begin(), elements.end(),
                [&](const PrintLayoutElement& e) { return e.id() == changed.id(); }, changed);
            layout = layout.copyWith({.elements = elements});
            rebuild();
        };
        // This callback and the three below only log a line and leave the page unchanged, so tests
        // can compare the order and arguments of the calls.
        in.callbacks.onPickPhotoBackground = [this](std::int64_t n) {
            events.push_back(QStringLiteral("background %1").arg(n));
        };
        in.callbacks.onClearPhotoForeground = [this](std::int64_t n) {
            events.push_back(QStringLiteral("clear foreground %1").arg(n));
        };
        in.callbacks.onPhotoAiChanged = [this](std::int64_t n, bool on) {
            // The flag is formatted as a number: switching photo 2 on gives "ai 2 1".
            events.push_back(QStringLiteral("ai %1 %2").arg(n).arg(on));
        };
        in.callbacks.onOrderChanged = [this](int delta) {
            events.push_back(QStringLiteral("order %1").arg(delta));
        };
        // The tests compare visible wording, so the language is fixed to English instead of the
        // panel's fallback.
        in.texts = &l10n::lookupEditorLocalizations(u"en");
        return in;
    }
    void rebuild() { panel.setInputs(inputs()); }

    // The id must be on the page, because the search result is dereferenced without a check for
    // the end.
    const PrintLayoutElement& stored(const QString& id) const {
        return *std::find_if(layout.elements().begin(), layout.elements().end(),
                             [&](const PrintLayoutElement& e) { return e.id() == id; });
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        // Searches the whole widget tree by object name and gives null when nothing matches, which
        // the tests use to prove that a control is absent.
        return panel.findChild<T*>(name);
    }

    PrintLayout layout;
    QSet<QString> selected;
    std::vector<QString> events;
    // Declared last so that layout and selected exist when its inputs are gathered, and so that it
    // is destroyed before the members its callbacks refer to.
    LayoutSidePanel panel;
};

class LayoutSidePanelTest : public ::testing::Test {
  protected:
    // The theme is in place before a test creates its panel, since the panel reads theme colours
    // while it is being built.
    void SetUp() override { shell::applyTheme(*qApp); }

    // Returns void because ASSERT_TRUE leaves the function with a plain return. Tests call it
    // before they rely on keys, clicks or row positions.
    static void show(PanelHost& host) {
        ASSERT_TRUE(mivo::testing::showExposed(host.panel, QSize(480, 900)));
    }
    // Empties the field with select-all and Backspace, then sends the text key by key, so "250"
    // passes through "2" and "25". The same edit pointer serves all keys, so the panel must keep
    // the field alive through the rebuilds in between.
    static void type(PanelHost& host, const QString& field, const QString& text) {
        auto* number = host.find<EditorNumberField>(field);
        ASSERT_NE(number, nullptr) << field.toStdString();
        QLineEdit* edit = number->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
};

// One case: the element type, the field's object name, the text typed and a check on the element
// the host has stored afterwards.
struct FieldRow {
    PrintLayoutElementType type;
    const char* field;
    const char* typed;
    std::function<void(const PrintLayoutElement&)> check;
};

// What is stored may differ from what is typed, while the field itself keeps the typed text. Both
// sides of that are checked for each row.
TEST_F(LayoutSidePanelTest, TypedFieldsStoreTheTablesValues) {
    using T = PrintLayoutElementType;
    // Sizes below 40 are stored as 40, and a comma works as the decimal sign. Rotations wrap into
    // one turn: -30 + 360 = 330 and 725 - 720 = 5. Photo numbers are rounded, 2.5 to 3, and do not
    // go below 1.
    const FieldRow rows[] = {
        {T::photo, "fieldWidth", "20", [](const auto& e) { EXPECT_EQ(e.width(), 40); }},
        {T::photo, "fieldHeight", "250", [](const auto& e) { EXPECT_EQ(e.height(), 250); }},
        {T::qr, "fieldSize", "400",
         [](const auto& e) {
             // A QR code has a single size field, which sets width and height together.
             EXPECT_EQ(e.width(), 400);
             EXPECT_EQ(e.height(), 400);
         }},
        {T::qr, "fieldSize", "12",
         [](const auto& e) {
             // The lower limit of 40 reaches both sides as well.
             EXPECT_EQ(e.width(), 40);
             EXPECT_EQ(e.height(), 40);
         }},
        {T::image, "fieldX", "-35", [](const auto& e) { EXPECT_EQ(e.x(), -35); }},
        {T::image, "fieldY", "12,5", [](const auto& e) { EXPECT_EQ(e.y(), 12.5); }},
        {T::photo, "fieldRotation", "-30", [](const auto& e) { EXPECT_EQ(e.rotation(), 330); }},
        {T::photo, "fieldRotation", "725", [](const auto& e) { EXPECT_EQ(e.rotation(), 5); }},
        {T::photo, "photoNumberField", "2.5", [](const auto& e) { EXPECT_EQ(e.photoNumber(), 3); }},
        {T::photo, "photoNumberField", "0", [](const auto& e) { EXPECT_EQ(e.photoNumber(), 1); }},
        {T::photo, "photoNumberField", "-2", [](const auto& e) { EXPECT_EQ(e.photoNumber(), 1); }},
    };
    for (const FieldRow& row : rows) {
        // A new host for each row keeps values stored by one case out of the next.
        PanelHost host(PrintLayout({.elements = {element("a", row.type)}}));
        host.selected = {"a"};
        // The host was built with nothing selected, so the selection reaches the panel only
        // through this rebuild.
        host.rebuild();
        show(host);
        type(host, QString::fromLatin1(row.field), QString::fromLatin1(row.typed));
        // Adds the field and the typed text to failure messages, since the rows share the same
        // check code.
        SCOPED_TRACE(row.field + std::string(" ") + row.typed);
        row.check(host.stored("a"));
        // The field kept the typed text through every rebuild.
        EXPECT_EQ(host.find<EditorNumberField>(row.field)->lineEdit()->text(),
                  QString::fromLatin1(row.typed));
    }
}

// Each type is paired with one control it must have and one that belongs to another type, so a
// panel showing the controls of all types would fail. The widgets can be found without showing the
// panel.
TEST_F(LayoutSidePanelTest, FieldsFollowTheElementsType) {
    for (const auto& [type, present, absent] :
         {std::tuple{PrintLayoutElementType::qr, "fieldSize", "fieldWidth"},
          std::tuple{PrintLayoutElementType::image, "pickImageButton", "photoNumberField"},
          std::tuple{PrintLayoutElementType::photo, "photoNumberField", "fieldSize"}}) {
        PanelHost host(PrintLayout({.elements = {element("a", type)}}));
        host.selected = {"a"};
        host.rebuild();
        EXPECT_NE(host.find(present), nullptr) << present;
        EXPECT_EQ(host.find(absent), nullptr) << absent;
    }
}

// Walks one panel from no selection through two elements to a single one, so it also covers the
// change between these states and not just each state alone.
TEST_F(LayoutSidePanelTest, WithoutASingleSelectionThePanelShowsOnlyText) {
    PanelHost host(PrintLayout({.elements = {element("a", PrintLayoutElementType::photo),
                                             element("b", PrintLayoutElementType::image)}}));
    EXPECT_EQ(host.find<QLabel>("selectAnElement")->text(),
              QStringLiteral("Select an element in the layout."));
    host.selected = {"a", "b"};
    host.rebuild();
    // Lets events pending from the rebuild run before the widgets are looked up.
    QApplication::processEvents();
    EXPECT_EQ(host.find<QLabel>("selectedElementCount")->text(),
              QStringLiteral("2 elements selected"));
    // With two elements selected there is no single element to edit, so its fields and type line
    // have to be gone.
    EXPECT_EQ(host.find("fieldX"), nullptr);
    EXPECT_EQ(host.find("elementTypeLine"), nullptr);
    // Going from two to one has to bring the type line back, now for the image.
    host.selected = {"b"};
    host.rebuild();
    QApplication::processEvents();
    EXPECT_EQ(host.find<QLabel>("elementTypeLine")->text(), QStringLiteral("Type: Image"));
}

// The page stores its elements bottom first, A, B, C, and the list must show them as C, B, A.
TEST_F(LayoutSidePanelTest, TheListRunsFromTheTopElementDown) {
    PanelHost host(PrintLayout({.elements = {element("A", PrintLayoutElementType::photo),
                                             element("B", PrintLayoutElementType::image),
                                             element("C", PrintLayoutElementType::qr)}}));
    // The rows need a real layout before their y positions can be compared.
    show(host);
    std::vector<QWidget*> rows;
    for (const char* id : {"C", "B", "A"}) {
        rows.push_back(host.find(QStringLiteral("editorElement:") + id));
        ASSERT_NE(rows.back(), nullptr) << id;
    }
    EXPECT_LT(rows[0]->y(), rows[1]->y());
    EXPECT_LT(rows[1]->y(), rows[2]->y());
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("QR code"));
    EXPECT_EQ(rows[1]->accessibleName(), QStringLiteral("Image"));
    EXPECT_EQ(rows[2]->accessibleName(), QStringLiteral("Photo 1"));
    // The order counts from the bottom: C sits at index 2 and reads 3, although it is the first
    // row.
    EXPECT_EQ(rows[0]->accessibleDescription(), QStringLiteral("Order 3"));
    EXPECT_EQ(rows[1]->accessibleDescription(), QStringLiteral("Order 2"));
    EXPECT_EQ(rows[2]->accessibleDescription(), QStringLiteral("Order 1"));
    // Runs the whole loop: the row reports its id, the host selects B and rebuilds, and the
    // properties then offer the image button because B is an image.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(host.selected, QSet<QString>{"B"});
    QApplication::processEvents();
    EXPECT_NE(host.find("pickImageButton"), nullptr);

    // Without elements the list receives no entries and shows its empty text instead.
    PanelHost empty(PrintLayout({.elements = {}}));
    EXPECT_EQ(empty.find<QLabel>("editorElementListEmpty")->text(),
              QStringLiteral("The layout has no elements yet."));
}

// One element is switched from photo 2 to photo 3 while it stays selected, so the style controls
// have to follow the photo number and not just the selection.
TEST_F(LayoutSidePanelTest, StyleControlsOfferRemovalOnlyForAPath) {
    PhotoStyleMap styles;
    // Photo 2 has both pictures only by asset id; photo 3 has a local foreground.
    styles = styles.with(2, PhotoStyle({.backgroundAssetId = "bg-1", .foregroundAssetId = "fg-1"}));
    styles = styles.with(3, PhotoStyle({.foregroundPath = "/pictures/frame.png"}));
    PanelHost host(PrintLayout(
        {.elements = {element("a", PrintLayoutElementType::photo).copyWith({.photoNumber = 2})},
         .photoStyles = styles,
         .aiPhotoNumbers = {3}}));
    host.selected = {"a"};
    host.rebuild();
    show(host);
    // Photo 2 has pictures, but only as asset ids, so there is no path to remove.
    EXPECT_EQ(host.find("removePhotoBackground"), nullptr);
    EXPECT_EQ(host.find("removePhotoForeground"), nullptr);
    EXPECT_EQ(host.find<QLabel>("photoSettingsTitle")->text(),
              QStringLiteral("Settings for photo 2"));
    // Only photo 3 is in the page's AI numbers, so the switch starts off for photo 2.
    EXPECT_FALSE(host.find<EditorSwitch>("aiEditPhoto")->isChecked());
    QTest::mouseClick(host.find("elementBackground"), Qt::LeftButton);
    // The host logs this change without storing it, so the page's AI numbers stay {3} for the
    // check after the number changes.
    QTest::mouseClick(host.find("aiEditPhoto"), Qt::LeftButton);

    // The stored photo number becomes 3, and the rebuild shows that photo's style and AI setting.
    type(host, "photoNumberField", "3");
    QApplication::processEvents();
    EXPECT_EQ(host.find("removePhotoBackground"), nullptr);
    ASSERT_NE(host.find("removePhotoForeground"), nullptr);
    EXPECT_TRUE(host.find<EditorSwitch>("aiEditPhoto")->isChecked());
    QTest::mouseClick(host.find("removePhotoForeground"), Qt::LeftButton);
    QTest::mouseClick(host.find("bringForward"), Qt::LeftButton);
    QTest::mouseClick(host.find("sendBackward"), Qt::LeftButton);
    // The first two entries carry photo 2 and the third photo 3, which shows that each click
    // reports the number valid at that moment. Forward is 1 and backward is -1.
    EXPECT_EQ(host.events, (std::vector<QString>{"background 2", "ai 2 1", "clear foreground 3",
                                                 "order 1", "order -1"}));
}

// Besides taking the picture, this checks which removal button appears, the colour of the selected
// row and the AI switch.
TEST_F(LayoutSidePanelTest, ScreenshotOfAPhotoWithItsStyle) {
    PhotoStyleMap styles;
    styles = styles.with(
        1, PhotoStyle({.backgroundPath = "/home/booth/Pictures/Wedding/assets/garden.jpg"}));
    PanelHost host(PrintLayout(
        {.elements = {element("p1", PrintLayoutElementType::photo).copyWith({.photoNumber = 1}),
                      element("logo", PrintLayoutElementType::image),
                      element("qr", PrintLayoutElementType::qr)},
         .photoStyles = styles,
         .aiPhotoNumbers = {1}}));
    host.selected = {"p1"};
    host.rebuild();
    QWidget page;
    // The page paints the theme's surface colour behind the panel, giving the picture a defined
    // background.
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, shell::themeColors().surface);
    page.setPalette(palette);
    // Borrowed by the page for the picture only; the panel remains a member of the host.
    host.panel.setParent(&page);
    host.panel.setGeometry(0, 0, 460, 1240);
    const QImage image =
        mivo::testing::grabScreenshot(page, QSize(460, 1240), "editor", "layout-side-panel");
    // Must happen before page goes out of scope: a QWidget deletes its children, and this one was
    // not created with new.
    host.panel.setParent(nullptr);
    // Photo 1 has a background path and no foreground, so only the background can be removed.
    ASSERT_NE(host.find("removePhotoBackground"), nullptr);
    EXPECT_EQ(host.find("removePhotoForeground"), nullptr);
    // The selected row of the list is marked.
    QWidget* row = host.find("editorElement:p1");
    // Samples 20 px in from the right edge at half height, away from the icon and label; in a row
    // 400 px wide that is x = 380. The panel sat at the page's origin, so its coordinates also fit
    // the picture.
    const QPoint inRow = row->mapTo(&host.panel, QPoint(row->width() - 20, row->height() / 2));
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(image, inRow),
                                          shell::themeColors().primaryContainer, 12));
    EXPECT_TRUE(host.find<EditorSwitch>("aiEditPhoto")->isChecked());
}

} // namespace
} // namespace mivo::editor
