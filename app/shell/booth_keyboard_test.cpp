// The booth keyboard driven like a user: taps on its named keys and on its value box, and a
// hardware keyboard whose keys reach the dialog the way Qt delivers them while the dialog holds
// the keyboard grab, auto-repeat flag included. Then the three screenshots, each with the
// layout facts that show the rules (content width, the accent band, the centred numeric pad).
#include "app/l10n/localizations.h"
#include "app/shell/booth_keyboard.h"
#include "app/shell/booth_keyboard_widgets.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

using mivo::testing::startTask;

// Counts the key presses that the keyboard passed on to the widgets around it.
class KeyWitness final : public QObject {
  public:
    // The text of each press in order of arrival. A key without text, such as F5, adds an empty
    // string, so the list length is still the number of presses.
    QStringList passedOn;

    // Returns false so that the event goes on unchanged; the filter watches without taking part.
    // It sits on the navigator, so a press shows up here only when the dialog did not keep it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            passedOn.append(static_cast<QKeyEvent*>(event)->text());
        }
        return false;
    }
};

// Each test starts a keyboard with startTask(), expects the dialog to be open straight after,
// drives it through tap(), tapKeys(), press() or the mouse, and ends the task with finish(), which
// also yields the edited value where there is one.
class BoothKeyboardTest : public ::testing::Test {
  protected:
    // The theme goes on before any widget is built. The navigator has to be exposed because
    // press() sends to its window handle and the screenshots read its pixels. If it is not, the
    // fatal assertion here keeps the test body from running.
    void SetUp() override {
        applyTheme(*qApp);
        home_ = new QWidget;
        navigator_ = std::make_unique<Navigator>(home_);
        ASSERT_TRUE(mivo::testing::showExposed(*navigator_, QSize(1280, 800)));
        navigator_->installEventFilter(&witness_);
    }

    // Czech is the default because its letter page has the accent row;
    // AccentRowOnlyForCzechLetters passes the other languages. The timers are the fixture's manual
    // ones, so a test fires the caret blink itself instead of waiting for it.
    BoothKeyboardEnvironment environment(const char* language = "cs") {
        return {l10n::lookupAppLocalizations(QString::fromLatin1(language)), timers_, clock_};
    }

    BoothKeyboardDialog* dialog() const {
        // Looks at the last dialog in the navigator's list and gives null when none is open or
        // when that one is of another class. The tests therefore assert the result right after
        // starting a task.
        const std::vector<QDialog*> open = navigator_->dialogs();
        return open.empty() ? nullptr : qobject_cast<BoothKeyboardDialog*>(open.back());
    }

