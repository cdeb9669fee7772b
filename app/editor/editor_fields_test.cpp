// The inspector's fields typed into with QTest keys, through the plain hook, a recording hook
// and the booth keyboard; the section, the element list, the read-only cover and the colour
// routines.
#include "app/editor/editor_colors.h"
#include "app/editor/editor_element_list.h"
#include "app/editor/editor_icons.h"
#include "app/editor/editor_number_field.h"
#include "app/editor/editor_read_only.h"
#include "app/editor/editor_section.h"
#include "app/editor/editor_text_field.h"
#include "app/editor/editor_text_input.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/l10n/localizations.h"
#include "app/shell/booth_editor_text_input.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

using mivo::testing::colourAt;
using mivo::testing::grabScreenshot;
using mivo::testing::sameColour;

const l10n::EditorLocalizations& english() {
    return l10n::lookupEditorLocalizations(u"en");
}

// Sends the widget the query that an input method would send and also checks its input-method
// attribute; both must say yes. sendEvent() delivers at once, so the answer can be read from the
// event right afterwards.
bool asksForAKeyboard(QWidget* field) {
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QApplication::sendEvent(field, &query);
    return query.value(Qt::ImEnabled).toBool() && field->testAttribute(Qt::WA_InputMethodEnabled);
}

// A host of one number field: it stores what the field commits and gives it back, as the
// editors rebuild their inspectors after every change.
struct NumberHost {
    // inputs() runs while the field is being initialised and reads the value and the bounds. That
    // works because members are initialised in the order of their declaration, so field has to
    // stay the last one.
    explicit NumberHost(double value, std::optional<double> lower = {},
                        std::optional<double> upper = {})
        : value(value), lower(lower), upper(upper), field(inputs(), nullptr) {}

    EditorNumberField::Inputs inputs() {
        return {QStringLiteral("Width"), value,
                [this](double v) {
                    commits.push_back(v);
                    value = v;
                    // This runs inside the field's own commit, before the keystroke has been fully
                    // handled. The tests thereby also check that a value coming back in the middle
                    // of typing does not replace the typed text.
                    field.setInputs(inputs());
                },
                lower, upper};
    }

    double value;
    std::optional<double> lower;
    std::optional<double> upper;
    std::vector<double> commits;
    // The field's callback holds this host's address, so a host must not be copied or moved once
    // it is made.
    EditorNumberField field;
};

class EditorFieldsTest : public ::testing::Test {
  protected:
    // A null hook puts the plain one in place. It has to happen before a test makes its fields,
    // because a field settles its way of input in its constructor.
    void SetUp() override {
        shell::applyTheme(*qApp);
        installEditorTextInput(nullptr);
    }
    // Tests that install a hook of their own must not leave it behind for the next one.
    void TearDown() override { installEditorTextInput(nullptr); }

