// The templates and screens tabs in the console's view, driven like an operator: the layout-set
// editor fed from the draft with undo, the AI styles button and its dialog of style tiles, the
// editor read-only under another device's lease, the screen editor's restore defaults as one
// undo step. Screenshots of both tabs and of the AI styles dialog.
#include "app/admin/admin_design_test_support.h"
#include "app/admin/admin_event_settings.h"
#include "app/admin/admin_layout_ai_styles.h"
#include "app/admin/admin_service_screen.h"
#include "app/admin/admin_templates_screen.h"
#include "app/admin/highlight_transition.h"
#include "app/admin/prompt_image_cache.h"
#include "app/design/errors.h"
#include "app/design/named_print_layout.h"
#include "app/editor/canvas_editor.h"
#include "app/editor/canvas_handle.h"
#include "app/editor/canvas_item_box.h"
#include "app/editor/editor_element_list.h"
#include "app/editor/editor_read_only.h"
#include "app/editor/print_layout_editor_panel.h"
#include "app/editor/print_layout_set_editor_panel.h"
#include "app/editor/screen_editor_panel.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/storage/local_booth_repository.h"
#include "testing/screenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace mivo::admin {
namespace {

using namespace std::chrono_literals;

class AdminDesignAreasViewTest : public testsupport::AdminConsoleViewFixture {
  protected:
    static storage::PromptLibraryEntry style(const QString& id, const QString& name) {
        storage::PromptLibraryEntry entry;
        entry.id = id;
        entry.name = name;
        entry.prompt = name + QStringLiteral(" look");
        return entry;
    }
};

TEST_F(AdminDesignAreasViewTest, TheTemplatesTabEditsTheDraftWithUndoAndAiStyles) {
    addEvent(QStringLiteral("Gala"));
    open(true);
    state().setPromptLibrary({style(QStringLiteral("noir"), QStringLiteral("Film noir")),
                              style(QStringLiteral("pop"), QStringLiteral("Pop art")),
                              style(QStringLiteral("sketch"), QStringLiteral("Pencil sketch"))},
                             {});
    goTo(AdminArea::layout);
    ASSERT_NE(find(QStringLiteral("adminTemplatesScreen")), nullptr);
    auto* editor = find<editor::PrintLayoutSetEditorPanel>(QString());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->editing().toJson(), state().layoutSet().selected().toJson());
    ASSERT_NE(find(QStringLiteral("adminLayoutLibraryBar")), nullptr) << "above the editor";
    EXPECT_LT(find(QStringLiteral("adminLayoutLibraryBar"))->mapTo(navigator_.get(), QPoint()).y(),
              editor->mapTo(navigator_.get(), QPoint()).y());

    // The operator's edit reaches the draft and comes back into the editor; its undo button
    // returns to the set from before.
    const std::string before = state().layoutSet().toJsonString();
    const bool cut = state().layoutSet().selected().cutPaper();
    auto* undo = find<QAbstractButton>(QStringLiteral("editorUndo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->isEnabled());
    tap(QStringLiteral("layoutCutToggle"));
    EXPECT_EQ(state().layoutSet().selected().cutPaper(), !cut);
    EXPECT_EQ(editor->editing().cutPaper(), !cut);
    ASSERT_TRUE(find<QAbstractButton>(QStringLiteral("editorUndo"))->isEnabled());
    tap(QStringLiteral("editorUndo"));
    EXPECT_EQ(state().layoutSet().toJsonString(), before);
    EXPECT_EQ(editor->editing().cutPaper(), cut);
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("editorRedo"))->isEnabled());

    // The layout's AI styles: the button opens the dialog, a tile joins the layout's list.
    auto* aiButton = find<QAbstractButton>(QStringLiteral("adminLayoutAiStylesAction"));
    ASSERT_NE(aiButton, nullptr);
    EXPECT_TRUE(aiButton->isEnabled());
    EXPECT_GE(aiButton->height(), 56);
    EXPECT_GE(aiButton->width(), 140);
    mivo::testing::grabScreenshot(*navigator_, kWindow, "admin", "templates-area");
    tap(aiButton);
    ASSERT_NE(find(QStringLiteral("adminLayoutAiStylesDialog")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("adminLayoutAiStylesTitle"))->text(),
              en().adminLayoutAiStylesTitle(state().layoutSet().selected().name()));
    QWidget* pop = find(QStringLiteral("adminAiPromptTile_pop"));
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->width(), kAiPromptTileWidth);
    EXPECT_FALSE(pop->property("selected").toBool());
    tap(pop);
    EXPECT_EQ(state().layoutSet().selected().aiPromptIds(), QStringList{QStringLiteral("pop")});
    EXPECT_EQ(state().layoutSet().selected().aiPrompt(), QStringLiteral("Pop art look"));
    ASSERT_NE(find(QStringLiteral("adminAiPromptTile_pop")), nullptr);
    EXPECT_TRUE(find(QStringLiteral("adminAiPromptTile_pop"))->property("selected").toBool())
        << "the content was built again";
    mivo::testing::grabScreenshot(*navigator_, kWindow, "admin", "templates-ai-styles");
    tap(QStringLiteral("adminLayoutAiStylesClose"));
    EXPECT_EQ(find(QStringLiteral("adminLayoutAiStylesDialog")), nullptr);

    // Under another device's lease the editor is read-only.
    state().layoutLockedByOther() = true;
    state().setStatus(QStringLiteral("locked"));
    settle();
    EXPECT_TRUE(editor->readOnlyCover().readOnly());
    state().layoutLockedByOther() = false;
    state().setStatus(QStringLiteral("free"));
    settle();
    EXPECT_FALSE(editor->readOnlyCover().readOnly());
}

