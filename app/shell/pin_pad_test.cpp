// The PIN pad as every screen is tested: its rules as a table against the state alone, then the
// view driven like a user (clicks on named keys, a tap outside) with what it shows checked, then
// one screenshot whose layout facts are asserted with a colour tolerance, never as a whole image.
#include "app/l10n/localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/pin_pad_dialog.h"
#include "app/shell/theme.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <string>

namespace mivo::shell {
namespace {

using mivo::testing::startTask;

// The same character that the dialog's render() repeats once for each digit entered.
const QString kDot = QString(QChar(0x25CF));

// Keys by their faces: "0".."9" digits, "<" backspace.
void typeOnState(PinPadState& state, const std::string& keys) {
    for (const char key : keys) {
        if (key == '<') {
            state.backspace();
        } else {
            // '7' - '0' gives 7. A character that is neither a digit nor "<" comes out of range,
            // and the state ignores it.
            state.appendDigit(key - '0');
        }
    }
}

TEST(PinPadStateTest, KeysFollowTheRules) {
    struct Row {
        const char* name;
        std::string keys;
        QString digits;
        bool canConfirm;
    };
    // In the last row the 9 is refused because eight digits are in, "<" then drops the 8, and 0
    // takes the free place: 12345670.
    const Row rows[] = {
        {"empty: OK disabled", "", "", false},
        {"one digit enables OK", "5", "5", true},
        {"backspace on the only digit disables OK again", "5<", "", false},
        {"backspace on an empty entry does nothing", "<<", "", false},
        {"order typed, leading zeros kept", "0071", "0071", true},
        {"a ninth digit is ignored", "123456789", "12345678", true},
        {"after the limit, backspace then a digit", "123456789<0", "12345670", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PinPadState state;
        int changes = 0;
        QObject::connect(&state, &PinPadState::changed, [&] { ++changes; });
        typeOnState(state, row.keys);
        EXPECT_EQ(state.digits(), row.digits);
        EXPECT_EQ(state.canConfirm(), row.canConfirm);
        // At most one change for each key: "123456789" gives 8 changes for 9 keys, and "<<" gives
        // none for 2.
        EXPECT_LE(changes, int(row.keys.size())) << "a key that does nothing announces nothing";
    }
}

class PinPadDialogTest : public ::testing::Test {
  protected:
    // The theme is applied before any dialog is built, because the keys take their font from it
    // during construction.
    void SetUp() override { applyTheme(*qApp); }

    static QPushButton* button(QWidget* dialog, const QString& name) {
        auto* found = dialog->findChild<QPushButton*>(name);
        // A function that returns a value cannot use ASSERT, so a missing button is reported by
        // name and null is returned.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    static void click(QWidget* dialog, const std::string& keys) {
        for (const char key : keys) {
            // The key '7' becomes "pinPadKey7", so a string such as "12<" reads as the sequence of
            // buttons pressed.
            const QString name = key == '<' ? QStringLiteral("pinPadBackspace")
                                            : QStringLiteral("pinPadKey%1").arg(QChar(key));
            QTest::mouseClick(button(dialog, name), Qt::LeftButton);
        }
    }
    static QString display(QWidget* dialog) {
        return dialog->findChild<QLabel*>(QStringLiteral("pinPadDisplay"))->text();
    }

    const l10n::AppLocalizations& strings_ = l10n::lookupAppLocalizations(u"en");
};

TEST_F(PinPadDialogTest, TheEdgeCasesByClicks) {
    // Built without a navigator or a parent, so the pad is a window of its own and the view is
    // tested alone.
    PinPadDialog dialog(QStringLiteral("Enter PIN"), strings_);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* ok = button(&dialog, QStringLiteral("pinPadOk"));
    EXPECT_EQ(button(&dialog, QStringLiteral("pinPadCancel"))->text(), strings_.uiCancelAction());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("pinPadTitle"))->text(), "Enter PIN");

    EXPECT_FALSE(ok->isEnabled());
    click(&dialog, "<");
    EXPECT_EQ(display(&dialog), QString());
    click(&dialog, "7");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(display(&dialog), kDot);
    click(&dialog, "<");
    EXPECT_FALSE(ok->isEnabled());

