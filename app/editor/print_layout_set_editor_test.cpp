// The layout-set editor driven with QTest: taps on its strip, actions, guest chips and switch,
// keys into its price field, its rename prompt through the plain dialog, a recording hook and the
// booth keyboard, with a host that stores every reported set and hands it back.
#include "app/editor/editor_read_only.h"
#include "app/editor/editor_switch_row.h"
#include "app/editor/editor_text_input.h"
#include "app/editor/layout_chip.h"
#include "app/editor/print_layout_editor_panel.h"
#include "app/editor/print_layout_set_editor_panel.h"
#include "app/editor/template_price_field.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/l10n/localizations.h"
#include "app/shell/booth_editor_text_input.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/support/pending_completion.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using design::NamedPrintLayout;
using design::PrintLayout;
using design::PrintLayoutSet;
using mivo::testing::boundingBoxOf;
using mivo::testing::grabScreenshot;

// Only the id and name are given; page, tile, cut and price stay at the defaults of
// NamedPrintLayout. Tests that care about one of those build the layout themselves.
NamedPrintLayout named(const QString& id, const QString& name) {
    return NamedPrintLayout({.id = id, .name = name});
}

// The selected id names the set's default layout, which is also the one edited until a chip is
// tapped. Guest choice is off with nothing chosen unless a test asks for it.
PrintLayoutSet setOf(std::vector<NamedPrintLayout> layouts, const QString& selected,
                     bool guestChoice = false, QStringList guestIds = {}) {
    return PrintLayoutSet(std::move(layouts), selected,
                          {.guestSelectionEnabled = guestChoice, .guestLayoutIds = guestIds});
}

// Keeps the set's order, so comparing the result checks the positions of the layouts as well as
// their names.
std::vector<QString> namesOf(const PrintLayoutSet& set) {
    std::vector<QString> names;
    for (const NamedPrintLayout& layout : set.layouts()) {
        names.push_back(layout.name());
    }
    return names;
}

// Records what the hook was asked to edit and answers when the test says.
class RecordingTextInput : public EditorTextInput {
  public:
    struct Call {
        QString label;
        std::optional<Qt::InputMethodHints> keyboardType;
        QString text;
    };

    // QCoro tasks start running at once, so the call is recorded and its answer stored before the
    // first suspension. A test can therefore read both right after the tap that led here, without
    // turning the event loop.
    QCoro::Task<> editController(QWidget*, QLineEdit* controller, OnChanged onChanged,
                                 QString label,
                                 std::optional<Qt::InputMethodHints> keyboardType) override {
        calls.push_back({label, keyboardType, controller->text()});
        support::PendingCompletion<std::optional<QString>> answer;
        answers.push_back(answer);
        QCoro::Task<std::optional<std::optional<QString>>> waiting =
            answer.wait(std::chrono::milliseconds(-1));
        const std::optional<std::optional<QString>> text = co_await waiting;
        // The value passed to complete() is itself optional, so there are two layers to get
        // through. A completed nullopt means cancel and, like an empty outer result, leaves
        // onChanged uncalled.
        if (text && *text) {
            onChanged(**text);
        }
    }

    std::vector<Call> calls;
    // Runs parallel to calls: answers[n] ends the edit recorded in calls[n]. The copy here shares
    // its state with the one the coroutine waits on, which is why completing it from a test
    // resumes the edit.
    std::vector<support::PendingCompletion<std::optional<QString>>> answers;
};

// Reporting, storing and handing back all happen inside one onChanged call, so a test can check
// set, reports and the panel straight after a tap. The callbacks capture this, so a Host has to
// stay where it was built.
class Host {
  public:
    // By the time the body runs, set, busy and readOnly are initialised, and inputs() reads the
    // member set rather than the moved-from parameter. The panel sits in a navigator because the
    // tests look up the dialogs it opens there.
    explicit Host(PrintLayoutSet set) : set(std::move(set)) {
        panel = new PrintLayoutSetEditorPanel(inputs());
        navigator = std::make_unique<shell::Navigator>(panel);
        navigator->resize(1400, 900);
    }