    // Shows the field in a window with a second field to move the focus to.
    void show(QWidget& field) {
        // Replacing window_ destroys the previous window together with the children it still has.
        // A field from an earlier call that is still alive must be released first.
        window_ = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window_.get());
        field.setParent(window_.get());
        column->addWidget(&field);
        other_ = new QLineEdit(window_.get());
        other_->setObjectName(QStringLiteral("other"));
        column->addWidget(other_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Takes the field out of the window. The fields are locals or members of a host, not heap
    // objects, so a window that deleted them as its children would free memory it does not own.
    void release(QWidget& field) { field.setParent(nullptr); }

    // Focus comes first, because a field treats itself as being edited while its line edit has
    // focus. The Backspace is an edit too: the field sees an empty text before the first key of
    // the new one.
    static void typeInto(EditorField& field, const QString& text) {
        QLineEdit* edit = field.lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // Moving the focus sends FocusOut to the field's line edit, and that makes the field show the
    // host's value again.
    void leave() {
        other_->setFocus();
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window_;
    QLineEdit* other_ = nullptr;
};

TEST_F(EditorFieldsTest, NumbersShowWholeOrWithTwoDecimals) {
    // The rows show that a fraction gets both decimals, as in 12.50, that 1/3 is rounded to 0.33,
    // and that a whole number has no decimal point.
    const std::pair<double, const char*> rows[] = {
        {40, "40"}, {40.25, "40.25"}, {1.0 / 3, "0.33"}, {12.5, "12.50"}, {-7, "-7"}};
    for (const auto& [value, text] : rows) {
        EXPECT_EQ(editorNumberText(value), QString::fromLatin1(text)) << value;
    }
}

struct TypingRow {
    const char* name;
    const char* typed;
    // Typed afterwards at the start of the text (so that no prefix of the whole text is typed).
    const char* atStart;
    std::optional<double> lower;
    std::optional<double> upper;
    std::optional<double> lastCommit; // none: nothing committed
    const char* shownWhileTyping;
    const char* shownAfterwards;
};

// Each row starts from 12, so text that commits nothing falls back to "12" when focus leaves. Only
// the last commit is compared, since a beginning such as the 2 of 25 can be a number of its own.
// With bounds 1 and 20 the typed 25 stays visible while 20 is committed, and "20" appears after
// leaving.
TEST_F(EditorFieldsTest, TypingCommitsEveryNumberAndFocusLeavingShowsTheValueInEffect) {
    const TypingRow rows[] = {
        {"comma", "7,25", "", {}, {}, 7.25, "7,25", "7.25"},
        {"letters", "abc", "", {}, {}, {}, "abc", "12"},
        {"exponent", "1e3", "", {}, {}, 1000, "1e3", "1000"},
        {"infinity", "inf", "", {}, {}, {}, "inf", "12"},
        {"not a number", "nan", "", {}, {}, {}, "nan", "12"},
        {"hexadecimal", "x10", "0", {}, {}, {}, "0x10", "12"},
        {"too big", "e999", "1", {}, {}, {}, "1e999", "12"},
        {"white space", " 8 ", "", {}, {}, 8, " 8 ", "8"},
        {"below the bounds", "0", "", 1, 20, 1, "0", "1"},
        {"above the bounds", "25", "", 1, 20, 20, "25", "20"},
    };
    for (const TypingRow& row : rows) {
        NumberHost host(12, row.lower, row.upper);
        show(host.field);
        typeInto(host.field, QString::fromLatin1(row.typed));
        // Typed straight through, 0x10 would begin with a plain 0, which is a number and would be
        // committed. Typing x10 first and the 0 in front of it afterwards avoids that; 1e999 is
        // built the same way from e999 and 1.
        if (*row.atStart) {
            QTest::keyClick(host.field.lineEdit(), Qt::Key_Home);
            QTest::keyClicks(host.field.lineEdit(), QString::fromLatin1(row.atStart));
        }
        if (row.lastCommit) {
            ASSERT_FALSE(host.commits.empty()) << row.name;
            EXPECT_EQ(host.commits.back(), *row.lastCommit) << row.name;
        } else {
            // An empty list also shows that the text emptied by typeInto() was not committed as a
            // number.
            EXPECT_TRUE(host.commits.empty()) << row.name;
        }
        EXPECT_EQ(host.field.lineEdit()->text(), QString::fromLatin1(row.shownWhileTyping))
            << row.name;
        leave();
        EXPECT_EQ(host.field.lineEdit()->text(), QString::fromLatin1(row.shownAfterwards))
            << row.name;
        release(host.field);
    }
}

TEST_F(EditorFieldsTest, TheHostsNewValueWaitsWhileTheOperatorTypes) {
    NumberHost host(12);
    show(host.field);
    typeInto(host.field, QStringLiteral("3"));
    // Another change arrives from elsewhere under the same label.
    host.value = 99;
    // The line edit has focus and the label is unchanged, so the field takes in 99 but goes on
    // showing the typed 3 until focus leaves.
    host.field.setInputs(host.inputs());
    EXPECT_EQ(host.field.lineEdit()->text(), QStringLiteral("3"));
    leave();
    EXPECT_EQ(host.field.lineEdit()->text(), QStringLiteral("99"));
    // Without focus, or under another label, the new value shows at once.
    host.value = 5;
    // The focus is still on the other field here, so there is no typing to protect and 5 appears
    // without a further step.
    host.field.setInputs(host.inputs());
    EXPECT_EQ(host.field.lineEdit()->text(), QStringLiteral("5"));
    typeInto(host.field, QStringLiteral("7"));
    // Another label means that the field now stands for another value. The 7 typed for the old one
    // must give way to 30 even though the line edit still has focus.
    EditorNumberField::Inputs relabelled = host.inputs();
    relabelled.label = QStringLiteral("Height");
    relabelled.value = 30;
    host.field.setInputs(relabelled);
    EXPECT_EQ(host.field.lineEdit()->text(), QStringLiteral("30"));
    release(host.field);
}

TEST_F(EditorFieldsTest, ATextFieldHandsOnTheWholeTextAndKeepsTheCursor) {
    std::vector<QString> changes;
    EditorTextField field({QStringLiteral("Title"), QStringLiteral("Hello"),
                           [&](const QString& text) { changes.push_back(text); }});
    show(field);
    QLineEdit* edit = field.lineEdit();
    edit->setFocus();
    edit->setCursorPosition(5);
    QTest::keyClicks(edit, QStringLiteral("  "));
    // The spaces reach the host untrimmed. This host records the text but does not give a new
    // value back, so leaving the field restores "Hello".
    EXPECT_EQ(changes.back(), QStringLiteral("Hello  "));
    leave();
    EXPECT_EQ(edit->text(), QStringLiteral("Hello"));
    edit->setCursorPosition(2);
    // QLineEdit::setText() moves the cursor to the end. A cursor still at 2 therefore shows that
    // an unchanged text is not set again.
    field.setInputs({QStringLiteral("Title"), QStringLiteral("Hello"), {}});
    EXPECT_EQ(edit->cursorPosition(), 2);
    field.setInputs({QStringLiteral("Title"), QStringLiteral("Hi"), {}});
    EXPECT_EQ(edit->text(), QStringLiteral("Hi"));
    release(field);
}

TEST_F(EditorFieldsTest, WithThePlainHookTheFieldsAreOrdinaryEditableFields) {
    NumberHost number(12);
    EditorTextField text({QStringLiteral("Title"), QString(), {}});
    // Both kinds of field share the base class, so one loop checks that neither is read-only and
    // both ask for a keyboard. The number hints are checked for the number field alone.
    for (EditorField* field : std::initializer_list<EditorField*>{&number.field, &text}) {
        EXPECT_FALSE(field->lineEdit()->isReadOnly());
        EXPECT_TRUE(asksForAKeyboard(field->lineEdit()));
    }
    EXPECT_TRUE(number.field.lineEdit()->inputMethodHints() & Qt::ImhFormattedNumbersOnly);
}

// A hook that records each edit and then confirms its text, or cancels without one.
class RecordingHook : public EditorTextInput {
  public:
    struct Call {
        QString label;
        std::optional<Qt::InputMethodHints> keyboardType;
    };
    // The calls are held by reference, so the vector must outlive the installed hook. An empty
    // confirm plays the operator who cancels.
    RecordingHook(std::vector<Call>& calls, std::optional<QString> confirm)
        : calls_(calls), confirm_(std::move(confirm)) {}

    // Nothing is awaited in this coroutine, so it finishes within the call, and a test can check
    // the results directly after the click.
    QCoro::Task<> editController(QWidget*, QLineEdit* controller, OnChanged onChanged,
                                 QString label,
                                 std::optional<Qt::InputMethodHints> keyboardType) override {
        calls_.push_back({label, keyboardType});
        if (confirm_) {
            // setText() does not fire textEdited, so the field learns of the new text through
            // onChanged() alone, and exactly once.
            controller->setText(*confirm_);
            onChanged(*confirm_);
        }
        co_return;
    }

  private:
    std::vector<Call>& calls_;
    std::optional<QString> confirm_;
};

TEST_F(EditorFieldsTest, AnotherHookMakesTheFieldsReadOnlyAndEditsThemOnATap) {
    // The first pass confirms "3,5" and the second cancels. Both must open the hook; they differ
    // in what reaches the host.
    for (const std::optional<QString>& confirm :
         {std::optional<QString>(QStringLiteral("3,5")), std::optional<QString>()}) {
        std::vector<RecordingHook::Call> calls;
        // Installed before the fields are made, as each field asks for the hook's kind in its
        // constructor.
        installEditorTextInput(std::make_unique<RecordingHook>(calls, confirm));
        NumberHost number(12);
        std::vector<QString> texts;
        EditorTextField text({QStringLiteral("Title"), QStringLiteral("Old"),
                              [&](const QString& t) { texts.push_back(t); }});
        for (EditorField* field : std::initializer_list<EditorField*>{&number.field, &text}) {
            EXPECT_TRUE(field->lineEdit()->isReadOnly());
            EXPECT_FALSE(asksForAKeyboard(field->lineEdit()));
        }
        show(number.field);
        QTest::mouseClick(number.field.lineEdit(), Qt::LeftButton);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].label, QStringLiteral("Width"));
        EXPECT_EQ(calls[0].keyboardType, Qt::InputMethodHints(Qt::ImhFormattedNumbersOnly));
        if (confirm) {
            EXPECT_EQ(number.commits, std::vector<double>{3.5});
            // As typed until focus leaves, as typing would.
            EXPECT_EQ(number.field.lineEdit()->text(), QStringLiteral("3,5"));
            // The host has stored 3.5 by now, so the text changes from the typed "3,5" to the
            // field's own form "3.50".
            leave();
            EXPECT_EQ(number.field.lineEdit()->text(), QStringLiteral("3.50"));
        } else {
            EXPECT_TRUE(number.commits.empty());
            EXPECT_EQ(number.field.lineEdit()->text(), QStringLiteral("12"));
        }
        // show() below replaces the window while number still exists, so its field has to leave
        // the old window first.
        release(number.field);
        show(text);
        QTest::mouseClick(text.lineEdit(), Qt::LeftButton);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].label, QStringLiteral("Title"));
        // The text field names no keyboard type, and the hook must see just that and not some
        // default hints.
        EXPECT_EQ(calls[1].keyboardType, std::nullopt);
        EXPECT_EQ(texts.size(), confirm ? 1u : 0u);
        release(text);
        // The hook refers to this pass's calls, so it is removed before that vector goes out of
        // scope.
        installEditorTextInput(nullptr);
    }
}