// What the templates area tells the operator is shown over it, a refusal as a failure.
TEST_F(AdminDesignAreasViewTest, TheTemplatesAreasMessagesAreShownOverIt) {
    addEvent(QStringLiteral("Gala"));
    open(false);
    goTo(AdminArea::layout);
    tap(QStringLiteral("guest-template-selection-switch"));
    ASSERT_TRUE(state().layoutSet().guestSelectionEnabled());
    // The operator takes back every offered layout: guests would have none to choose.
    for (const QString& id : state().layoutSet().guestLayoutIds()) {
        tap(QStringLiteral("guest-template-") + id);
    }
    ASSERT_FALSE(state().layoutSet().isGuestSelectionValid());
    const QString required = QStringLiteral("Select at least one guest template.");
    EXPECT_EQ(state().status(), required);
    EXPECT_EQ(snackBarShown(*navigator_), QStringLiteral("error: ") + required);
    mivo::testing::grabScreenshot(*navigator_, kWindow, "admin", "templates-area-message");
}

// A picture pick of the editors whose copy fails with an odd text of its own: the editor gets
// no pick, the operator reads the console's words for it over the area, never the text.
TEST_F(AdminDesignAreasViewTest, APickThatFailsShowsItsMappedText) {
    addEvent(QStringLiteral("Gala"));
    open(false);
    goTo(AdminArea::layout);
    using Row = testsupport::FailureRow;
    const char odd[] = "\x01<b>odd</b> /home/booth/.local/share/Mivobox/x.png: errno 13";
    const Row rows[] = {
        {"unreadable", [&] { throw design::FormatError(odd); },
         en().adminStatusPickedFileUnreadable()},
        {"anything else", [&] { throw std::runtime_error(odd); },
         en().adminStatusPickedFileFailed()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::function<void()> fail = row.fail;
        const std::optional<editor::EditorAssetRef> picked = mivo::testing::runTask(
            reportedPick(&state(), QStringLiteral("admin.pick_layout_asset"),
                         [fail]() -> QCoro::Task<std::optional<editor::EditorAssetRef>> {
                             fail();
                             co_return std::nullopt;
                         }));
        settle();
        EXPECT_FALSE(picked.has_value());
        EXPECT_EQ(state().status(), row.shown);
        EXPECT_EQ(snackBarShown(*navigator_), QStringLiteral("error: ") + row.shown);
        const std::vector<std::string> errors = handledErrors();
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().find("operation=admin.pick_layout_asset"), std::string::npos)
            << errors.back();
    }
}