    // Each call takes a fresh snapshot, so a changed busy or readOnly reaches the panel only with
    // the next rebuild().
    PrintLayoutSetEditorPanel::Inputs inputs() {
        PrintLayoutSetEditorPanel::Inputs in;
        in.layoutSet = set;
        in.busy = busy;
        in.readOnly = readOnly;
        in.onChanged = [this](const PrintLayoutSet& reported) {
            reports.push_back(reported);
            // The set must be stored before rebuild(), because inputs() copies it. The other way
            // round the panel would be handed the set from before its own change.
            set = reported;
            rebuild();
        };
        in.language = QStringLiteral("en");
        in.showPrice = true;
        in.texts = &l10n::lookupEditorLocalizations(u"en");
        in.layoutActionBuilder = [](QWidget*, const NamedPrintLayout& layout) {
            auto* control = new QPushButton(QStringLiteral("AI"));
            control->setObjectName(QStringLiteral("hostControl-") + layout.id());
            return control;
        };
        return in;
    }
    void rebuild() { panel->setInputs(inputs()); }
    // A change from outside, such as a co-editor's or an undo. It goes to the panel without
    // passing onChanged, so reports doesn't grow and still counts only what the panel itself
    // reported.
    void replace(PrintLayoutSet changed) {
        set = std::move(changed);
        rebuild();
    }
    void show() {
        navigator->show();
        // A failed ASSERT leaves only this helper and not the calling test, which goes on after
        // the failure is recorded. The same holds in tap().
        ASSERT_TRUE(QTest::qWaitForWindowExposed(navigator.get()));
    }