// The booth's own hook with its real keyboard dialog, in a navigator as on the booth.
class BoothKeyboardFieldsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::applyTheme(*qApp);
        home_ = new QWidget;
        column_ = new QVBoxLayout(home_);
        navigator_ = std::make_unique<shell::Navigator>(home_);
        navigator_->resize(1280, 800);
        installEditorTextInput(
            std::make_unique<shell::BoothEditorTextInput>(scope_, timers_, clock_));
    }
    // The reverse of SetUp(): the navigator goes while the hook is still installed, and the hook
    // goes while the scope, timers and clock handed to it still exist as members of the fixture.
    void TearDown() override {
        navigator_.reset();
        installEditorTextInput(nullptr);
    }

    // Shows the field in the column and taps it, as an operator does: the booth keyboard opens.
    void tapShown(EditorField* field) {
        column_->addWidget(field);
        navigator_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(navigator_.get()));
        EXPECT_TRUE(field->lineEdit()->isReadOnly());
        QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
        // The dialog may open after the click has returned, so the test waits for it and does not
        // look just once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }));
    }
    // The dialog opened last, or null when none is open or when that one is not the booth
    // keyboard. The tests use null as the sign that the keyboard has closed.
    shell::BoothKeyboardDialog* dialog() const {
        const std::vector<QDialog*> open = navigator_->dialogs();
        return open.empty() ? nullptr : qobject_cast<shell::BoothKeyboardDialog*>(open.back());
    }
    // Hardware keys as the platform delivers them, to the window.
    void keys(const QString& text) {
        // Sent to the window and not to a widget, so the focus decides who receives them, as with
        // a real keyboard. The text must be Latin-1, since toLatin1() gives 0 for other
        // characters.
        for (const QChar c : text) {
            QTest::keyClick(navigator_->windowHandle(), c.toLatin1());
        }
    }
    void key(Qt::Key key) { QTest::keyClick(navigator_->windowHandle(), key); }

    // The scope takes the controller's address, so the controller is declared first and destroyed
    // last.
    l10n::BoothLocaleController locale_{QStringLiteral("en"), QStringLiteral("en")};
    l10n::BoothLocaleScope scope_{&locale_};
    support::ManualTimerFactory timers_;
    support::ManualClock clock_;
    QWidget* home_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::unique_ptr<shell::Navigator> navigator_;
};