    template <typename T = QAbstractButton>
    T* find(const QString& name) const {
        // A missing widget is recorded as a failure but does not end the test, and null is
        // returned. Where absence is a legal outcome, the tests call findChild() directly instead.
        T* found = dialog() ? dialog()->findChild<T*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Visibility is asked relative to the dialog, so a row hidden by a page switch counts as
    // hidden whatever the window itself does. Null counts as not shown, which lets a language
    // without an accent row pass through the same check.
    bool shown(const QWidget* widget) const { return widget && widget->isVisibleTo(dialog()); }

    void tap(const QString& name) { QTest::mouseClick(find(name), Qt::LeftButton); }
    void tapKeys(const QString& keys) {
        for (QChar key : keys) {
            // Keys are named after their unshifted character: with shift on, "boothKey:q" still
            // finds the key now labelled Q. One QChar makes one name, so a character that needs a
            // surrogate pair cannot be tapped this way.
            tap(QStringLiteral("boothKey:") + key);
        }
    }

    // A hardware key press as the platform delivers it: to the window, which hands it to the
    // focus widget. Answers whether anything took it.
    bool press(int key, const QString& text = {}, bool autoRepeat = false) {
        // Modifiers stay empty whatever the key, so a combination such as Ctrl+A can be told only
        // by its text, the control character 1.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(navigator_->windowHandle(), &event);
        return event.isAccepted();
    }

    // The rectangles are in navigator coordinates, like the pixels of a screenshot of the
    // navigator, so they can pick sample points in the image. The list is empty when the row is
    // missing; check its size before using front().
    std::vector<QRect> keyRects(const QString& rowName) const {
        std::vector<QRect> rects;
        auto* row = find<QWidget>(rowName);
        if (!row) {
            return rects;
        }
        for (auto* key : row->findChildren<BoothKeyButton*>()) {
            rects.push_back(QRect(key->mapTo(navigator_.get(), QPoint(0, 0)), key->size()));
        }
        return rects;
    }

    // Members are destroyed in reverse order, so the navigator goes first, while the timers, the
    // clock and the event filter installed on it still exist. Keep navigator_ last.
    support::ManualTimerFactory timers_;
    support::ManualClock clock_;
    KeyWitness witness_;
    QWidget* home_ = nullptr;
    std::unique_ptr<Navigator> navigator_;
};

TEST_F(BoothKeyboardTest, EnterHeldClosesOnceWithTheValue) {
    // The caret starts behind the given text, so the "a" tapped below turns "Jan" into "Jana".
    auto editing = startTask(showBoothKeyboard(home_, environment(), QStringLiteral("Jan"), false,
                                               QStringLiteral("Jméno")));
    ASSERT_NE(dialog(), nullptr);
    int finished = 0;
    // The signal is counted because the returned value alone would look right even if the dialog
    // had closed several times.
    QObject::connect(dialog(), &QDialog::finished, [&] { ++finished; });
    tapKeys(QStringLiteral("a"));
    EXPECT_TRUE(press(Qt::Key_Return, QStringLiteral("\r")));
    // The repeats arrive before the dialog has gone: they close nothing more.
    for (int repeat = 0; repeat < 3; ++repeat) {
        // Whether a repeat is accepted is deliberately not checked here; what matters is that the
        // count of closes stays at one.
        press(Qt::Key_Return, QStringLiteral("\r"), true);
    }
    EXPECT_EQ(editing.finish(), std::optional<QString>(QStringLiteral("Jana")));
    EXPECT_EQ(finished, 1);
}

TEST_F(BoothKeyboardTest, EscapeHeldClosesOnceWithNothing) {
    auto editing =
        startTask(showBoothKeyboard(home_, environment(), QStringLiteral("Jan"), false, {}));
    ASSERT_NE(dialog(), nullptr);
    // Kept in a variable because dialog() finds only what the navigator still lists as open, while
    // the repeat below is sent straight to this object.
    BoothKeyboardDialog* open = dialog();
    int finished = 0;
    QObject::connect(open, &QDialog::finished, [&] { ++finished; });
    EXPECT_TRUE(press(Qt::Key_Escape, QStringLiteral("\x1b")));
    // Held on: a repeat that still reaches the dialog finds no QDialog rule to close it again.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"),
                     true);
    QApplication::sendEvent(open, &repeat);
    press(Qt::Key_Escape, QStringLiteral("\x1b"), true);
    // Cancelling gives no value at all, which a caller can tell apart from confirming an empty
    // string.
    EXPECT_EQ(editing.finish(), std::nullopt);
    EXPECT_EQ(finished, 1);
}

TEST_F(BoothKeyboardTest, MultilineEnterBreaksTheLineOnEveryRepeat) {
    QPlainTextEdit field(QStringLiteral("a"), home_);
    auto editing = startTask(
        editControllerWithBoothKeyboard(home_, environment(), &field, QStringLiteral("Poznámka")));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(press(Qt::Key_Return, QStringLiteral("\r")));
    EXPECT_TRUE(press(Qt::Key_Return, QStringLiteral("\r"), true));
    // Key_Enter is the numeric keypad's key, distinct from Key_Return; both have to break the
    // line.
    EXPECT_TRUE(press(Qt::Key_Enter, QStringLiteral("\r"), true));
    tap(QStringLiteral("boothKeyReturn"));
    tapKeys(QStringLiteral("b"));
    // Four breaks between the letters: the first Return, its repeat, the repeated Enter and the
    // tap on the on-screen key.
    EXPECT_EQ(dialog()->state().value(), QStringLiteral("a\n\n\n\nb"));
    tap(QStringLiteral("boothKeyboardDone"));
    editing.finish();
    EXPECT_EQ(field.toPlainText(), QStringLiteral("a\n\n\n\nb"));
}