    // The type is part of the search: findChild answers null when the name matches but the class
    // doesn't. The default fits push buttons, so labels, chips and fields need their type spelled
    // out.
    template <typename T = QPushButton>
    T* find(const QString& name) const {
        return panel->findChild<T*>(name);
    }
    void tap(const QString& name) const {
        QWidget* widget = find<QWidget>(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        // The click is delivered to the widget itself, whatever lies on top of it. The read-only
        // test can't use this helper for that reason and clicks through the window instead.
        QTest::mouseClick(widget, Qt::LeftButton);
        QApplication::processEvents();
    }
    LayoutChip* chip(const QString& id) const {
        return find<LayoutChip>(QStringLiteral("layoutChip-") + id);
    }
    // The field's object name carries the edited layout's id, so this finds the field of that
    // layout only, and answers null if there is none.
    QLineEdit* priceEdit() const {
        auto* field = find<TemplatePriceField>(QStringLiteral("price-") + panel->editing().id());
        return field ? field->lineEdit() : nullptr;
    }
    // Needs a panel that shows its price, which inputs() asks for; the label is used without a
    // null check.
    QString helperText() const {
        return find<QLabel>(QStringLiteral("templatePriceHelper"))->text();
    }

    PrintLayoutSet set;
    bool busy = false;
    bool readOnly = false;
    PrintLayoutSetEditorPanel* panel;
    std::unique_ptr<shell::Navigator> navigator;
    std::vector<PrintLayoutSet> reports;
};

class PrintLayoutSetEditorTest : public ::testing::Test {
  protected:
    void SetUp() override { shell::applyTheme(*qApp); }
    // The text input hook is installed for the whole process and not per panel, so it is taken out
    // after each test; otherwise the next one would find its prompts going to the old hook.
    void TearDown() override { installEditorTextInput(nullptr); }
};

TEST_F(PrintLayoutSetEditorTest, AddsAndDuplicatesWithTheLanguagesNames) {
    PrintLayout page = PrintLayout::defaultPage().copyWith({.width = 1200, .height = 1800});
    // Every field is given a value of its own, so a duplicate that dropped one would fail the
    // comparisons below. The other layout's name is only blanks, which matters for the last
    // duplicate.
    const NamedPrintLayout summer({.id = "summer",
                                   .name = "Summer",
                                   .layout = page,
                                   .tileImagePath = "/tiles/sun.png",
                                   .cutPaper = true,
                                   .aiPromptIds = QStringList{"style-1"},
                                   .aiPrompt = "beach",
                                   .priceMinor = 4990});
    Host host(setOf({summer, named("blank", "  ")}, "blank"));
    host.show();
    host.tap("layoutAdd");
    ASSERT_EQ(host.set.layouts().size(), 3u);
    // Points into host.set, so it is good only until the next report replaces the set. The chip
    // tap further down reports nothing, and the duplicate comes after the last use.
    const NamedPrintLayout& added = host.set.layouts().back();
    // Two layouts were there before, so the new one is numbered 3.
    EXPECT_EQ(added.name(), "Layout 3");
    EXPECT_EQ(added.layout().toJsonString(), PrintLayout::defaultPage().toJsonString());
    // Adding moves two things at once: the set's default, held in selectedId, and the panel's own
    // choice of what is edited.
    EXPECT_EQ(host.set.selectedId(), added.id());
    EXPECT_EQ(host.panel->editing().id(), added.id());
    ASSERT_NE(host.chip(added.id()), nullptr);
    EXPECT_TRUE(host.chip(added.id())->inputs().isDefault);
    EXPECT_TRUE(host.chip(added.id())->inputs().isEditing);
    EXPECT_FALSE(host.chip("blank")->inputs().isDefault);

    // A tap on a chip chooses what to edit and reports nothing.
    const std::size_t reports = host.reports.size();
    QTest::mouseClick(host.chip("summer"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(host.reports.size(), reports);
    EXPECT_EQ(host.panel->editing().id(), "summer");
    // The chosen layout gets a page editor of its own, which stays once the old one is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(host.panel->layoutEditor(), nullptr);
    EXPECT_TRUE(host.panel->layoutEditor()->isVisible());
    host.tap("duplicateLayout");
    const NamedPrintLayout& copy = host.set.layouts().back();
    EXPECT_EQ(copy.name(), "Summer (copy)");
    EXPECT_NE(copy.id(), "summer");
    EXPECT_EQ(copy.layout().toJsonString(), page.toJsonString());
    EXPECT_EQ(copy.tileImagePath(), "/tiles/sun.png");
    EXPECT_TRUE(copy.cutPaper());
    EXPECT_EQ(copy.aiPromptIds(), QStringList{"style-1"});
    EXPECT_EQ(copy.aiPrompt(), "beach");
    EXPECT_EQ(copy.priceMinor(), 4990);
    // Like an added layout, a copy becomes the default as well as the edited one, although its
    // source, summer, was not the default.
    EXPECT_EQ(host.set.selectedId(), copy.id());
    EXPECT_EQ(host.panel->editing().id(), copy.id());

    QTest::mouseClick(host.chip("blank"), Qt::LeftButton);
    QApplication::processEvents();
    host.tap("duplicateLayout");
    // A name of blanks counts as no name, so the copy is named after the fallback "Layout" and not
    // after two spaces.
    EXPECT_EQ(host.set.layouts().back().name(), "Layout (copy)");
}

TEST_F(PrintLayoutSetEditorTest, DeletingTheDefaultEditsTheFirstRemaining) {
    // Layout a is at once the default, the edited one and a guest choice, so deleting it has to
    // mend all three.
    Host host(setOf({named("a", "A"), named("b", "B"), named("c", "C")}, "a", true, {"a", "c"}));
    host.show();
    ASSERT_EQ(host.panel->editing().id(), "a");
    host.tap("deleteLayout");
    EXPECT_EQ(namesOf(host.set), (std::vector<QString>{"B", "C"}));
    EXPECT_EQ(host.set.selectedId(), "b");
    EXPECT_EQ(host.panel->editing().id(), "b");
    // Of the guest choice a and c only c is left; b becomes the default without being added to it.
    EXPECT_EQ(host.set.guestLayoutIds(), QStringList{"c"});
    EXPECT_EQ(host.find(QStringLiteral("guest-template-a")), nullptr);
    host.tap("deleteLayout");
    EXPECT_EQ(namesOf(host.set), std::vector<QString>{"C"});
    // A set keeps at least one layout, so with C alone the delete button is switched off.
    EXPECT_FALSE(host.find(QStringLiteral("deleteLayout"))->isEnabled());
}

TEST_F(PrintLayoutSetEditorTest, GuestChoiceNeedsAChipAndKeepsTheOrderChosen) {
    Host host(setOf({named("a", "A"), named("b", "")}, "a"));
    host.show();
    // With guest choice off there are no chips at all, rather than disabled ones. The empty name
    // of b shows up later as the chip text "Layout".
    EXPECT_EQ(host.find(QStringLiteral("guest-template-a")), nullptr);
    host.tap("guest-template-selection-switch");
    EXPECT_TRUE(host.set.guestSelectionEnabled());
    // The same label stays in place over rebuilds and is only shown or hidden, so this pointer can
    // be checked again after the next taps.
    auto* required = host.find<QLabel>(QStringLiteral("guestTemplateSelectionRequired"));
    ASSERT_TRUE(required->isVisible());
    EXPECT_EQ(required->text(), "Select at least one guest template.");
    EXPECT_EQ(host.find(QStringLiteral("guest-template-b"))->text(), "Layout");
    host.tap("guest-template-b");
    EXPECT_FALSE(required->isVisible());
    host.tap("guest-template-a");
    // The ids follow the order of the taps, b then a, although the set lists a first.
    EXPECT_EQ(host.set.guestLayoutIds(), (QStringList{"b", "a"}));
    EXPECT_TRUE(host.find(QStringLiteral("guest-template-a"))->isChecked());
    // Unchosen, then chosen again: it goes to the end.
    host.tap("guest-template-b");
    host.tap("guest-template-b");
    EXPECT_EQ(host.set.guestLayoutIds(), (QStringList{"a", "b"}));
    // Off and on again, the choice comes back.
    host.tap("guest-template-selection-switch");
    host.tap("guest-template-selection-switch");
    EXPECT_EQ(host.set.guestLayoutIds(), (QStringList{"a", "b"}));
    host.busy = true;
    host.rebuild();
    EXPECT_FALSE(host.find(QStringLiteral("guest-template-a"))->isEnabled());
    EXPECT_FALSE(host.find(QStringLiteral("layoutAdd"))->isEnabled());
}

TEST_F(PrintLayoutSetEditorTest, ThePriceFieldReportsOnlyValidChangedPrices) {
    // The reported price is in hundredths, so 49,90 is 4990. An empty one means that nothing may
    // be reported while the text is typed.
    struct Case {
        const char* typed;
        std::optional<std::int64_t> reported;
        const char* helper;
    };
    // Comma and point both work as the decimal mark. 1000 is the upper limit and still accepted,
    // while 14,99 lies just under the lower one. The text is judged as it is typed, so the
    // prefixes count too: 1, 14 and 14,9 are all below 15 and report nothing either.
    const Case cases[] = {
        {"49,90", 4990, "Empty = event price"},
        {"49.90", 4990, "Empty = event price"},
        {"1000", 100000, "Empty = event price"},
        {"14,99", std::nullopt, "Price must be 15 to 1,000 CZK"},
        {"abc", std::nullopt, "Enter an amount, e.g. 50 or 49.90"},
    };
    for (const Case& c : cases) {
        // A new host for each case, so that the field and the reports start out empty.
        Host host(setOf({named("a", "A")}, "a"));
        host.show();
        QLineEdit* edit = host.priceEdit();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(host.find<QWidget>("price-a")->width(), 240);
        // The host hands back each reported price while typing goes on. Focus is what keeps that
        // from rewriting the text, for instance after 49 on the way to 49,90.
        edit->setFocus();
        QTest::keyClicks(edit, QLatin1String(c.typed));
        EXPECT_EQ(host.helperText(), QLatin1String(c.helper)) << c.typed;
        if (c.reported) {
            ASSERT_FALSE(host.reports.empty()) << c.typed;
            // Looks at the set as it ends up and not at the number of reports, since a prefix such
            // as 49 is a valid price too.
            EXPECT_EQ(host.set.layouts()[0].priceMinor(), c.reported) << c.typed;
        } else {
            EXPECT_TRUE(host.reports.empty()) << c.typed;
        }
    }

    // Clearing removes the price; an undo while typing keeps the typed text.
    Host host(setOf({NamedPrintLayout({.id = "a", .name = "A", .priceMinor = 4990})}, "a"));
    host.show();
    QLineEdit* edit = host.priceEdit();
    EXPECT_EQ(edit->text(), "49,90");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // An empty field is valid input and means no price of its own, so it is reported, unlike text
    // that can't be read.
    EXPECT_EQ(host.set.layouts()[0].priceMinor(), std::nullopt);
    // The 5 alone is under the minimum; 55 is in range and becomes 5500.
    QTest::keyClicks(edit, "55");
    EXPECT_EQ(host.set.layouts()[0].priceMinor(), 5500);
    host.replace(host.set.replaceNamed(host.set.layouts()[0].copyWith({.priceMinor = 7000})));
    EXPECT_EQ(edit->text(), "55");
    // Without the focus the host's price shows.
    host.find<QWidget>("layoutAdd")->setFocus();
    host.replace(host.set.replaceNamed(host.set.layouts()[0].copyWith({.priceMinor = 8000})));
    // Whole amounts show without decimals, 8000 as 80, whereas 4990 showed as 49,90 above.
    EXPECT_EQ(edit->text(), "80");
}

TEST_F(PrintLayoutSetEditorTest, RenamingThroughThePlainDialog) {
    Host host(setOf({named("a", "Summer"), named("b", "Winter")}, "a"));
    host.show();
    host.tap("renameLayout");
    ASSERT_EQ(host.navigator->dialogs().size(), 1u);
    QDialog* dialog = host.navigator->dialogs().back();
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("editorPromptTextField"));
    ASSERT_NE(field, nullptr);
    // Focus arrives through the event loop after the dialog opens, so it is waited for and not
    // checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->text(), "Summer");
    field->selectAll();
    QTest::keyClicks(field, "  Beach party ");
    QTest::keyClick(field, Qt::Key_Return);
    // The rename is a coroutine that goes on after the dialog has closed, so the report may come
    // later than the key press. The blanks around the typed name are trimmed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.reports.empty(); }));
    EXPECT_EQ(namesOf(host.set), (std::vector<QString>{"Beach party", "Winter"}));

    // Cancel changes nothing.
    host.tap("renameLayout");
    dialog = host.navigator->dialogs().back();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("editorCancel")),
                      Qt::LeftButton);
    // There is no event to wait for when nothing should happen, so the loop runs briefly to let an
    // unwanted report arrive. The one report counted is the first rename's.
    QTest::qWait(20);
    EXPECT_EQ(host.reports.size(), 1u);
}