TEST_F(BoothKeyboardFieldsTest, TheBoothKeyboardEditsANumberFieldOnceOrNotAtAll) {
    std::vector<double> commits;
    double value = 40;
    // Made on the heap with home_ as its parent, so unlike the fields of the other fixture it
    // needs no release.
    auto* field = new EditorNumberField(
        {QStringLiteral("Width"), value, [&](double v) { commits.push_back(v); }}, home_);
    // An ASSERT inside a helper ends just the helper. This wrapper ends the test as well;
    // otherwise the next line would use a null dialog.
    ASSERT_NO_FATAL_FAILURE(tapShown(field));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Width"));
    EXPECT_TRUE(dialog()->state().config().numeric);
    // The keyboard opens with the field's "40", and two Backspaces empty it before the new number
    // is typed.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    keys(QStringLiteral("3,5"));
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }));
    // One commit in total: the lone 3 on the way to "3,5" did not reach the host, in contrast to
    // typing straight into a plain field, which commits as it goes.
    EXPECT_EQ(commits, std::vector<double>{3.5});

    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }));
    keys(QStringLiteral("9"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }));
    // Escape drops the typed 9, so the list still holds the single commit from the first round.
    EXPECT_EQ(commits, std::vector<double>{3.5});
}

TEST_F(BoothKeyboardFieldsTest, TheBoothKeyboardEditsATextFieldOnTheTextLayout) {
    std::vector<QString> texts;
    auto* field = new EditorTextField({QStringLiteral("Title"), QStringLiteral("Party"),
                                       [&](const QString& text) { texts.push_back(text); }},
                                      home_);
    ASSERT_NO_FATAL_FAILURE(tapShown(field));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Title"));
    EXPECT_FALSE(dialog()->state().config().numeric);
    // The keys are added to the "Party" that the keyboard opens with, and the host gets the whole
    // text "Party 26" in one call.
    keys(QStringLiteral(" 26"));
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }));
    EXPECT_EQ(texts, std::vector<QString>{QStringLiteral("Party 26")});
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("Party 26"));
}

