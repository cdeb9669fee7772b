// The guest-screen editor's inspector driven like the operator: the sections per tab and
// element, the writes of every kind of field, the colour dialog, the filter list and the
// eyedropper on the canvas.
#include "app/design/default_screen_design.h"
#include "app/editor/canvas_editor.h"
#include "app/editor/editor_color_dialog.h"
#include "app/editor/editor_number_field.h"
#include "app/editor/editor_section.h"
#include "app/editor/filter_choice_list.h"
#include "app/editor/screen_editor_panel.h"
#include "app/editor/screen_eyedropper_layer.h"
#include "app/editor/screen_inspector.h"
#include "app/editor/screen_inspector_fields.h"
#include "app/l10n/localizations.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using design::Json;
using design::ScreenDesignConfig;
using mivo::testing::grabScreenshot;

// Owns a shown panel and closes the loop an application would: a change the panel reports is
// recorded, becomes the current design and goes back in through setInputs. The callbacks capture
// this, so a Host must stay where it was built.
struct Host {
    explicit Host(const Json& json) : design(ScreenDesignConfig::fromJson(json, u"en")) {
        panel = std::make_unique<ScreenEditorPanel>(inputs());
        // Shown for real because the tests ask for visibility, focus and geometry. An ASSERT
        // cannot be used in a constructor, as it returns a value-less return from the function.
        EXPECT_TRUE(mivo::testing::showExposed(*panel, QSize(1600, 1000)));
    }

    // Built afresh for the constructor and for each report, with a copy of the design as it is at
    // that moment.
    ScreenEditorPanel::Inputs inputs() {
        ScreenEditorPanel::Inputs in;
        in.design = design;
        in.onChanged = [this](const ScreenDesignConfig& d) {
            reports.push_back(d.json());
            // Has to come before setInputs: inputs() copies this member, and the panel would
            // otherwise get back the design from before the change.
            design = d;
            panel->setInputs(inputs());
        };
        // Stands in for the file picker: it notes the extensions asked for and answers at once
        // with whatever the test put in picked.
        in.pickAsset =
            [this](QStringList extensions) -> QCoro::Task<std::optional<EditorAssetRef>> {
            asked = extensions;
            co_return picked;
        };
        in.language = QStringLiteral("en");
        in.texts = &l10n::lookupEditorLocalizations(u"en");
        return in;
    }