TEST_F(PrintLayoutSetEditorTest, AnInstalledHookTakesTheRenameAndThePrice) {
    auto recording = std::make_unique<RecordingTextInput>();
    // Ownership goes to the installed hook, so this plain pointer is how the test keeps reaching
    // it; it is valid until TearDown takes the hook out. Installing comes before the Host so that
    // the panel is built with the hook in place.
    RecordingTextInput* hook = recording.get();
    installEditorTextInput(std::move(recording));
    Host host(setOf({named("a", "Summer"), named("b", "Winter")}, "a"));
    host.show();
    host.tap("renameLayout");
    EXPECT_TRUE(host.navigator->dialogs().empty()) << "no dialog beside the hook";
    ASSERT_EQ(hook->calls.size(), 1u);
    EXPECT_EQ(hook->calls[0].label, "Layout name");
    EXPECT_EQ(hook->calls[0].text, "Summer");
    EXPECT_EQ(hook->calls[0].keyboardType, std::nullopt);
    // A co-editor renames the other layout meanwhile; both names survive.
    host.replace(host.set.replaceNamed(named("b", "Co-edited")));
    // The new name is put into the set as it stands now. Applied to the set from the time of the
    // tap, it would bring "Winter" back over the co-editor's change.
    hook->answers[0].complete(QStringLiteral(" Beach "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.reports.size() == 1; }));
    EXPECT_EQ(namesOf(host.set), (std::vector<QString>{"Beach", "Co-edited"}));

    // A cancelled rename changes nothing.
    host.tap("renameLayout");
    hook->answers[1].complete(std::nullopt);
    QTest::qWait(20);
    EXPECT_EQ(host.reports.size(), 1u);

    // A tap on the price field opens the hook with the decimal keyboard.
    QLineEdit* edit = host.priceEdit();
    // With a hook installed the field takes no keys of its own; a tap is the way in, and the text
    // comes back through onChanged.
    EXPECT_TRUE(edit->isReadOnly());
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_EQ(hook->calls.size(), 3u);
    EXPECT_EQ(hook->calls[2].label, "Price (CZK)");
    EXPECT_EQ(hook->calls[2].keyboardType, Qt::InputMethodHints(Qt::ImhFormattedNumbersOnly));
    hook->answers[2].complete(QStringLiteral("120"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.reports.size() == 2; }));
    // An answer from the hook takes the same path as typed text: 120 is in range and is stored as
    // 12000.
    EXPECT_EQ(host.set.layouts()[0].priceMinor(), 12000);
}

