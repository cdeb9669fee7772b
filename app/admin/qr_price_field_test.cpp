// The QR price field driven through the booth keyboard: what a confirmed text reports, when the
// range message shows, and how a price from the host replaces the text.
#include "app/admin/qr_price_field.h"
#include "app/l10n/localizations.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/support/timer_factory.h"
#include "testing/settle_events.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::admin {
namespace {

// Holds one field at a time on a page of its own. The host here only logs reports and never
// answers with setPrice, so the known price moves only through the field itself or a test's own
// call.
class QrPriceFieldTest : public ::testing::Test {
  protected:
    void SetUp() override { shell::applyTheme(*qApp); }

    static const l10n::AppLocalizations& en() { return l10n::lookupAppLocalizations(u"en"); }
    // Each call builds a fresh field and replaces the previous navigator, so no invalid state or
    // known price carries over from an earlier field.
    QrPriceField* open(std::optional<std::int64_t> price, bool emptyAllowed) {
        auto* page = new QWidget;
        auto* field = new QrPriceField(
            en(), shell::BoothKeyboardEnvironment{en(), timers_, clock_},
            QStringLiteral("Own price per photo (CZK)"), QStringLiteral("Empty = booth price"),
            price, emptyAllowed,
            [this](std::optional<std::int64_t> minor) { reported_.push_back(minor); }, page);
        field->setObjectName(QStringLiteral("qr-event-price"));
        field->setGeometry(20, 20, 300, 120);
        navigator_ = std::make_unique<shell::Navigator>(page);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, QSize(1100, 800)));
        return field;
    }
    static void settle() { mivo::testing::settleEvents(); }
    // Null means that no dialog is open or that the last one is not a booth keyboard; enter()
    // relies on this to see both the opening and the closing.
    shell::BoothKeyboardDialog* keyboard() const {
        const std::vector<QDialog*> open = navigator_->dialogs();
        return open.empty() ? nullptr : qobject_cast<shell::BoothKeyboardDialog*>(open.back());
    }
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Taps the field, clears the keyboard's text, types the text (pad keys where the pad has
    // them, the hardware keyboard for the rest) and confirms.
    void enter(QrPriceField* field, const QString& text) {
        click(field->edit());
        shell::BoothKeyboardDialog* dialog = keyboard();
        ASSERT_NE(dialog, nullptr) << "a tap opens the keyboard";
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("boothKeyboardTitle"))->text(),
                  QStringLiteral("Own price per photo (CZK)"));
        // Takes the number of backspaces from the field's text, which the keyboard starts with:
        // "150" needs three, an empty field none.
        for (qsizetype i = field->edit()->text().size(); i > 0; --i) {
            click(dialog->findChild<QAbstractButton*>(QStringLiteral("boothKeyBackspace")));
        }
        for (const QChar key : text) {
            auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("boothKey:") + key);
            if (button) {
                click(button);
            } else {
                // The character travels as the event's text with an unknown key code, so
                // characters such as the č of "Kč" need no key constant of their own.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(key));
                QApplication::sendEvent(dialog, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier,
                                  QString(key));
                QApplication::sendEvent(dialog, &release);
                settle();
            }
        }
        click(dialog->findChild<QAbstractButton*>(QStringLiteral("boothKeyboardDone")));
        // The dialog may close only after further events, so this waits up to five seconds. The
        // settling after it lets the rest of the editing run before a test reads reported_.
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard() == nullptr; }, 5000));
        settle();
    }
    // The same label also carries the ordinary help, so the text has to match as well. isVisibleTo
    // asks about the label relative to the field, whatever the state of the window.
    bool rangeShown(QrPriceField* field) const {
        auto* help = field->findChild<QLabel*>(QStringLiteral("qrPriceHelp"));
        return help->isVisibleTo(field) && help->text() == en().adminStripePriceRange();
    }

    support::ManualTimerFactory timers_;
    support::ManualClock clock_;
    std::vector<std::optional<std::int64_t>> reported_;
    std::unique_ptr<shell::Navigator> navigator_;
};

TEST_F(QrPriceFieldTest, ConfirmedTextsReportValidPricesOnly) {
    using Reports = std::vector<std::optional<std::int64_t>>;
    // An empty reported list means the callback must not run; a list holding nullopt means one
    // report of a cleared price.
    struct Row {
        const char* name;
        std::optional<std::int64_t> start;
        bool emptyAllowed;
        QString typed;
        Reports reported;
        bool range;
    };
    // The amounts 14,99 and 1000,01 lie just outside the range, while 15,5 is accepted as 1550
    // minor units. The two clearing rows differ only in emptyAllowed: the same empty text is a
    // report in one and an error in the other.
    const Row rows[] = {
        {"150 into an empty event price", std::nullopt, true, "150", {15000}, false},
        {"1 is below the range", std::nullopt, true, "1", {}, true},
        {"crowns with a comma and Kč", std::nullopt, true, "15,5 Kč", {1550}, false},
        {"14,99 is below", std::nullopt, true, "14,99", {}, true},
        {"1000,01 is above", std::nullopt, true, "1000,01", {}, true},
        {"three decimals", std::nullopt, true, "12.345", {}, true},
        {"clearing the event price", 5000, true, "", {std::nullopt}, false},
        {"clearing the booth price", 5000, false, "", {}, true},
        {"the same price again reports nothing", 5000, true, "50", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reported_.clear();
        QrPriceField* field = open(row.start, row.emptyAllowed);
        enter(field, row.typed);
        // Comparing whole lists also catches a price that is reported twice.
        EXPECT_EQ(reported_, row.reported);
        EXPECT_EQ(rangeShown(field), row.range);
        EXPECT_EQ(field->invalid(), row.range);
    }
}

TEST_F(QrPriceFieldTest, TheHostsPriceReplacesTheTextUnlessItIsTheKnownOne) {
    QrPriceField* field = open(15000, true);
    EXPECT_EQ(field->edit()->text(), QStringLiteral("150"));
    // Moves the known price from 15000 to 15050, which the equal setPrice further down depends on.
    field->setPrice(15050);
    EXPECT_EQ(field->edit()->text(), QStringLiteral("150,50"));

    // Below the range, so the text is rejected and the known price stays at 15050.
    enter(field, QStringLiteral("1"));
    ASSERT_TRUE(rangeShown(field));
    field->setPrice(15050);
    EXPECT_EQ(field->edit()->text(), QStringLiteral("1")) << "an equal price keeps the text";
    EXPECT_TRUE(field->invalid());
    // A price that differs from the known one replaces the rejected text and clears both the
    // invalid flag and the message.
    field->setPrice(2000);
    EXPECT_EQ(field->edit()->text(), QStringLiteral("20"));
    EXPECT_FALSE(field->invalid());
    EXPECT_FALSE(rangeShown(field));
    // Neither the host's own prices nor the rejected text may come back as a report.
    EXPECT_TRUE(reported_.empty());
}

TEST_F(QrPriceFieldTest, WithoutACallbackTheFieldIsDisabled) {
    // This page never goes into a navigator, so the test deletes it itself, and the field goes
    // with its parent.
    auto* page = new QWidget;
    auto* field =
        new QrPriceField(en(), shell::BoothKeyboardEnvironment{en(), timers_, clock_},
                         QStringLiteral("Price"), std::nullopt, 5000, false, nullptr, page);
    EXPECT_FALSE(field->edit()->isEnabled());
    // Read-only is separate from disabled: the field has it with or without a callback.
    EXPECT_TRUE(field->edit()->isReadOnly()) << "the system keyboard stays closed";
    delete page;
}

} // namespace
} // namespace mivo::admin