TEST_F(EditorFieldsTest, AnElementListShowsItsRowsOrOnlyItsEmptyText) {
    std::vector<std::pair<QString, bool>> selects;
    EditorElementList list(
        {QStringLiteral("Elements"),
         {},
         {},
         [&](const QString& id, bool extend) { selects.emplace_back(id, extend); },
         QStringLiteral("Nothing yet.")});
    show(list);
    // The title and the empty text make two labels; a third would mean that something else was
    // built for a list without entries.
    const QList<QLabel*> labels = list.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(list.titleLabel()->text(), QStringLiteral("Elements"));
    auto* empty = list.findChild<QLabel*>(QStringLiteral("editorElementListEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("Nothing yet."));
    EXPECT_GT(empty->y(), list.titleLabel()->geometry().bottom());

    const QIcon icon = editorIcon(EditorIcon::image, Qt::black, 24);
    list.setInputs({QStringLiteral("Elements"),
                    {{"a", icon, "Image", "Order 2"}, {"b", icon, "Photo 1", std::nullopt}},
                    {"a"},
                    [&](const QString& id, bool extend) { selects.emplace_back(id, extend); },
                    QStringLiteral("Nothing yet.")});
    // Lets the posted layout events run, so that the new rows have their places before one of them
    // is clicked.
    QApplication::processEvents();
    EXPECT_EQ(list.findChild<QLabel*>(QStringLiteral("editorElementListEmpty")), nullptr);
    // Two rows have one line between them and none before the first or after the last.
    EXPECT_EQ(list.findChildren<QWidget*>(QStringLiteral("editorElementDivider")).size(), 1);
    auto* row = list.findChild<QWidget*>(QStringLiteral("editorElement:b"));
    ASSERT_NE(row, nullptr);
    const std::pair<Qt::KeyboardModifiers, bool> taps[] = {{Qt::NoModifier, false},
                                                           {Qt::ShiftModifier, true},
                                                           {Qt::ControlModifier, true},
                                                           {Qt::MetaModifier, true}};
    // This host just records the taps and does not rebuild the list, so the same row pointer stays
    // valid for the four clicks.
    for (const auto& [keys, extend] : taps) {
        selects.clear();
        QTest::mouseClick(row, Qt::LeftButton, keys);
        ASSERT_EQ(selects.size(), 1u);
        EXPECT_EQ(selects[0], std::make_pair(QString("b"), extend)) << int(keys);
    }
    release(list);
}

TEST_F(EditorFieldsTest, TheReadOnlyCoverSwallowsClicksAndShowsItsNotice) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* button = new QPushButton(QStringLiteral("Beneath"), content);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    column->addWidget(button);
    column->addStretch();
    EditorReadOnly cover(content, 12, english());
    ASSERT_TRUE(mivo::testing::showExposed(cover, QSize(600, 400)));
    // Taken after the cover is shown, because the button has no final position until the layout
    // has run.
    const QPoint onButton = button->mapTo(&cover, button->rect().center());
    auto clickThroughWindow = [&] {
        // The click goes to the window, which looks up the widget at that point. Sent directly to
        // the button, it would pass the cover by and prove nothing.
        QTest::mouseClick(cover.windowHandle(), Qt::LeftButton, {}, onButton);
    };
    clickThroughWindow();
    EXPECT_EQ(clicks, 1);

    cover.setReadOnly(true);
    // The opacity gets to 0.55 over time, so the test waits, and it compares with a tolerance
    // because 0.55 has no exact binary form.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(cover.childOpacity() - 0.55) < 1e-6; }));
    clickThroughWindow();
    EXPECT_EQ(clicks, 1);
    ASSERT_TRUE(cover.notice()->isVisible());
    EXPECT_EQ(cover.notice()->y(), 12);
    // QRect::center() rounds down: a cover 600 wide covers pixels 0 to 599 with centre 299, which
    // is 600 / 2 - 1 + 0, and one 601 wide gives 300 - 1 + 1 = 300.
    EXPECT_EQ(cover.notice()->geometry().center().x(), cover.width() / 2 - 1 + cover.width() % 2);
    EXPECT_EQ(static_cast<QLabel*>(cover.notice())->text(),
              QStringLiteral("Another device is editing this section right now."));
    EXPECT_TRUE(cover.notice()->testAttribute(Qt::WA_TransparentForMouseEvents));

    cover.setReadOnly(false);
    // The end value must be exactly 1 here, with no remainder of the fade left over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cover.childOpacity() == 1; }));
    EXPECT_FALSE(cover.notice()->isVisible());
    clickThroughWindow();
    EXPECT_EQ(clicks, 2);
}

TEST(EditorColors, HexDropsAlphaAndPixelsNeedSomeCover) {
    EXPECT_EQ(colorToHex(QColor(0x1A, 0x2B, 0x3C)), QStringLiteral("#1A2B3C"));
    EXPECT_EQ(colorToHex(QColor(0x1A, 0x2B, 0x3C, 0x80)), QStringLiteral("#1A2B3C"));
    // The 0 and the 5 must be padded to two digits each; without padding the text would be
    // "#05FF".
    EXPECT_EQ(colorToHex(QColor(0, 5, 255)), QStringLiteral("#0005FF"));
    // Two pixels: an opaque one and a fully transparent one.
    const unsigned char rgba[] = {10, 20, 30, 255, 40, 50, 60, 0};
    EXPECT_EQ(colorAtRgba(rgba, 2, 1, 0, 0), QColor(10, 20, 30));
    EXPECT_EQ(colorAtRgba(rgba, 2, 1, 1, 0), std::nullopt);
    // One position beyond each of the four edges. Without the check, (2, 0) and (0, 1) would read
    // behind the eight bytes.
    for (const QPoint outside : {QPoint(2, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
        EXPECT_EQ(colorAtRgba(rgba, 2, 1, outside.x(), outside.y()), std::nullopt);
    }
}

// Red on its left half, a blue square in the right half's top, transparent elsewhere.
class PaintedWidget : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, 50, 40), QColor(200, 0, 0));
        painter.fillRect(QRect(60, 0, 20, 20), QColor(0, 0, 200));
    }
};

