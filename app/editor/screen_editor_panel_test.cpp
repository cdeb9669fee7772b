// The guest-screen editor as the operator sees it: every tab grabbed, the header's rules, the
// canvas and the list following the state, and the read-only cover.
#include "app/design/default_screen_design.h"
#include "app/editor/canvas_editor.h"
#include "app/editor/canvas_item_box.h"
#include "app/editor/editor_element_list.h"
#include "app/editor/editor_read_only.h"
#include "app/editor/screen_editor_panel.h"
#include "app/editor/screen_element_preview.h"
#include "app/l10n/localizations.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using design::Json;
using design::ScreenDesignConfig;
using mivo::testing::colourAt;
using mivo::testing::grabScreenshot;
using mivo::testing::sameColour;

// The rows of the element list, top first.
QStringList listedIds(const EditorElementList& list) {
    // findChildren searches the whole subtree, so rows are recognised by their object name.
    // mid(14) drops the 14 characters of "editorElement:" and leaves the element's id, such as
    // "welcome.start".
    QStringList ids;
    for (const QWidget* row : list.findChildren<QWidget*>()) {
        if (row->objectName().startsWith(QLatin1String("editorElement:"))) {
            ids.push_back(row->objectName().mid(14));
        }
    }
    return ids;
}

// Plays the application around the panel: it keeps the design, hands it in through inputs() and
// counts what comes back. The callbacks capture this, so a Host must stay where it was built. The
// panel is declared last and so is destroyed first, while the fields its callbacks use still
// exist.
struct Host {
    explicit Host(const Json& json) : design(ScreenDesignConfig::fromJson(json, u"en")) {
        panel = std::make_unique<ScreenEditorPanel>(inputs());
        panel->resize(1600, 1000);
    }