    ScreenInspector& inspector() const { return panel->inspector(); }
    template <typename T = QWidget>
    T* field(const QString& key) const {
        // Runs queued work first, so the lookup sees the inspector after the last change. The cast
        // gives null both for a missing key and for a field of another type, which is why the
        // tests check the pointer.
        QApplication::processEvents();
        return qobject_cast<T*>(inspector().field(key));
    }
    QStringList sectionTitles() const {
        QStringList titles;
        for (const EditorSection* s : inspector().findChildren<EditorSection*>()) {
            // Sections that exist but are hidden do not count as shown.
            if (s->isVisible()) {
                titles.push_back(s->titleLabel()->text());
            }
        }
        return titles;
    }
    void tab(const char* key) {
        QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("screenTab-") + key),
                          Qt::LeftButton);
    }
    void choose(const QString& id) {
        QWidget* row = panel->findChild<QWidget*>(QStringLiteral("editorElement:") + id);
        // A failed ASSERT leaves this helper alone; the calling test runs on.
        ASSERT_TRUE(row) << id.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
        QApplication::processEvents();
    }
    void type(const QString& key, const QString& text) {
        auto* f = field<EditorField>(key);
        ASSERT_TRUE(f) << key.toStdString();
        f->lineEdit()->setFocus();
        f->lineEdit()->selectAll();
        // Deletes the selected old text, so the new text starts from an empty field. The keys then
        // arrive one by one: "250" passes through "2" and "25" on the way.
        QTest::keyClick(f->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(f->lineEdit(), text);
    }
    void click(const char* name, QWidget* within) {
        auto* b = within->findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_TRUE(b && b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Reads the state the panel holds, not the copy in design, so it shows a write without going
    // through reports.
    const Json* at(const JsonPath& path) const { return jsonAt(panel->state().json(), path); }

    ScreenDesignConfig design;
    std::vector<Json> reports;
    // The extensions from the latest pick request.
    QStringList asked;
    // The picker's answer; empty stands for a cancelled picker.
    std::optional<EditorAssetRef> picked;
    // Declared last and so destroyed first, while the members its callbacks use still exist.
    std::unique_ptr<ScreenEditorPanel> panel;
};

// Builds a path of member names; an array index cannot be given here.
JsonPath path(std::initializer_list<const char*> steps) {
    JsonPath p;
    for (const char* s : steps) {
        p.push_back(std::string(s));
    }
    return p;
}

class ScreenInspectorTest : public ::testing::Test {
  protected:
    // Applied before each test builds its widgets, since the fields take fonts and colours from
    // the theme as they are created.
    void SetUp() override { shell::applyTheme(*qApp); }
};

TEST_F(ScreenInspectorTest, TheSectionsFollowTheTabAndTheSelection) {
    Host host(design::defaultScreenDesignJson(u"en"));
    host.tab("sharing");
    EXPECT_EQ(host.sectionTitles(), QStringList{"Screen background"});
    // A field's key is its kind, a colon and its path. An option field adds the option it shows,
    // so "-color" and "-cover" also check the default type and fit.
    for (const char* key :
         {"option:sharing.background.type-color", "color:sharing.background.color",
          "asset:sharing.background.url", "option:sharing.background.fit-cover"}) {
        EXPECT_TRUE(host.field(QLatin1String(key))) << key;
    }
    const std::pair<const char*, QStringList> tabs[] = {
        {"welcome", {"Screen background", "Live camera preview"}},
        {"prepayment", {"Screen background", "Live camera preview"}},
        {"recording", {"Screen background", "Live preview and overlay"}},
        {"payment", {"Screen background"}},
    };
    for (const auto& [tab, titles] : tabs) {
        host.tab(tab);
        EXPECT_EQ(host.sectionTitles(), titles) << tab;
    }
    // The loop ended on "payment", so the recording tab has to be opened again before its fields
    // can be found.
    host.tab("recording");
    EXPECT_TRUE(host.field("number:recording.overlay.opacity"));
    EXPECT_TRUE(host.field("switch:recording.show_overlay_graphics"));
    // The tab's own section stays whatever is selected.
    host.tab("welcome");
    host.choose("welcome.start");
    // Two titles as before, with the tab's own section at the end; the first one is left
    // unchecked.
    EXPECT_EQ(host.sectionTitles().size(), 2);
    EXPECT_EQ(host.sectionTitles().back(), "Live camera preview");
    EXPECT_FALSE(host.field("switch:welcome.start_button.hidden")) << "the start stays";
    // The gallery's switch is missing while the start button is selected, and appears below once
    // the gallery is chosen.
    EXPECT_TRUE(host.field("switch:welcome.gallery_button.hidden") == nullptr);
    host.choose("welcome.gallery");
    EXPECT_TRUE(host.field("switch:welcome.gallery_button.hidden"));
}

// Inserting and removing a file make two reports apiece. The first sets the url and clears the
// asset id together, the second sets the type that backgroundTypeForRef works out.
TEST_F(ScreenInspectorTest, ABackgroundFileWritesItsPathThenItsType) {
    Host host(design::defaultScreenDesignJson(u"en"));
    // The path and the name differ on purpose: the upper-case ending must still give "video", and
    // the field must show the name from the path.
    host.picked = EditorAssetRef{"/design/assets/intro-1.mov", "Intro.MOV"};
    auto* file = host.field<EditorAssetField>("asset:welcome.background.url");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->removeButton()->isVisible());
    QTest::mouseClick(file->insertButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(host.asked, (QStringList{"png", "jpg", "jpeg", "webp", "mp4", "mov"}));
    ASSERT_EQ(host.reports.size(), 2u);
    const Json& first = host.reports[0]["welcome"]["background"];
    EXPECT_EQ(first["url"], "/design/assets/intro-1.mov");
    EXPECT_EQ(first["asset_id"], "");
    // The type has not changed to video yet in the first report; value() also copes with a missing
    // member.
    EXPECT_NE(first.value("type", ""), "video");
    EXPECT_EQ(host.reports[1]["welcome"]["background"]["type"], "video");
    // Looked up again instead of reusing the pointer, as two reports have given the panel new
    // inputs since.
    file = host.field<EditorAssetField>("asset:welcome.background.url");
    EXPECT_EQ(file->shownName(), "intro-1.mov");

    QTest::mouseClick(file->removeButton(), Qt::LeftButton);
    QApplication::processEvents();
    // Two reports from the insert and two from the removal.
    ASSERT_EQ(host.reports.size(), 4u);
    EXPECT_EQ(host.reports[2]["welcome"]["background"]["url"], "");
    EXPECT_EQ(host.reports[2]["welcome"]["background"]["asset_id"], "");
    // Without a file the type falls back to "color", whatever it was before.
    EXPECT_EQ(host.reports[3]["welcome"]["background"]["type"], "color");
    EXPECT_EQ(host.field<EditorAssetField>("asset:welcome.background.url")->shownName(),
              "Nothing selected");

    // A cancelled picker writes nothing.
    host.picked.reset();
    QTest::mouseClick(host.field<EditorAssetField>("asset:welcome.background.url")->insertButton(),
                      Qt::LeftButton);
    QApplication::processEvents();
    // Still the four from before, so neither the url nor the type was written.
    EXPECT_EQ(host.reports.size(), 4u);
}

// Checks the helpers directly, without a panel. The rows cover no ref, an empty path that
// outweighs a video name, upper case, blanks around the name, a name left empty so that the path
// gives the extension, and a name without an extension, where the current type decides.
TEST_F(ScreenInspectorTest, TheTypeAFileGivesTheBackground) {
    const struct {
        std::optional<EditorAssetRef> ref;
        const char* current;
        const char* type;
    } cases[] = {
        {std::nullopt, "video", "color"},
        {EditorAssetRef{"", "clip.mp4"}, "image", "color"},
        {EditorAssetRef{"/a/b", "Intro.MOV"}, "color", "video"},
        {EditorAssetRef{"/a/clip.MP4", ""}, "image", "video"},
        {EditorAssetRef{"/a/b", " photo.WebP "}, "video", "image"},
        {EditorAssetRef{"/a/b", "clip"}, "video", "video"},
        {EditorAssetRef{"/a/b", "clip"}, "image", "image"},
        {EditorAssetRef{"/a/b", "clip"}, "color", "image"},
    };
    for (const auto& c : cases) {
        // The hint and the current type in the message tell which row failed.
        EXPECT_EQ(backgroundTypeForRef(c.ref, QLatin1String(c.current)), QLatin1String(c.type))
            << (c.ref ? c.ref->typeHint().toStdString() : "none") << " " << c.current;
    }
    EXPECT_EQ(assetIdPath(path({"welcome", "start_button", "image_url"})),
              path({"welcome", "start_button", "image_asset_id"}));
    EXPECT_EQ(assetIdPath(path({"recording", "overlay", "url"})),
              path({"recording", "overlay", "asset_id"}));
    // A last step other than "image_url" is replaced by "asset_id", whatever its name.
    EXPECT_EQ(assetIdPath(path({"x", "file"})), path({"x", "asset_id"}));
}

TEST_F(ScreenInspectorTest, AnUploadedButtonImageShowsAsUploadedWithRemove) {
    Json json = design::defaultScreenDesignJson(u"en");
    // With the url empty, the asset id alone has to bring up both the name and the Remove button.
    json["welcome"]["start_button"]["image_url"] = "";
    json["welcome"]["start_button"]["image_asset_id"] = "asset-7";
    Host host(json);
    host.choose("welcome.start");
    auto* file = host.field<EditorAssetField>("asset:welcome.start_button.image_url");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->shownName(), "Uploaded file");
    ASSERT_TRUE(file->removeButton()->isVisible());
    QTest::mouseClick(file->removeButton(), Qt::LeftButton);
    QApplication::processEvents();
    // One report here, unlike a background file, whose type follows in a second one.
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0]["welcome"]["start_button"]["image_asset_id"], "");
}