TEST(EditorColors, SamplingRendersTheWidgetAtTheRatio) {
    PaintedWidget widget;
    widget.resize(100, 40);
    for (const double ratio : {1.0, 2.0}) {
        EXPECT_EQ(sampleBoundaryColor(&widget, QPointF(10.5, 10.5), ratio), QColor(200, 0, 0))
            << ratio;
        // Hits the last blue pixel at both ratios: 79.6 and 19.6 give pixel (79, 19) at ratio 1
        // and (159, 39) at ratio 2. Rounding to nearest would give (80, 20) at ratio 1, which is
        // transparent.
        EXPECT_EQ(sampleBoundaryColor(&widget, QPointF(79.6, 19.6), ratio), QColor(0, 0, 200))
            << ratio;
        // This point is inside the widget but nothing is painted there; the next one lies beyond
        // its width of 100.
        EXPECT_EQ(sampleBoundaryColor(&widget, QPointF(90, 30), ratio), std::nullopt) << ratio;
        EXPECT_EQ(sampleBoundaryColor(&widget, QPointF(120, 10), ratio), std::nullopt) << ratio;
    }
}

// An inspector as the editors build one, on the console's page.
QWidget* inspector(std::vector<std::unique_ptr<NumberHost>>& hosts) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, shell::themeColors().surface);
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* section = new EditorSection(QStringLiteral("Properties"), page);
    auto* row = new QWidget(section);
    auto* fields = new QHBoxLayout(row);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(10);
    for (const auto& [label, value] :
         {std::pair{"X", 120.0}, {"Y", 80.0}, {"Width", 600.0}, {"Rotation", 12.5}}) {
        // Each host sits on the heap, so its address stays the same when the vector grows. The
        // callback made by inputs() keeps that address.
        hosts.push_back(std::make_unique<NumberHost>(value));
        EditorNumberField::Inputs in = hosts.back()->inputs();
        // Changes the label for this picture alone. The host's own inputs() still say "Width", so
        // a commit would bring that label back.
        in.label = QString::fromLatin1(label);
        hosts.back()->field.setInputs(in);
        // The row becomes the parent of a field that belongs to its host. The caller must take the
        // fields out again before the page is destroyed.
        hosts.back()->field.setParent(row);
        hosts.back()->field.setFixedWidth(96);
        fields->addWidget(&hosts.back()->field);
    }
    fields->addStretch();
    section->addChild(row);
    auto* gap = new QWidget(section);
    gap->setFixedHeight(10);
    section->addChild(gap);
    section->addChild(
        new EditorTextField({QStringLiteral("Title"), QStringLiteral("Wedding"), {}}, section));
    column->addWidget(section);
    const auto icon = [](EditorIcon which) {
        return editorIcon(which, QColor(0x44, 0x44, 0x44), 24);
    };
    column->addWidget(
        new EditorElementList({QStringLiteral("Elements in the layout"),
                               {{"qr", icon(EditorIcon::qrCode), "QR code", "Order 3"},
                                {"image", icon(EditorIcon::image), "Image", "Order 2"},
                                {"photo", icon(EditorIcon::addPhoto), "Photo 1", "Order 1"}},
                               {"image"},
                               {},
                               {}},
                              page));
    column->addStretch();
    return page;
}