    // Nine keys, 0 to 8, are pressed and the first eight are kept. The entry thus contains a 0,
    // which gives the check for visible digits something to find.
    click(&dialog, "012345678");
    EXPECT_EQ(display(&dialog), kDot.repeated(8)) << "the ninth digit is ignored";
    EXPECT_FALSE(display(&dialog).contains(QLatin1Char('0'))) << "digits are never shown";
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // This dialog is a local that does not delete itself on closing, so its digits can be read
    // after OK. showPinPad() has to copy them at the moment of acceptance instead.
    EXPECT_EQ(dialog.digits(), QStringLiteral("01234567"));
}

// Through the navigator, as callers open it: OK gives the digits, Cancel and a tap outside none.
TEST_F(PinPadDialogTest, ShowPinPadGivesTheDigitsOrNone) {
    auto* home = new QWidget;
    home->setObjectName(QStringLiteral("home"));
    Navigator navigator(home);
    ASSERT_TRUE(mivo::testing::showExposed(navigator, QSize(1280, 720)));
    // Starting the task runs it until it first waits, and by then the pad is already the topmost
    // route, so it can be fetched at once.
    const auto openPad = [&] {
        auto pad = startTask(showPinPad(home, QStringLiteral("Enter PIN"), strings_));
        QWidget* dialog = navigator.topmostRoute();
        EXPECT_EQ(dialog->objectName(), QStringLiteral("pinPadDialog"));
        return std::make_pair(std::move(pad), dialog);
    };

    auto [confirmed, first] = openPad();
    // The PIN is text throughout; as a number, "0042" would come back as 42.
    click(first, "0042");
    QTest::mouseClick(button(first, QStringLiteral("pinPadOk")), Qt::LeftButton);
    EXPECT_EQ(confirmed.finish(), std::optional<QString>(QStringLiteral("0042")));

    auto [cancelled, second] = openPad();
    // Digits are entered before cancelling to show that they are dropped and not handed to the
    // caller.
    click(second, "12");
    QTest::mouseClick(button(second, QStringLiteral("pinPadCancel")), Qt::LeftButton);
    EXPECT_EQ(cancelled.finish(), std::nullopt);

    auto [tappedOutside, third] = openPad();
    click(third, "9");
    // The pad is 300 wide and centred, so it starts at x 490; (20, 20) is well outside it and
    // finds the scrim.
    QWidget* scrim = navigator.childAt(QPoint(20, 20));
    ASSERT_NE(scrim, nullptr);
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(tappedOutside.finish(), std::nullopt);
    EXPECT_EQ(navigator.topmostRoute(), home);
}

// The screenshot people look at and the facts of the layout: the pad is 300 wide, centred in a
// 1280x720 window, and the page around it lies under the scrim.
TEST_F(PinPadDialogTest, ScreenshotOverAPage) {
    const ThemeColors& colours = themeColors();
    auto* home = new QWidget;
    home->setObjectName(QStringLiteral("home"));
    auto* layout = new QVBoxLayout(home);
    auto* heading = new QLabel(QStringLiteral("Guest screen"), home);
    setTextStyle(heading, TextStyle::headlineSmall);
    layout->addWidget(heading);
    layout->addStretch();
    Navigator navigator(home);
    auto pad = startTask(showPinPad(home, QStringLiteral("Enter PIN"), strings_));
    QWidget* dialog = navigator.topmostRoute();
    click(dialog, "123");

    const QImage image = mivo::testing::grabScreenshot(
        navigator, QSize(1280, 720), QStringLiteral("shell"), QStringLiteral("pin_pad"));
    ASSERT_EQ(image.size(), QSize(1280, 720));
    EXPECT_EQ(dialog->geometry().width(), 300);
    // The keys keep their ratio of 1.45, which makes them as high as the touch targets.
    const QSize key = dialog->findChild<QPushButton*>(QStringLiteral("pinPadKey5"))->size();
    // The width is (300 - 40 - 16) / 3 = 81 in whole pixels and the height 81 / 1.45 rounded,
    // which is 56. Their real ratio is about 1.446, hence the tolerance.
    EXPECT_NEAR(double(key.width()) / key.height(), 1.45, 0.02);
    EXPECT_GE(key.height(), 56);
    const QFont label = dialog->findChild<QPushButton*>(QStringLiteral("pinPadKey5"))->font();
    EXPECT_EQ(label.pixelSize(), 22);
    EXPECT_EQ(label.weight(), QFont::ExtraBold);

    // Finds the pad in the picture by its surface colour, so the checks below test what was drawn
    // and not what the widget says of its geometry.
    const std::optional<QRect> surface =
        mivo::testing::boundingBoxOf(image, colours.surfaceContainerHigh, 4);
    ASSERT_TRUE(surface.has_value());
    // Puts the measured box into the test report, where it can be read even when the test passes.
    RecordProperty("dialogBox", QStringLiteral("%1,%2 %3x%4")
                                    .arg(surface->left())
                                    .arg(surface->top())
                                    .arg(surface->width())
                                    .arg(surface->height())
                                    .toStdString());
    EXPECT_EQ(surface->width(), 300);
    EXPECT_EQ(surface->left(), (1280 - 300) / 2);
    // QRect::bottom() is the last row inside, so a box 400 high has top 160 and bottom 559, adding
    // up to 719. An odd height cannot be centred exactly and is off by one.
    EXPECT_LE(std::abs(surface->top() + surface->bottom() - 719), 1) << "centred vertically";

    // Around it: the page's colour under the scrim's black at 0x8A.
    const qreal keep = 1.0 - 0x8A / 255.0;
    // 0x8A is 138, so 1 - 138 / 255 keeps about 0.46 of each channel: a value of 200 darkens to
    // about 92.
    const QColor page = colours.surface;
    const QColor darkened =
        QColor::fromRgbF(page.redF() * keep, page.greenF() * keep, page.blueF() * keep);
    // The pad covers x 490 to 789, so strips ending at 480 and starting at 800 miss it on both
    // sides. The remaining 5 percent leaves room for the page's heading.
    EXPECT_GT(mivo::testing::shareOfColour(image, QRect(0, 0, 480, 720), darkened, 4), 0.95);
    EXPECT_GT(mivo::testing::shareOfColour(image, QRect(800, 0, 480, 720), darkened, 4), 0.95);
    // A point near the bottom left corner, to show that the scrim reaches the window's edges.
    EXPECT_TRUE(
        mivo::testing::sameColour(mivo::testing::colourAt(image, QPoint(5, 715)), darkened, 4));
    // Three dots drawn in the display.
    EXPECT_EQ(display(dialog), kDot.repeated(3));
    // Closes the pad so that its task completes while the navigator and the page still exist.
    dialog->findChild<QPushButton*>(QStringLiteral("pinPadCancel"))->click();
    EXPECT_EQ(pad.finish(), std::nullopt);
}

} // namespace
} // namespace mivo::shell