TEST_F(PrintLayoutSetEditorTest, TheBoothKeyboardOpensForRenameAndPrice) {
    // The hook is built on the scope, timers and clock, and the scope points at the locale, so
    // they are declared in that order, ahead of all that uses them.
    l10n::BoothLocaleController locale{QStringLiteral("en"), QStringLiteral("en")};
    l10n::BoothLocaleScope scope{&locale};
    support::ManualTimerFactory timers;
    support::ManualClock clock;
    installEditorTextInput(std::make_unique<shell::BoothEditorTextInput>(scope, timers, clock));
    Host host(setOf({named("a", "Summer")}, "a"));
    host.show();
    host.tap("renameLayout");
    ASSERT_EQ(host.navigator->dialogs().size(), 1u);
    // The cast gives null for the plain prompt dialog, so this is what tells that the booth
    // keyboard opened instead.
    auto* keyboard = qobject_cast<shell::BoothKeyboardDialog*>(host.navigator->dialogs().back());
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->state().value(), "Summer");
    QTest::mouseClick(keyboard->findChild<QPushButton*>(QStringLiteral("boothKeyboardCancel")),
                      Qt::LeftButton);
    // The first keyboard has to be gone before the price is tapped, or the count of one below
    // might be counting the old dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.navigator->dialogs().empty(); }));
    EXPECT_TRUE(host.reports.empty());

    QTest::mouseClick(host.priceEdit(), Qt::LeftButton);
    ASSERT_EQ(host.navigator->dialogs().size(), 1u);
    keyboard = qobject_cast<shell::BoothKeyboardDialog*>(host.navigator->dialogs().back());
    ASSERT_NE(keyboard, nullptr);
    // The decimal hint that the price field passes to the hook ends up as the keyboard's numeric
    // layout.
    EXPECT_TRUE(keyboard->state().config().numeric);
    QTest::mouseClick(keyboard->findChild<QPushButton*>(QStringLiteral("boothKeyboardCancel")),
                      Qt::LeftButton);
}