TEST_F(EditorFieldsTest, ScreenshotOfFieldsAndAnElementList) {
    std::vector<std::unique_ptr<NumberHost>> hosts;
    std::unique_ptr<QWidget> page(inspector(hosts));
    const QImage image = grabScreenshot(*page, QSize(520, 720), "editor", "editor-fields");
    // The selected row is marked in the theme's light red.
    auto* row = page->findChild<QWidget*>(QStringLiteral("editorElement:image"));
    ASSERT_NE(row, nullptr);
    // A point 20 pixels from the right edge at half height lies inside the mark but away from the
    // icon and the short label, so it shows the plain background.
    const QPoint inRow = row->mapTo(page.get(), QPoint(row->width() - 20, row->height() / 2));
    EXPECT_TRUE(sameColour(colourAt(image, inRow), shell::themeColors().primaryContainer, 12));
    auto* other = page->findChild<QWidget*>(QStringLiteral("editorElement:qr"));
    const QPoint inOther =
        other->mapTo(page.get(), QPoint(other->width() - 20, other->height() / 2));
    // The counterpart to the check above: the row that is not selected must lack the mark's colour
    // at the same spot.
    EXPECT_FALSE(sameColour(colourAt(image, inOther), shell::themeColors().primaryContainer, 12));
    EXPECT_EQ(hosts[3]->field.lineEdit()->text(), QStringLiteral("12.50"));
    // The page is declared after the hosts and so destroyed before them. Fields still attached
    // would be deleted as its children and then once more as members of their hosts.
    for (auto& host : hosts) {
        host->field.setParent(nullptr);
    }
}

TEST_F(EditorFieldsTest, ScreenshotOfAReadOnlyInspector) {
    std::vector<std::unique_ptr<NumberHost>> hosts;
    EditorReadOnly cover(inspector(hosts), 12, english());
    cover.setReadOnly(true);
    // Waits for the end of the fade, so that the picture does not catch it half way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(cover.childOpacity() - 0.55) < 1e-6; }));
    const QImage image = grabScreenshot(cover, QSize(520, 720), "editor", "editor-read-only");
    // The notice card stands out above the faded inspector.
    const QPoint inCard = cover.notice()->geometry().topLeft() + QPoint(8, 20);
    EXPECT_TRUE(
        sameColour(colourAt(image, inCard), shell::themeColors().surfaceContainerHighest, 10));
    // The cover holds the inspector and is destroyed before the hosts, so the fields are taken out
    // here too.
    for (auto& host : hosts) {
        host->field.setParent(nullptr);
    }
}

} // namespace
} // namespace mivo::editor