TEST_F(BoothKeyboardTest, HardwareKeysEditAndMoveTheCaretWithRepeats) {
    auto editing =
        startTask(showBoothKeyboard(home_, environment(), QStringLiteral("abc"), false, {}));
    ASSERT_NE(dialog(), nullptr);
    BoothKeyboardState& state = dialog()->state();
    // The caret goes from 3 to 2 to 1. X then makes "aXbc" with the caret at 2, and Delete removes
    // the "b" after it, leaving "aXc".
    EXPECT_TRUE(press(Qt::Key_Left));
    EXPECT_TRUE(press(Qt::Key_Left, {}, true));
    EXPECT_EQ(state.cursorIndex(), 1);
    EXPECT_TRUE(press(Qt::Key_X, QStringLiteral("X")));
    EXPECT_TRUE(press(Qt::Key_Delete));
    EXPECT_EQ(state.value(), QStringLiteral("aXc"));
    EXPECT_TRUE(press(Qt::Key_Home));
    // The press is accepted although there is nothing to delete, so it does not travel on to the
    // widgets around the keyboard.
    EXPECT_TRUE(press(Qt::Key_Backspace, QStringLiteral("\b"), true));
    EXPECT_EQ(state.value(), QStringLiteral("aXc")) << "backspace at 0 changes nothing";
    EXPECT_TRUE(press(Qt::Key_End));
    EXPECT_TRUE(press(Qt::Key_Backspace, QStringLiteral("\b")));
    EXPECT_TRUE(press(Qt::Key_Backspace, QStringLiteral("\b"), true));
    EXPECT_EQ(state.value(), QStringLiteral("a"));

    // Shift on screen does not change what a hardware key types, but a one-shot is spent.
    tap(QStringLiteral("boothKeyShift"));
    EXPECT_TRUE(press(Qt::Key_B, QStringLiteral("b")));
    EXPECT_EQ(state.value(), QStringLiteral("ab"));
    // The hardware letter arrived as a small "b" and stayed one, yet it used up the shift that was
    // waiting for the next letter.
    EXPECT_EQ(state.shiftMode(), ShiftMode::off);
    tap(QStringLiteral("boothKeyboardCancel"));
    EXPECT_EQ(editing.finish(), std::nullopt);
}

TEST_F(BoothKeyboardTest, ControlCharactersArePassedOn) {
    auto editing =
        startTask(showBoothKeyboard(home_, environment(), QStringLiteral("ab"), false, {}));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(press(Qt::Key_A, QStringLiteral("\x01")));
    EXPECT_FALSE(press(Qt::Key_Tab, QStringLiteral("\t")));
    // With an unknown key code only the text can decide. Character 127 lies above the printable
    // ASCII range, so a test for codes below 32 would not catch it.
    EXPECT_FALSE(press(Qt::Key_unknown, QString(QChar(127))));
    EXPECT_FALSE(press(Qt::Key_F5));
    EXPECT_EQ(dialog()->state().value(), QStringLiteral("ab"));
    // All four presses came through in order; the last entry is empty because F5 carries no text.
    EXPECT_EQ(witness_.passedOn, (QStringList{QStringLiteral("\x01"), QStringLiteral("\t"),
                                              QString(QChar(127)), QString()}));
    tap(QStringLiteral("boothKeyboardCancel"));
    editing.finish();
}