TEST_F(ScreenInspectorTest, NumbersAreWrittenWholeWhenWholeAndWithinTheirBounds) {
    Host host(design::defaultScreenDesignJson(u"en"));
    host.choose("welcome.start");
    const QString size = "number:welcome.start_button.style.font_size";
    const JsonPath sizePath = path({"welcome", "start_button", "style", "font_size"});
    // "12.0" must be stored as the integer 12, "250" is held to the upper bound of 220, and "12.5"
    // stays a float.
    const std::pair<const char*, Json> typed[] = {{"12.0", 12}, {"250", 220}, {"12.5", 12.5}};
    for (const auto& [text, written] : typed) {
        host.type(size, QLatin1String(text));
        ASSERT_TRUE(host.at(sizePath)) << text;
        EXPECT_EQ(*host.at(sizePath), written) << text;
        // Checked apart from the value, because 12 and 12.0 compare as equal in Json.
        EXPECT_EQ(host.at(sizePath)->is_number_integer(), written.is_number_integer()) << text;
    }
    // The box's own fields go well past the canvas's resize limits.
    const std::pair<const char*, std::int64_t> box[] = {
        {"zIndex", -3000}, {"zIndex", 5000}, {"w", 20}, {"h", 4999}};
    // zIndex comes twice so that a negative value is typed and then replaced by a large positive
    // one in the same field.
    for (const auto& [member, value] : box) {
        host.type(QStringLiteral("number:welcome.start_button.box.") + member,
                  QString::number(value));
        EXPECT_EQ(*host.at(path({"welcome", "start_button", "box", member})), value) << member;
    }
    EXPECT_EQ(host.field("number:welcome.start_button.box.x")->width(), 96);
    // Typing is not disturbed by the report each keystroke makes.
    QWidget* before = host.field("text:welcome.start_button.text");
    host.type("text:welcome.start_button.text", "Go now");
    // The same widget as before typing: six keystrokes sent reports back through setInputs and the
    // field was not replaced, which would have cost it the focus and the cursor.
    EXPECT_EQ(host.field("text:welcome.start_button.text"), before);
    EXPECT_TRUE(before->findChild<QLineEdit*>()->hasFocus());
    EXPECT_EQ(*host.at(path({"welcome", "start_button", "text"})), "Go now");
    EXPECT_EQ(host.field<EditorField>("text:welcome.start_button.text")->lineEdit()->text(),
              "Go now");
}