    // Builds a complete set from the current fields. Changing busy or readOnly does nothing to the
    // panel by itself; a test has to call setInputs(inputs()) afterwards.
    ScreenEditorPanel::Inputs inputs() {
        ScreenEditorPanel::Inputs in;
        in.design = design;
        in.busy = busy;
        in.readOnly = readOnly;
        in.canUndo = true;
        in.canRedo = true;
        in.onUndo = [this] { ++undos; };
        // Answers a report by handing the design straight back while the panel is still inside its
        // callback. Such an echo equals the working copy, so ScreenEditorState::setDesign returns
        // early and leaves the selection alone.
        in.onChanged = [this](const ScreenDesignConfig& d) {
            ++reports;
            design = d;
            panel->setInputs(inputs());
        };
        in.language = QStringLiteral("en");
        in.texts = &l10n::lookupEditorLocalizations(u"en");
        return in;
    }
    // A failed ASSERT leaves only this function; the test that called it runs on.
    void show() {
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    // Null when no button has the name, and the tests dereference the result unchecked, so a
    // renamed button crashes them instead of failing an expectation.
    QPushButton* button(const QString& name) const { return panel->findChild<QPushButton*>(name); }

    ScreenDesignConfig design;
    bool busy = false;
    bool readOnly = false;
    int reports = 0;
    int undos = 0;
    std::unique_ptr<ScreenEditorPanel> panel;
};

class ScreenEditorPanelTest : public ::testing::Test {
  protected:
    void SetUp() override { shell::applyTheme(*qApp); }
};

TEST_F(ScreenEditorPanelTest, BusyDisablesOnlyUndoRedoAndRestore) {
    Host host(design::defaultScreenDesignJson(u"en"));
    host.busy = true;
    host.panel->setInputs(host.inputs());
    host.show();
    // inputs() sets canUndo and canRedo to true, so an empty history cannot be what disables these
    // buttons here.
    for (const char* name : {"editorUndo", "editorRedo", "restoreDefaults"}) {
        EXPECT_FALSE(host.button(QLatin1String(name))->isEnabled()) << name;
    }
    for (const char* name : {"elementText", "elementImage", "elementVideo", "elementBackground",
                             "screenTab-sharing"}) {
        EXPECT_TRUE(host.button(QLatin1String(name))->isEnabled()) << name;
    }
    QTest::mouseClick(host.button("elementText"), Qt::LeftButton);
    // The click makes one report, and the host's echo of it does not add a second.
    EXPECT_EQ(host.reports, 1);
    // The new element is selected on the canvas and listed first.
    const QString selected = *host.panel->state().selectedId();
    EXPECT_TRUE(host.panel->canvas().inputs().selectedIds.contains(selected));
    // Listed from the top of the canvas order down: the custom element before the buttons.
    const QStringList listed = listedIds(host.panel->elementList());
    // The list is the canvas order reversed. The new text lies directly below welcome.start on the
    // canvas, so its row comes one after that button's row.
    EXPECT_EQ(listed.indexOf(selected), listed.indexOf("welcome.start") + 1);
    // The echo of the report kept the selection; a tab change clears it.
    QTest::mouseClick(host.button("screenTab-sharing"), Qt::LeftButton);
    EXPECT_EQ(host.panel->state().tab(), ScreenEditorTab::sharing);
    EXPECT_EQ(host.panel->state().selectedId(), std::nullopt);
    EXPECT_TRUE(host.button("arrangeButtons")->isVisible());
}

TEST_F(ScreenEditorPanelTest, ReadOnlyBlocksEveryControlAndShowsTheNotice) {
    Host host(design::defaultScreenDesignJson(u"en"));
    host.readOnly = true;
    host.panel->setInputs(host.inputs());
    host.show();
    EditorReadOnly& cover = host.panel->readOnlyCover();
    ASSERT_TRUE(cover.notice()->isVisible());
    EXPECT_EQ(cover.notice()->y(), 64);
    for (const char* name : {"editorUndo", "restoreDefaults", "elementText", "screenTab-sharing"}) {
        QWidget* widget = host.button(QLatin1String(name));
        // The click goes to the window and not to the button, because QTest delivers a click on a
        // widget straight to it, past anything lying on top. mapTo turns the button's centre into
        // the coordinates of the panel, which is itself the window. The window handle exists only
        // once the panel has been shown.
        QTest::mouseClick(host.panel->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(host.panel.get(), widget->rect().center()));
    }
    QApplication::processEvents();
    // A click that got through would show here: restoring or adding a text raises reports, undo
    // raises undos, and the tab button would move the state off the welcome tab.
    EXPECT_EQ(host.reports, 0);
    EXPECT_EQ(host.undos, 0);
    EXPECT_EQ(host.panel->state().tab(), ScreenEditorTab::welcome);
}

TEST_F(ScreenEditorPanelTest, TheSideColumnNarrowsOnAWideWorkArea) {
    Host host(design::defaultScreenDesignJson(u"en"));
    host.show();
    // The panel is 1600 wide from the Host's constructor and the column takes 380; at 1700 it
    // takes 340. Events are processed after the resize so that the new layout is in place before
    // measuring.
    EXPECT_EQ(host.panel->sideColumn()->width(), 380);
    host.panel->resize(1700, 1000);
    QApplication::processEvents();
    EXPECT_EQ(host.panel->sideColumn()->width(), 340);
}

TEST_F(ScreenEditorPanelTest, AMissingBackgroundPictureShowsItsColour) {
    Json json = design::defaultScreenDesignJson(u"en");
    json["prompt_choice"]["background"] = {
        {"type", "image"}, {"color", "#3355AA"}, {"url", "/no/such/file.png"}};
    Host host(json);
    host.panel->setInputs([&] {
        ScreenEditorPanel::Inputs in = host.inputs();
        // Returns a file source for the path without checking that the file exists, so the panel
        // does get a source, only one with no picture behind it. Host::inputs() does not carry
        // this resolver, so the echo of an edit would drop it; the tab click below reports
        // nothing.
        in.resolveAsset = [](const std::optional<QString>&,
                             const std::optional<QString>& path) -> std::optional<PictureSource> {
            return PictureSource::file(path.value_or(""));
        };
        return in;
    }());
    host.show();
    QTest::mouseClick(host.button("screenTab-prompt_choice"), Qt::LeftButton);
    const QImage shot = host.panel->canvas().grab().toImage();
    // viewPoint turns the design position (20, 20) into a point of the grabbed widget, which keeps
    // the check independent of the canvas's scale.
    const QPoint corner = host.panel->canvas().viewPoint(QPointF(20, 20));
    EXPECT_TRUE(sameColour(colourAt(shot, corner), QColor(0x33, 0x55, 0xAA)));
    // A path to a file that is not there and an empty source are not playable, while a web address
    // is.
    EXPECT_FALSE(isPlayableVideoSource(QStringLiteral("/no/such/clip.mp4")));
    EXPECT_TRUE(isPlayableVideoSource(QStringLiteral("https://example.com/clip.mp4")));
    EXPECT_FALSE(isPlayableVideoSource(QString()));
}

TEST_F(ScreenEditorPanelTest, ScreenshotOfEveryTab) {
    Json json = design::defaultScreenDesignJson(u"en");
    // Json::array keeps the outer list an array even with one entry; the name and value pairs
    // inside it become an object.
    json["recording"]["elements"] =
        Json::array({{{"id", "clip"},
                      {"type", "video"},
                      {"label", "Intro"},
                      {"url", "/missing/intro.mp4"},
                      {"box", {{"x", 1300}, {"y", 700}, {"w", 500}, {"h", 300}, {"zIndex", 60}}}}});
    Host host(json);
    host.show();
    const std::pair<ScreenEditorTab, const char*> tabs[] = {
        {ScreenEditorTab::welcome, "welcome"},
        {ScreenEditorTab::promptChoice, "prompt-choice"},
        {ScreenEditorTab::recording, "recording"},
        {ScreenEditorTab::technicalPause, "technical-pause"},
        {ScreenEditorTab::sharing, "sharing"},
        {ScreenEditorTab::payment, "payment"},
        {ScreenEditorTab::prepayment, "prepayment"},
    };
    for (const auto& [tab, name] : tabs) {
        QTest::mouseClick(
            host.button(QStringLiteral("screenTab-") + QString::fromStdString(screenKey(tab))),
            Qt::LeftButton);
        // A copy, so it stays valid while select() redraws the panel. Its last element is the
        // topmost on the canvas, and selecting it gives the inspector something to show in the
        // screenshot.
        const std::vector<ScreenEditorElement> elements = host.panel->state().elements();
        if (!elements.empty()) {
            host.panel->state().select(elements.back().id);
        }
        QApplication::processEvents();
        const QImage shot = grabScreenshot(*host.panel, QSize(1600, 1000), "editor",
                                           QStringLiteral("screen-editor-%1").arg(name));
        // The list runs from the last element of the canvas order to the first.
        QStringList reversed;
        for (auto e = elements.rbegin(); e != elements.rend(); ++e) {
            reversed.push_back(e->id);
        }
        EXPECT_EQ(listedIds(host.panel->elementList()), reversed) << name;
        EXPECT_FALSE(shot.isNull());
    }
}

} // namespace
} // namespace mivo::editor