TEST_F(BoothKeyboardTest, NumericPadTakesOnlyNumberCharacters) {
    auto editing =
        startTask(showBoothKeyboard(home_, environment(), {}, false, QStringLiteral("Cena"),
                                    Qt::InputMethodHints(Qt::ImhFormattedNumbersOnly)));
    ASSERT_NE(dialog(), nullptr);
    // The numeric pad has no shift key at all, not merely a hidden one. findChild() is used
    // because find() would report the absence as a failure.
    EXPECT_EQ(dialog()->findChild<QWidget*>(QStringLiteral("boothKeyShift")), nullptr);
    for (const char* typed : {"a", "5", "x", ".", ",", "-", "€", "7"}) {
        // Characters the pad does not take are still accepted and then dropped, so "a", "x" and
        // "€" neither change the value nor reach the widgets behind.
        EXPECT_TRUE(press(Qt::Key_unknown, QString::fromUtf8(typed))) << typed;
    }
    EXPECT_EQ(dialog()->state().value(), QStringLiteral("5.,-7"));
    // Only the set of characters is restricted, not their order: "5.,-70-" is no number, yet it is
    // confirmed as typed.
    tapKeys(QStringLiteral("0-"));
    tap(QStringLiteral("boothKeyboardDone"));
    EXPECT_EQ(editing.finish(), std::optional<QString>(QStringLiteral("5.,-70-")));
}

TEST_F(BoothKeyboardTest, AccentRowOnlyForCzechLetters) {
    struct Case {
        const char* language;
        bool accents;
    };
    for (const Case& c : {Case{"cs", true}, Case{"en", false}, Case{"sk", false}}) {
        SCOPED_TRACE(c.language);
        auto editing = startTask(showBoothKeyboard(home_, environment(c.language), {}, false, {}));
        ASSERT_NE(dialog(), nullptr);
        // For the languages without accents the row may be absent or hidden; shown() answers false
        // for both.
        auto* accents = dialog()->findChild<QWidget*>(QStringLiteral("boothKeyRowAccents"));
        EXPECT_EQ(shown(accents), c.accents);
        if (accents) {
            EXPECT_EQ(accents->findChildren<BoothKeyButton*>().size(), 15);
        }
        // The key's label names the page it leads to: "#+=" while letters are shown, "ABC" while
        // symbols are.
        EXPECT_EQ(find(QStringLiteral("boothKeySymbols"))->text(), QStringLiteral("#+="));
        tap(QStringLiteral("boothKeySymbols"));
        EXPECT_FALSE(shown(accents));
        EXPECT_FALSE(shown(find<QWidget>(QStringLiteral("boothKeyRowLetters1"))));
        EXPECT_TRUE(shown(find<QWidget>(QStringLiteral("boothKeyRowSymbols4"))));
        EXPECT_EQ(find(QStringLiteral("boothKeySymbols"))->text(), QStringLiteral("ABC"));
        tapKeys(QStringLiteral("@€"));
        tap(QStringLiteral("boothKeySymbols"));
        EXPECT_EQ(shown(accents), c.accents);
        tap(QStringLiteral("boothKeyboardDone"));
        // The text typed on the symbols page survives the switch back to letters.
        EXPECT_EQ(editing.finish(), std::optional<QString>(QStringLiteral("@€")));
    }
}

TEST_F(BoothKeyboardTest, ShiftOnScreenCapitalisesLabelsAndOneLetter) {
    auto editing = startTask(showBoothKeyboard(home_, environment(), {}, false, {}));
    ASSERT_NE(dialog(), nullptr);
    tap(QStringLiteral("boothKeyShift"));
    EXPECT_EQ(find(QStringLiteral("boothKey:q"))->text(), QStringLiteral("Q"));
    EXPECT_EQ(find(QStringLiteral("boothKey:ž"))->text(), QStringLiteral("Ž"));
    EXPECT_EQ(find(QStringLiteral("boothKey:7"))->text(), QStringLiteral("7"));
    // The first tap gives "Ž" and spends the shift, so the second gives a small "a" and the labels
    // return to small letters.
    tapKeys(QStringLiteral("ža"));
    EXPECT_EQ(find(QStringLiteral("boothKey:q"))->text(), QStringLiteral("q"));
    // The space is added and then removed again, which leaves "Ža" as the value.
    tap(QStringLiteral("boothKeySpace"));
    tap(QStringLiteral("boothKeyBackspace"));
    tap(QStringLiteral("boothKeyboardDone"));
    EXPECT_EQ(editing.finish(), std::optional<QString>(QStringLiteral("Ža")));
}