TEST_F(AdminDesignAreasViewTest, LocalModeDisablesTheAiStylesAndShowsTheEmptyPicker) {
    addEvent(QStringLiteral("Gala"));
    open(false);
    goTo(AdminArea::layout);
    auto* aiButton = find<QAbstractButton>(QStringLiteral("adminLayoutAiStylesAction"));
    ASSERT_NE(aiButton, nullptr);
    EXPECT_FALSE(aiButton->isEnabled()) << "no cloud account";

    // The picker without styles and without a typed prompt says where styles come from.
    std::unique_ptr<QWidget> picker(
        buildAiPromptPicker(QString(), {}, {}, {}, PromptImageCache::shared(), en()));
    EXPECT_NE(picker->findChild<QLabel*>(QStringLiteral("adminNoAiStyles")), nullptr);
    EXPECT_EQ(picker->findChild<QLabel*>(QStringLiteral("adminAddAiStylesHint"))->text(),
              QStringLiteral("Add them under Settings → AI styles."));
    // A typed prompt without a chosen style shows the custom chip, chosen while no style is.
    picker.reset(buildAiPromptPicker(QStringLiteral("a watercolour"), {}, {}, {},
                                     PromptImageCache::shared(), en()));
    auto* chip = picker->findChild<QAbstractButton*>(QStringLiteral("adminCustomPromptChip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isChecked());
    chip->click();
    EXPECT_TRUE(chip->isChecked()) << "choosing it does nothing";
}

TEST_F(AdminDesignAreasViewTest, TheScreensTabRestoresDefaultsAsOneUndoStep) {
    addEvent(QStringLiteral("Gala"));
    open(false);
    goTo(AdminArea::screens);
    ASSERT_NE(find(QStringLiteral("adminScreensScreen")), nullptr);
    auto* editor = find<editor::ScreenEditorPanel>(QString());
    ASSERT_NE(editor, nullptr);
    mivo::testing::grabScreenshot(*navigator_, kWindow, "admin", "screens-area");

    // A design of the operator's, stored; then the editor's restore defaults.
    design::Json json = state().screenDesign().json();
    json["welcome"]["title"] = "Ours";
    const auto ours = design::ScreenDesignConfig::fromJson(json, u"en");
    state().setScreenDesign(ours);
    state().setSavedScreenDesignJson(QString::fromStdString(ours.toPrettyJson()));
    state().setStatus(QStringLiteral("ready"));
    settle();
    tap(QStringLiteral("restoreDefaults"));
    EXPECT_NE(state().screenDesign().toPrettyJson(), ours.toPrettyJson());
    EXPECT_TRUE(state().screenDesignUnsaved());
    timers_->fire(550ms);
    EXPECT_FALSE(state().screenDesignUnsaved());
    ASSERT_EQ(state().screenUndo().size(), 1u);
    ASSERT_TRUE(find<QAbstractButton>(QStringLiteral("editorUndo"))->isEnabled());
    tap(QStringLiteral("editorUndo"));
    EXPECT_EQ(state().screenDesign().toPrettyJson(), ours.toPrettyJson());

    state().screenLockedByOther() = true;
    state().setStatus(QStringLiteral("locked"));
    settle();
    EXPECT_TRUE(editor->readOnlyCover().readOnly());
}

TEST_F(AdminDesignAreasViewTest, TheScreenEditorFitsTheSmallestWindow) {
    addEvent(QStringLiteral("Gala"));
    open(false);
    const QSize window(1280, 720);
    navigator_->resize(window);
    goTo(AdminArea::screens);
    auto* editor = find<editor::ScreenEditorPanel>(QString());
    ASSERT_NE(editor, nullptr);
    // Start button selected, as the operator would before dragging it.
    tap(QStringLiteral("screenTab-welcome"));
    editor->state().select(QStringLiteral("welcome.start"));
    settle();
    const QImage shot =
        mivo::testing::grabScreenshot(*navigator_, window, "admin", "screen-editor-1280x720");
    const QRect shown(QPoint(0, 0), window);
    // The whole screen on the canvas, not cut off by the window.
    const editor::CanvasEditor& canvas = editor->canvas();
    const QRect onCanvas =
        canvas.mapFromScene(QRectF(QPointF(0, 0), canvas.inputs().canvasSize)).boundingRect();
    const QRect drawn(canvas.viewport()->mapTo(navigator_.get(), onCanvas.topLeft()),
                      onCanvas.size());
    EXPECT_TRUE(shown.contains(drawn))
        << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
    EXPECT_GT(drawn.width(), 400) << "the canvas uses the room it has";
    // The side column stands in the window too, and scrolls what it cannot show.
    QScrollArea* side = editor->sideColumn();
    const QRect column(side->mapTo(navigator_.get(), QPoint(0, 0)), side->size());
    EXPECT_TRUE(shown.contains(column)) << column.bottom();
    EXPECT_GT(side->verticalScrollBar()->maximum(), 0) << "the inspector and the list scroll";
    side->verticalScrollBar()->setValue(side->verticalScrollBar()->maximum());
    settle();
    const QWidget* list = &editor->elementList();
    EXPECT_LE(list->mapTo(side->viewport(), QPoint(0, list->height())).y(),
              side->viewport()->height())
        << "the end of the element list can be scrolled into view";
    // The selected Start button's handles lie on the canvas, outside the button.
    const editor::CanvasItemBox* start = canvas.box(QStringLiteral("welcome.start"));
    ASSERT_NE(start, nullptr);
    const QRect button = canvas.mapFromScene(start->sceneBoundingRect()).boundingRect();
    const QRect grip =
        canvas.mapFromScene(start->rotateHandle()->sceneBoundingRect()).boundingRect();
    EXPECT_FALSE(grip.intersects(button.adjusted(3, 3, -3, -3)));
    EXPECT_FALSE(shot.isNull());
}

} // namespace
} // namespace mivo::admin