TEST_F(ScreenInspectorTest, AnUnknownDirectionShowsTheFirstOption) {
    Json json = design::defaultScreenDesignJson(u"en");
    json["welcome"]["layout_picker"]["direction"] = "diagonal";
    Host host(json);
    host.choose("welcome.layout_picker");
    // The key ends in "-horizontal", the option on show, although the design still says
    // "diagonal".
    auto* option =
        host.field<EditorOptionField>("option:welcome.layout_picker.direction-horizontal");
    ASSERT_TRUE(option);
    EXPECT_EQ(option->box()->currentText(), "Horizontal");
    option->box()->setFocus();
    // One step down from the first option. Were the box blank instead, this key would not land on
    // "vertical".
    QTest::keyClick(option->box(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(*host.at(path({"welcome", "layout_picker", "direction"})), "vertical");
    // The key follows the new value, so the field is now found under "-vertical".
    EXPECT_TRUE(host.field("option:welcome.layout_picker.direction-vertical"));
}

TEST_F(ScreenInspectorTest, ApplyInTheColourDialogWritesTheColourAgainInUpperCase) {
    Json json = design::defaultScreenDesignJson(u"en");
    // Stored in lower case so that Apply without any change still leaves a visible trace, the
    // upper-case form.
    json["welcome"]["background"]["color"] = "#1a2b3c";
    Host host(json);
    auto* field = host.field<EditorColorField>("color:welcome.background.color");
    ASSERT_TRUE(field);
    // Near the top left corner, on the caption's side and away from the eyedropper button at the
    // right end of the row.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, 4));
    EditorColorDialog* dialog = nullptr;
    // The dialog need not be up when the click returns, so wait until it exists and is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = host.panel->findChild<EditorColorDialog*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->windowTitle(), "Background colour");
    EXPECT_EQ(dialog->picker()->width(), 300);
    EXPECT_EQ(dialog->picker()->hexEntry()->text(), "#1A2B3C");
    EXPECT_TRUE(dialog->picker()->valuesText().contains("HSL"));
    grabScreenshot(*dialog, dialog->sizeHint(), "editor", "screen-color-dialog");
    QTest::mouseClick(dialog->findChild<QPushButton*>("editorApply"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.reports.empty(); }));
    EXPECT_EQ(host.reports.back()["welcome"]["background"]["color"], "#1A2B3C");

    // A colour typed into the picker; Cancel writes nothing.
    QTest::mouseClick(host.field("color:welcome.background.color"), Qt::LeftButton, {},
                      QPoint(4, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = host.panel->findChild<EditorColorDialog*>();
        return dialog && dialog->isVisible();
    }));
    QLineEdit* hex = dialog->picker()->hexEntry();
    hex->selectAll();
    QTest::keyClicks(hex, "#00ff80");
    // The entry takes lower case too: 00, ff and 80 are 0, 255 and 128.
    EXPECT_EQ(dialog->picker()->colour(), QColor(0, 255, 128));
    QTest::mouseClick(dialog->findChild<QPushButton*>("editorCancel"), Qt::LeftButton);
    // A second round gives work queued during the first a chance to run, so a late write would
    // show in the count.
    QApplication::processEvents();
    QApplication::processEvents();
    // The one report is from Apply in the first dialog.
    EXPECT_EQ(host.reports.size(), 1u);
}