TEST_F(BoothKeyboardTest, ObscuredValueShowsDotsAndTapsPlaceTheCaret) {
    auto editing = startTask(
        showBoothKeyboard(home_, environment(), QStringLiteral("ab1x"), false, {}, {}, true));
    ASSERT_NE(dialog(), nullptr);
    BoothKeyboardState& state = dialog()->state();
    EXPECT_EQ(state.displayedText(), QString(4, QChar(0x2022)));
    BoothValueBox* box = dialog()->valueBox();
    // The dot is measured in the box's own font, so the click points follow the theme. Four dots
    // have five caret places, 0 to 4; a click 2 pixels past a boundary still lies nearest to that
    // boundary.
    const qreal dot = QFontMetricsF(box->font()).horizontalAdvance(QString(QChar(0x2022)));
    for (int index = 0; index <= 4; ++index) {
        SCOPED_TRACE(index);
        // A little past the boundary between two dots.
        const QPoint at(int(BoothValueBox::kSideMargin + index * dot + 2), box->height() / 2);
        QTest::mouseClick(box, Qt::LeftButton, {}, at);
        EXPECT_EQ(state.cursorIndex(), index);
    }
    // Far right of the text, and left of the margin, stay within the value.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
    EXPECT_EQ(state.cursorIndex(), 4);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, box->height() / 2));
    EXPECT_EQ(state.cursorIndex(), 0);
    tap(QStringLiteral("boothKeyBackspace"));
    EXPECT_EQ(state.value(), QStringLiteral("ab1x")) << "backspace at 0 changes nothing";
    tap(QStringLiteral("boothKeyboardDone"));
    // The dots are only for display; confirming returns the real characters.
    EXPECT_EQ(editing.finish(), std::optional<QString>(QStringLiteral("ab1x")));
}

TEST_F(BoothKeyboardTest, CancelLeavesTheFieldAndItsSelection) {
    QLineEdit field(QStringLiteral("hello"), home_);
    field.setSelection(1, 3);
    int changes = 0;
    auto editing = startTask(editControllerWithBoothKeyboard(
        home_, environment(), &field, QStringLiteral("Pozdrav"),
        {.keyboardType = std::nullopt, .obscureText = false, .onChanged = [&](const QString&) {
             ++changes;
         }}));
    ASSERT_NE(dialog(), nullptr);
    // Typed text stays in the dialog's state until it is confirmed, so the field and its selection
    // are untouched while the dialog is open.
    tapKeys(QStringLiteral("xy"));
    // A tap outside the dialog does not close it.
    QTest::mouseClick(navigator_.get(), Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_NE(dialog(), nullptr);
    tap(QStringLiteral("boothKeyboardCancel"));
    editing.finish();
    EXPECT_EQ(field.text(), QStringLiteral("hello"));
    EXPECT_EQ(field.selectedText(), QStringLiteral("ell"));
    // The callback belongs to confirming alone: neither the two typed letters nor the cancel may
    // call it.
    EXPECT_EQ(changes, 0);
}

TEST_F(BoothKeyboardTest, UnchangedConfirmStillPutsTheCaretAtTheEndAndReports) {
    QLineEdit field(QStringLiteral("hello"), home_);
    field.setSelection(1, 3);
    QStringList reported;
    auto editing = startTask(editControllerWithBoothKeyboard(
        home_, environment(), &field, QStringLiteral("Pozdrav"),
        {.keyboardType = std::nullopt, .obscureText = false, .onChanged = [&](const QString& text) {
             reported.append(text);
         }}));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->state().value(), QStringLiteral("hello"));
    // The caret starts at the end of the text, not at the field's selection of characters 1 to 3.
    EXPECT_EQ(dialog()->state().cursorIndex(), 5);
    tap(QStringLiteral("boothKeyboardDone"));
    editing.finish();
    EXPECT_EQ(field.text(), QStringLiteral("hello"));
    EXPECT_FALSE(field.hasSelectedText());
    EXPECT_EQ(field.cursorPosition(), 5);
    // Comparing the whole list also proves that the callback ran exactly once, even though the
    // text did not change.
    EXPECT_EQ(reported, QStringList{QStringLiteral("hello")});
}