TEST_F(PrintLayoutSetEditorTest, ReadOnlyBlocksEveryControlAndShowsTheNotice) {
    Host host(setOf({named("a", "A"), named("b", "B")}, "a"));
    host.readOnly = true;
    host.rebuild();
    host.show();
    EditorReadOnly& cover = host.panel->readOnlyCover();
    ASSERT_TRUE(cover.readOnly());
    ASSERT_TRUE(cover.notice()->isVisible());
    EXPECT_EQ(cover.notice()->y(), 12);
    for (const char* name : {"layoutAdd", "deleteLayout", "duplicateLayout", "layoutCutToggle",
                             "elementPhoto", "guest-template-selection-switch", "layoutChip-b"}) {
        QWidget* widget = host.find<QWidget>(QLatin1String(name));
        ASSERT_NE(widget, nullptr) << name;
        // The click goes to the window at the widget's position, so Qt looks up what is on top
        // there and meets the cover. Sent to the widget directly it would bypass the cover and
        // prove nothing.
        const QPoint at = widget->mapTo(host.navigator.get(), widget->rect().center());
        QTest::mouseClick(host.navigator->windowHandle(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    EXPECT_TRUE(host.reports.empty());
    // The tap on layoutChip-b would only change what is edited, which is never reported, so the
    // empty reports alone wouldn't show that it was blocked.
    EXPECT_EQ(host.panel->editing().id(), "a");
}

TEST_F(PrintLayoutSetEditorTest, Screenshot) {
    // The first photo ends at 40 + 840 = 880 and the second starts at 920, which leaves a gap of
    // 40 between them.
    PrintLayout twoPhotos = PrintLayout::defaultPage().copyWith(
        {.elements = std::vector{
             design::PrintLayoutElement(
                 {.id = "p1", .x = 40, .y = 40, .width = 840, .height = 1120, .photoNumber = 1}),
             design::PrintLayoutElement({.id = "p2",
                                         .x = 920,
                                         .y = 40,
                                         .width = 840,
                                         .height = 1120,
                                         .photoNumber = 2})}});
    Host host(setOf({NamedPrintLayout({.id = "a",
                                       .name = "Wedding strips",
                                       .layout = twoPhotos,
                                       .cutPaper = true,
                                       .priceMinor = 4990}),
                     named("b", "Classic"), named("c", "A very long layout name indeed")},
                    "a", true, {"a", "b"}));
    host.show();
    const QImage shot =
        grabScreenshot(*host.navigator, QSize(1400, 900), "editor", "layout-set-editor");
    // The edited chip is framed in the brand colour.
    const QRect chip(host.chip("a")->mapTo(host.navigator.get(), QPoint(0, 0)), QSize(108, 84));
    EXPECT_TRUE(boundingBoxOf(shot.copy(chip), shell::themeColors().primary).has_value());
    // Guest choice is on here with a and b chosen, so the reminder has no reason to show.
    EXPECT_FALSE(host.find<QLabel>(QStringLiteral("guestTemplateSelectionRequired"))->isVisible());
}

} // namespace
} // namespace mivo::editor