TEST_F(ScreenInspectorTest, TheFilterListTicksAndReordersByTheHandleOnly) {
    Json json = design::defaultScreenDesignJson(u"en");
    // "original" is left out of the stored list on purpose; the list must show it first, ticked
    // and locked, all the same.
    json["sharing"]["filter_strip"]["filters"] = Json::array({"vivid"});
    Host host(json);
    host.tab("sharing");
    host.choose("sharing.filter_strip");
    // The whole list in view, as the console's scrolling page gives it.
    host.panel->resize(1600, 1900);
    // Looks the list up at each use, since a change sends new inputs to the panel.
    auto list = [&] {
        return host.field<FilterChoiceList>("filters:sharing.filter_strip.filters");
    };
    ASSERT_TRUE(list());
    const QStringList rows = list()->rowIds();
    ASSERT_EQ(rows.size(), 14);
    EXPECT_EQ(rows.mid(0, 2), (QStringList{"original", "vivid"}));
    EXPECT_FALSE(list()->checkBox("original")->isEnabled());
    EXPECT_TRUE(list()->checkBox("original")->isChecked());
    EXPECT_TRUE(list()->checkBox("vivid")->isChecked());
    for (const QString& id : rows.mid(2)) {
        EXPECT_FALSE(list()->checkBox(id)->isChecked()) << id.toStdString();
    }
    QTest::mouseClick(list()->checkBox("warm"), Qt::LeftButton);
    const JsonPath filters = path({"sharing", "filter_strip", "filters"});
    // The new tick goes after the ones already there, and "original" is now written although the
    // design did not have it.
    EXPECT_EQ(*host.at(filters), Json::array({"original", "vivid", "warm"}));
    QApplication::processEvents();
    // The ticked rows stand at the top in their stored order, so "warm" has moved up to third
    // place.
    EXPECT_EQ(list()->rowIds().mid(0, 3), (QStringList{"original", "vivid", "warm"}));
    EXPECT_TRUE(list()->handle("warm")->isVisible());

    // By its label the row stays where it is.
    QWidget* label = list()->row("warm")->findChild<QLabel*>("filterName");
    QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
    // The release point is the middle of the "vivid" row, turned from the list's coordinates into
    // the label's, as QTest expects positions local to the widget.
    QTest::mouseRelease(label, Qt::LeftButton, {},
                        label->mapFrom(list(), list()->row("vivid")->geometry().center()));
    // The count is still the one report from ticking "warm".
    EXPECT_EQ(host.reports.size(), 1u);
    // By its handle it moves.
    QWidget* handle = list()->handle("warm");
    // The same gesture as on the label, so the result depends on where the press lands. No move
    // event is sent in between; the release position has to be enough.
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    QTest::mouseRelease(handle, Qt::LeftButton, {},
                        handle->mapFrom(list(), list()->row("vivid")->geometry().center()));
    EXPECT_EQ(*host.at(filters), Json::array({"original", "warm", "vivid"}));
    QApplication::processEvents();
    grabScreenshot(*host.panel, QSize(1600, 1900), "editor", "screen-inspector-filter-strip");
}