TEST_F(BoothKeyboardTest, CaretBlinksThroughTheTimersWhileShown) {
    auto editing = startTask(showBoothKeyboard(home_, environment(), {}, false, {}));
    ASSERT_NE(dialog(), nullptr);
    BoothKeyboardState& state = dialog()->state();
    EXPECT_TRUE(state.caretVisible());
    timers_.fire(BoothKeyboardState::kCaretBlink);
    EXPECT_FALSE(state.caretVisible());
    // Typing while the caret is in its dark half brings it back at once, without waiting for the
    // next blink.
    tapKeys(QStringLiteral("a"));
    EXPECT_TRUE(state.caretVisible());
    tap(QStringLiteral("boothKeyboardCancel"));
    editing.finish();
    EXPECT_TRUE(timers_.runningIntervals().empty()) << "closing cancels both timers";
}

// The runs of key colour along one line of pixels: the keys a row shows there.
std::vector<std::pair<int, int>> keyRuns(const QImage& image, int y, QColor colour) {
    // Each entry is the first column of a run and its width: colour in columns 3 to 5 opens a run
    // at 3, closes it at 6 and gives (3, 3).
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    // Goes one column past the image so that a run touching the right edge is closed too. The
    // width test comes first in the condition below, so no pixel is read out there.
    for (int x = 0; x <= image.width(); ++x) {
        const bool inside =
            x < image.width() && mivo::testing::sameColour(image.pixelColor(x, y), colour, 10);
        if (inside && start < 0) {
            start = x;
        } else if (!inside && start >= 0) {
            runs.emplace_back(start, x - start);
            start = -1;
        }
    }
    return runs;
}

