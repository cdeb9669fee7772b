// The editor's fields as the booth edits them: with the booth's text input installed, a booth
// field (read-only, asking for no system keyboard) is edited through the editor's hook and the
// one confirmed text reaches its callback once.
#include "app/editor/editor_text_input.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/shell/booth_editor_text_input.h"
#include "app/shell/booth_keyboard.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "testing/run_task.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

using mivo::testing::startTask;

// Shows a real navigator window and installs the booth's input as the editor's hook, so that the
// tests drive the dialog by clicking its keys.
class BoothEditorTextInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        applyTheme(*qApp);
        home_ = new QWidget;
        navigator_ = std::make_unique<Navigator>(home_);
        ASSERT_TRUE(mivo::testing::showExposed(*navigator_, QSize(1280, 800)));
        editor::installEditorTextInput(
            std::make_unique<BoothEditorTextInput>(scope_, timers_, clock_));
    }
    // The installed input refers to scope_, timers_ and clock_. The hook is reached through a free
    // function and would outlast this fixture, so it is cleared before those members are
    // destroyed.
    void TearDown() override { editor::installEditorTextInput(nullptr); }

    // The last dialog in the navigator's list, or null when none is open or when that one is not a
    // booth keyboard.
    BoothKeyboardDialog* dialog() const {
        const std::vector<QDialog*> open = navigator_->dialogs();
        return open.empty() ? nullptr : qobject_cast<BoothKeyboardDialog*>(open.back());
    }
    // Needs an open keyboard, as dialog() is used unchecked; the tests assert it first. A failed
    // ASSERT here leaves only this helper, not the calling test.
    void tap(const QString& name) {
        auto* button = dialog()->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // True only when the field's answer to the query and its widget attribute are both on; either
    // one being off is enough for false.
    static bool asksForAKeyboard(QWidget* field) {
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QApplication::sendEvent(field, &query);
        return query.value(Qt::ImEnabled).toBool() &&
               field->testAttribute(Qt::WA_InputMethodEnabled);
    }

    l10n::BoothLocaleController locale_{QStringLiteral("cs"), QStringLiteral("en")};
    // Points at locale_, which must therefore be declared first.
    l10n::BoothLocaleScope scope_{&locale_};
    support::ManualTimerFactory timers_;
    support::ManualClock clock_;
    QWidget* home_ = nullptr;
    std::unique_ptr<Navigator> navigator_;
};

// The ordinary field is the control: it shows that the helper can return true, so the false for
// the booth field comes from boothTextInputType().
TEST_F(BoothEditorTextInputTest, BoothFieldsAskForNoSystemKeyboard) {
    QLineEdit ordinary(home_);
    QLineEdit booth(home_);
    boothTextInputType(&booth);
    EXPECT_TRUE(asksForAKeyboard(&ordinary));
    EXPECT_FALSE(asksForAKeyboard(&booth));
    EXPECT_TRUE(booth.isReadOnly());
}

TEST_F(BoothEditorTextInputTest, AReadOnlyFieldEditedThroughTheHookCommitsOnce) {
    // Makes sure that SetUp's input is the one in use, before the test relies on it.
    ASSERT_FALSE(editor::editorTextInputIsPlain());
    QLineEdit field(QStringLiteral("Svatba"), home_);
    boothTextInputType(&field);
    // Collects from two sources, the field's textEdited signal and the change callback, so a
    // commit by either route shows up in the final comparison.
    QStringList commits;
    // The editor's field commits on every change of its text, as typing would.
    QObject::connect(&field, &QLineEdit::textEdited,
                     [&](const QString& text) { commits.append(QStringLiteral("typed ") + text); });
    // The task is left waiting on the dialog, which has to be open as soon as startTask returns;
    // finish() further down sees it through to its end.
    auto editing = startTask(editor::editorTextInput().editController(
        home_, &field, [&](const QString& text) { commits.append(text); }, QStringLiteral("Název"),
        std::nullopt));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Název"));
    EXPECT_EQ(dialog()->state().value(), QStringLiteral("Svatba"));
    // The operator's language at the time it opens: Czech, with its accent row.
    EXPECT_NE(dialog()->findChild<QWidget*>(QStringLiteral("boothKeyRowAccents")), nullptr);
    tap(QStringLiteral("boothKeySpace"));
    // With the space before them, these taps turn "Svatba" into "Svatba 2026".
    for (const char* key : {"boothKey:2", "boothKey:0", "boothKey:2", "boothKey:6"}) {
        tap(QString::fromUtf8(key));
    }
    tap(QStringLiteral("boothKeyboardDone"));
    editing.finish();
    EXPECT_EQ(field.text(), QStringLiteral("Svatba 2026"));
    // Exactly one entry, after five key taps. A commit for each key would give more entries, and a
    // textEdited signal would add one starting with "typed ".
    EXPECT_EQ(commits, QStringList{QStringLiteral("Svatba 2026")});
}

// Covers the other layout and the other way out: a number hint must select the pad, and Cancel
// must drop what was typed.
TEST_F(BoothEditorTextInputTest, NumberFieldsOpenTheNumericPadAndCancelChangesNothing) {
    QLineEdit field(QStringLiteral("40"), home_);
    boothTextInputType(&field);
    int commits = 0;
    auto editing = startTask(editor::editorTextInput().editController(
        home_, &field, [&](const QString&) { ++commits; }, QStringLiteral("Šířka"),
        Qt::InputMethodHints(Qt::ImhFormattedNumbersOnly)));
    ASSERT_NE(dialog(), nullptr);
    // Follows from the ImhFormattedNumbersOnly hint passed above. The next two are fixed by the
    // route taken: the booth input never obscures, and a QLineEdit is edited on one line.
    EXPECT_TRUE(dialog()->state().config().numeric);
    EXPECT_FALSE(dialog()->state().config().obscure);
    EXPECT_FALSE(dialog()->state().config().multiline);
    // Two keys go in before the cancel, so that there is an edit to throw away.
    tap(QStringLiteral("boothKey:,"));
    tap(QStringLiteral("boothKey:5"));
    tap(QStringLiteral("boothKeyboardCancel"));
    editing.finish();
    // A cancel yields no text, so the edit returns before it touches the field or the callback.
    EXPECT_EQ(field.text(), QStringLiteral("40"));
    EXPECT_EQ(commits, 0);
}

} // namespace
} // namespace mivo::shell