TEST_F(ScreenInspectorTest, TheEyedropperFollowsItsFieldAndPicksFromTheCanvas) {
    Json json = design::defaultScreenDesignJson(u"en");
    // A known fill at full opacity, so the pixel picked at the end has exactly this colour.
    json["welcome"]["start_button"]["style"]["background_color"] = "#3366CC";
    json["welcome"]["start_button"]["style"]["background_opacity"] = 1;
    Host host(json);
    host.choose("welcome.start");
    ScreenEyedropperLayer& layer = host.panel->eyedropperLayer();
    const QString textColour = "color:welcome.start_button.style.text_color";
    const QString fillColour = "color:welcome.start_button.style.background_color";
    auto button = [&](const QString& key) {
        return host.field<EditorColorField>(key)->eyedropperButton();
    };
    EXPECT_FALSE(layer.isVisible());
    QTest::mouseClick(button(textColour), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(layer.isVisible());
    EXPECT_TRUE(button(textColour)->isChecked());
    // With the same geometry, a point in the canvas's view is the same point on the layer, which
    // the click on the painted button below relies on.
    EXPECT_EQ(layer.geometry(), host.panel->canvas().geometry());
    EXPECT_EQ(layer.hint()->y(), 8);
    EXPECT_TRUE(layer.hasFocus());
    grabScreenshot(*host.panel, QSize(1600, 1000), "editor", "screen-eyedropper");

    // Another element hides it; coming back shows it again.
    host.choose("welcome.gallery");
    // Hidden but not ended: the eyedropper still belongs to the text colour and returns with that
    // element.
    EXPECT_FALSE(layer.isVisible());
    host.choose("welcome.start");
    EXPECT_TRUE(layer.isVisible());
    // Its own field's button again: off. Another field's: it moves there.
    QTest::mouseClick(button(textColour), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(layer.isVisible());
    QTest::mouseClick(button(textColour), Qt::LeftButton);
    // Pressed while the text colour's eyedropper is on, so this moves it without turning it off
    // first.
    QTest::mouseClick(button(fillColour), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(layer.isVisible());
    EXPECT_TRUE(button(fillColour)->isChecked());
    EXPECT_FALSE(button(textColour)->isChecked());
    // Escape: off, nothing written.
    QTest::keyClick(&layer, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(layer.isVisible());
    EXPECT_TRUE(host.reports.empty());

    // Outside the drawn canvas: still on, nothing written.
    QTest::mouseClick(button(textColour), Qt::LeftButton);
    QApplication::processEvents();
    // The layer's corner lies outside the drawn design, so there is no colour to pick and the
    // click must not end the eyedropper.
    QTest::mouseClick(&layer, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(layer.isVisible());
    EXPECT_TRUE(host.reports.empty());
    // On the painted button: its fill becomes the text colour.
    const QPoint inside = host.panel->canvas().viewPoint(QPointF(730, 775));
    QTest::mouseClick(&layer, Qt::LeftButton, {}, inside);
    QApplication::processEvents();
    // A pick makes a single report, with the button's fill written as its text colour, and then
    // the eyedropper turns itself off.
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0]["welcome"]["start_button"]["style"]["text_color"], "#3366CC");
    EXPECT_FALSE(layer.isVisible());
}

// Takes the pictures for a look by eye; the one check is that the second image is not null.
TEST_F(ScreenInspectorTest, ScreenshotsOfTheBackgroundAndAButton) {
    Host host(design::defaultScreenDesignJson(u"en"));
    host.tab("sharing");
    grabScreenshot(*host.panel, QSize(1600, 1250), "editor", "screen-inspector-background");
    host.tab("welcome");
    host.choose("welcome.start");
    const QImage shot =
        grabScreenshot(*host.panel, QSize(1600, 1300), "editor", "screen-inspector-button");
    EXPECT_FALSE(shot.isNull());
}

} // namespace
} // namespace mivo::editor