TEST_F(BoothKeyboardTest, Screenshots) {
    const ThemeColors& colours = themeColors();
    const QSize size(1280, 800);

    // Czech letters under a one-shot shift.
    {
        auto editing =
            startTask(showBoothKeyboard(home_, environment("cs"), QStringLiteral("Jana Nováková"),
                                        false, QStringLiteral("Jméno hosta")));
        ASSERT_NE(dialog(), nullptr);
        tap(QStringLiteral("boothKeyShift"));
        const QImage image = mivo::testing::grabScreenshot(
            *navigator_, size, QStringLiteral("shell"), QStringLiteral("booth_keyboard_cs"));
        const QRect box(dialog()->valueBox()->mapTo(navigator_.get(), QPoint(0, 0)),
                        dialog()->valueBox()->size());
        // The search area is the box grown by 2 pixels, so the border is found whole while other
        // outlines further away stay out of the measurement.
        const std::optional<QRect> border = mivo::testing::boundingBoxOf(
            image, colours.outlineVariant, 6, box.adjusted(-2, -2, 2, 2));
        ASSERT_TRUE(border.has_value());
        EXPECT_EQ(border->width(), BoothKeyboardDialog::kContentWidth);
        const std::vector<QRect> accentKeys = keyRects(QStringLiteral("boothKeyRowAccents"));
        ASSERT_EQ(accentKeys.size(), 15u);
        // Along the keys' upper part, above their labels.
        const int accentY = accentKeys.front().top() + 8;
        // A label crossing the line would cut its key into several runs; above the labels one run
        // is one key.
        EXPECT_EQ(keyRuns(image, accentY, colours.secondaryContainer).size(), 15u);
        // The shift key, selected, away from its glyph.
        auto* shift = find(QStringLiteral("boothKeyShift"));
        // Ten pixels in from each side is clear of the rounded corner, whose radius is 8.
        const QPoint shiftCorner = shift->mapTo(navigator_.get(), QPoint(10, 10));
        EXPECT_TRUE(
            mivo::testing::sameColour(image.pixelColor(shiftCorner), colours.primaryContainer, 6));
        EXPECT_EQ(find(QStringLiteral("boothKey:č"))->text(), QStringLiteral("Č"));
        tap(QStringLiteral("boothKeyboardCancel"));
        editing.finish();

        // Symbols: at the accent band's height the fourth symbol row shows ten wide keys.
        auto symbols = startTask(showBoothKeyboard(home_, environment("cs"), QStringLiteral("#"),
                                                   false, QStringLiteral("Heslo")));
        ASSERT_NE(dialog(), nullptr);
        tap(QStringLiteral("boothKeySymbols"));
        const QImage symbolsImage = mivo::testing::grabScreenshot(
            *navigator_, size, QStringLiteral("shell"), QStringLiteral("booth_keyboard_symbols"));
        EXPECT_FALSE(shown(dialog()->findChild<QWidget*>(QStringLiteral("boothKeyRowAccents"))));
        // The height is taken from the first picture on purpose: the symbol row has to appear at
        // the same place where the accent row was.
        const auto runs = keyRuns(symbolsImage, accentY, colours.secondaryContainer);
        EXPECT_EQ(runs.size(), 10u);
        for (const auto& [x, width] : runs) {
            // An accent key still painted there would give a run no wider than the accent keys
            // measured before, and fail.
            EXPECT_GT(width, accentKeys.front().width() + 10) << "no accent key at " << x;
        }
        tap(QStringLiteral("boothKeyboardCancel"));
        symbols.finish();
    }

    // The numeric pad: 460 wide and centred under the value box.
    auto numeric = startTask(showBoothKeyboard(home_, environment("cs"), QStringLiteral("12,5"),
                                               false, QStringLiteral("Cena"),
                                               Qt::InputMethodHints(Qt::ImhFormattedNumbersOnly)));
    ASSERT_NE(dialog(), nullptr);
    const QImage image = mivo::testing::grabScreenshot(*navigator_, size, QStringLiteral("shell"),
                                                       QStringLiteral("booth_keyboard_numeric"));
    auto* pad = find<QWidget>(QStringLiteral("boothKeyboardKeys"));
    const QRect padRect(pad->mapTo(navigator_.get(), QPoint(0, 0)), pad->size());
    EXPECT_EQ(padRect.width(), BoothKeyboardDialog::kNumericWidth);
    const QRect box(dialog()->valueBox()->mapTo(navigator_.get(), QPoint(0, 0)),
                    dialog()->valueBox()->size());
    const std::vector<QRect> firstRow = keyRects(QStringLiteral("boothKeyRowNumeric1"));
    ASSERT_EQ(firstRow.size(), 3u);
    const auto runs = keyRuns(image, firstRow.front().top() + 8, colours.secondaryContainer);
    ASSERT_EQ(runs.size(), 3u);
    // A run covers only a key's painted shape. Each key leaves kKeySide free on both sides of its
    // slot, so that much is added at each end to get the row's full width.
    const int left = runs.front().first - BoothKeyRow::kKeySide;
    const int right = runs.back().first + runs.back().second + BoothKeyRow::kKeySide;
    EXPECT_NEAR(right - left, BoothKeyboardDialog::kNumericWidth, 2);
    // QRect::center() works on whole pixels and falls up to one pixel short of the true middle.
    // Half a pixel is added back, and the tolerance covers the rest.
    EXPECT_NEAR((left + right) / 2.0, box.center().x() + 0.5, 2);
    tap(QStringLiteral("boothKeyboardCancel"));
    numeric.finish();
}

} // namespace
} // namespace mivo::shell
