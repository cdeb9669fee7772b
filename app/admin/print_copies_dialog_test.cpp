// The copies dialog: its rules as a table against the choice alone, the dialog driven by clicks
// through the navigator as callers open it, and its screenshot with a price.
#include "app/admin/gallery_test_support.h"
#include "app/admin/print_copies_choice.h"
#include "app/admin/print_copies_dialog.h"
#include "app/admin/print_copies_stepper_button.h"
#include "app/l10n/localizations.h"
#include "app/payments/payment_price_text.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace mivo::admin {
namespace {

using mivo::testing::startTask;

// Each row feeds the three constructor arguments to a fresh choice and compares everything derived
// from them. In the first row a maximum of 7 becomes 6 and a default of 3 becomes 4; since 4 is
// above the step of 2 and below 6, both directions are open.
TEST(PrintCopiesChoiceTest, StartMaximumAndStepsFollowThePaper) {
    struct Row {
        const char* name;
        bool cutPaper;
        int defaultCopies;
        int maxCopies;
        int maximum;
        int count;
        int step;
        bool canDecrease;
        bool canIncrease;
    };
    // The fourth row is the tightest case: one pair is both the least and the most, so neither
    // button may work.
    const Row rows[] = {
        {"cut paper: even maximum, odd default rounded up", true, 3, 7, 6, 4, 2, true, true},
        {"no cut: maximum clamped to 20, default raised to 1", false, 0, 50, 20, 1, 1, false, true},
        {"no cut: default above the maximum", false, 9, 5, 5, 5, 1, true, false},
        {"cut paper: a maximum of 1 still allows one sheet", true, 1, 1, 2, 2, 2, false, false},
        {"cut paper: maximum clamped to 20", true, 40, 99, 20, 20, 2, true, false},
    };
    for (const Row& row : rows) {
        // Adds the row's name to a failure message, which would otherwise not tell the rows apart.
        SCOPED_TRACE(row.name);
        const PrintCopiesChoice choice(row.cutPaper, row.defaultCopies, row.maxCopies);
        EXPECT_EQ(choice.maximum(), row.maximum);
        EXPECT_EQ(choice.count(), row.count);
        EXPECT_EQ(choice.step(), row.step);
        EXPECT_EQ(choice.canDecrease(), row.canDecrease);
        EXPECT_EQ(choice.canIncrease(), row.canIncrease);
        // No row passes a unit price, so there must be no total rather than a total of zero.
        EXPECT_EQ(choice.totalMinor(), std::nullopt);
    }
}

// Walks the count from its start to both ends and one press past each: 3 becomes 4, then 6, stays
// at 6, goes down through 4 to 2 and stays at 2.
TEST(PrintCopiesChoiceTest, StepsStayInsideTheLimitsAndThePriceCountsSheets) {
    PrintCopiesChoice choice(true, 3, 7, 150);
    EXPECT_EQ(choice.totalMinor(), 300); // 4 prints are 2 sheets
    choice.increase();
    EXPECT_EQ(choice.count(), 6);
    EXPECT_FALSE(choice.canIncrease());
    EXPECT_EQ(choice.totalMinor(), 450);
    choice.increase(); // pressed anyway: normalised back to the maximum
    EXPECT_EQ(choice.count(), 6);
    choice.decrease();
    choice.decrease();
    EXPECT_EQ(choice.count(), 2);
    EXPECT_FALSE(choice.canDecrease());
    // 2 - 2 would be 0, which normalisation lifts back to one pair; the total therefore stays at
    // one sheet.
    choice.decrease();
    EXPECT_EQ(choice.count(), 2);
    EXPECT_EQ(choice.totalMinor(), 150);
}

// The second click must leave the counter at 1, which shows that taking the action away really
// blocks the press and does not only change the look.
TEST(PrintCopiesStepperButtonTest, RoundAndDisabledWithoutAnAction) {
    int pressed = 0;
    PrintCopiesStepperButton button(QIcon(), [&] { ++pressed; });
    EXPECT_EQ(button.size(), QSize(72, 72));
    EXPECT_EQ(button.iconSize(), QSize(34, 34));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    button.setOnPressed({});
    EXPECT_FALSE(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

// Hosts the dialog in a real navigator window with home_ as its bottom route. Tests find controls
// by object name in the topmost route, so renaming one in the dialog breaks them.
class PrintCopiesDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before any widget is built, because the dialog reads theme colours and fonts in
        // its constructor.
        shell::applyTheme(*qApp);
        home_ = new QWidget;
        navigator_ = std::make_unique<shell::Navigator>(home_);
        // A fatal failure here keeps the test body from running against a window that never
        // appeared.
        ASSERT_TRUE(mivo::testing::showExposed(*navigator_, QSize(900, 700)));
    }

    // Looked up on each call, since the topmost route changes as dialogs open and close.
    QWidget* dialog() const { return navigator_->topmostRoute(); }
    template <typename T = QWidget>
    T* control(const char* name) const {
        auto* found = dialog()->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char* name) const { return control<QLabel>(name)->text(); }
    void click(const char* name) const { QTest::mouseClick(control(name), Qt::LeftButton); }
    // Formats with the same function as the dialog, so the tests check the amount and not the way
    // a price is written.
    QString price(std::int64_t minor) const {
        return payments::paymentPriceText(strings_.localeName(), minor);
    }

    // A fixed language keeps the expected texts independent of the machine's locale.
    const l10n::AppLocalizations& strings_ = l10n::lookupAppLocalizations(u"en");
    QWidget* home_ = nullptr;
    std::unique_ptr<shell::Navigator> navigator_;
};

TEST_F(PrintCopiesDialogTest, CutPaperStepsByPairsAndShowsThePriceOfTheSheets) {
    // The dialog is already on top when startTask returns, so its controls can be read straight
    // away. The default of 3 shows as 4 prints, which are 2 sheets at 150, so 300.
    auto chosen =
        startTask(showPrintCopiesDialog(home_, strings_, true, 3, 7, QStringLiteral("Print"), 150));
    EXPECT_EQ(dialog()->objectName(), QStringLiteral("printCopiesDialog"));
    EXPECT_EQ(text("printCopiesCount"), QStringLiteral("4"));
    EXPECT_EQ(text("printCopiesMaximum"), strings_.uiPrintCopiesMaximum(6));
    EXPECT_EQ(text("printCopiesCutNote"), strings_.uiPrintCutNote());
    EXPECT_EQ(text("print-copies-total"), strings_.paymentTotal(price(300)));
    EXPECT_EQ(control<QPushButton>("printCopiesConfirm")->text(),
              strings_.paymentPayTotal(price(300)));
    EXPECT_TRUE(control("printCopiesMinus")->isEnabled());

    click("printCopiesPlus");
    EXPECT_EQ(text("printCopiesCount"), QStringLiteral("6"));
    EXPECT_FALSE(control("printCopiesPlus")->isEnabled());
    EXPECT_EQ(text("print-copies-total"), strings_.paymentTotal(price(450)));
    click("printCopiesPlus"); // disabled: nothing
    EXPECT_EQ(text("printCopiesCount"), QStringLiteral("6"));
    click("printCopiesMinus");
    EXPECT_EQ(text("printCopiesCount"), QStringLiteral("4"));

    click("printCopiesConfirm");
    // The result is the count after one step up and one down, taken from the confirmation and not
    // from the default of 3.
    EXPECT_EQ(chosen.finish(), 4);
    // Checks that the closed dialog has left the navigator.
    EXPECT_EQ(navigator_->topmostRoute(), home_);
}

TEST_F(PrintCopiesDialogTest, WithoutCutPaperOrPriceItPrintsByOnes) {
    // Leaves out the price and asks for 0 of 50 copies, which the choice turns into 1 of 20.
    auto chosen = startTask(
        showPrintCopiesDialog(home_, strings_, false, 0, 50, QStringLiteral("Extra copies")));
    EXPECT_EQ(text("printCopiesCount"), QStringLiteral("1"));
    EXPECT_EQ(text("printCopiesMaximum"), strings_.uiPrintCopiesMaximum(20));
    EXPECT_FALSE(control("printCopiesMinus")->isEnabled());
    // Searched directly, because control would record a failure for a widget that is meant to be
    // absent.
    EXPECT_EQ(dialog()->findChild<QLabel*>(QStringLiteral("print-copies-total")), nullptr);
    EXPECT_EQ(dialog()->findChild<QLabel*>(QStringLiteral("printCopiesCutNote")), nullptr);
    EXPECT_EQ(control<QPushButton>("printCopiesConfirm")->text(), strings_.uiPrintCopiesConfirm());
    EXPECT_EQ(control<QPushButton>("printCopiesCancel")->text(), strings_.tutorialPickerCancel());
    click("printCopiesPlus");
    click("printCopiesPlus");
    EXPECT_EQ(text("printCopiesCount"), QStringLiteral("3"));
    click("printCopiesConfirm");
    EXPECT_EQ(chosen.finish(), 3);
}

// Three ways to leave without confirming; each must end the waiting coroutine with none.
TEST_F(PrintCopiesDialogTest, CancelDismissAndAVanishedScreenGiveNone) {
    auto cancelled = startTask(showPrintCopiesDialog(home_, strings_, false, 2, 5, "Print"));
    // Raises the count from 2 to 3 first, so that none proves the change was discarded.
    click("printCopiesPlus");
    click("printCopiesCancel");
    EXPECT_EQ(cancelled.finish(), std::nullopt);

    auto dismissed = startTask(showPrintCopiesDialog(home_, strings_, false, 2, 5, "Print"));
    // A point near the window's corner lies outside the dialog, so the child found there is the
    // backdrop.
    QWidget* scrim = navigator_->childAt(QPoint(10, 10));
    ASSERT_NE(scrim, nullptr);
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(dismissed.finish(), std::nullopt);

    // The dialog's context is this pushed page rather than home_, so the page can be destroyed
    // while the navigator lives on.
    auto* page = new QWidget;
    auto pushed = startTask(navigator_->push(page));
    auto vanished = startTask(showPrintCopiesDialog(page, strings_, true, 2, 8, "Print"));
    // The task must still be waiting here; otherwise the none below would not come from the
    // deletion.
    ASSERT_FALSE(vanished.done());
    delete page;
    EXPECT_EQ(vanished.finish(), std::nullopt);
    // Deleting the page also ends the push that was waiting for it.
    EXPECT_EQ(pushed.finish(), std::nullopt);
}

TEST_F(PrintCopiesDialogTest, ScreenshotWithAPrice) {
    // 4 prints are 2 sheets, so a unit price of 15000 shows a total of 30000.
    auto chosen = startTask(showPrintCopiesDialog(home_, strings_, true, 3, 7,
                                                  QStringLiteral("Print extra copies"), 15000));
    const QImage image =
        mivo::testing::grabScreenshot(*navigator_, QSize(900, 700), QStringLiteral("admin"),
                                      QStringLiteral("print-copies-dialog"));
    // The total is red, between the stepper row and the maximum.
    auto* total = control<QLabel>("print-copies-total");
    // Label positions are relative to their parents and the image shows the whole navigator, so
    // the boxes are mapped to its coordinates before they are compared.
    const QRect totalBox(total->mapTo(navigator_.get(), QPoint()), total->size());
    // Passing the label's own box keeps the same colour elsewhere in the picture from satisfying
    // the check.
    EXPECT_TRUE(mivo::testing::boundingBoxOf(image, shell::themeColors().primary, 40, totalBox));
    const QRect minus(control("printCopiesMinus")->mapTo(navigator_.get(), QPoint()),
                      QSize(72, 72));
    const QRect plus(control("printCopiesPlus")->mapTo(navigator_.get(), QPoint()), QSize(72, 72));
    EXPECT_EQ(minus.top(), plus.top());
    EXPECT_LT(minus.bottom(), totalBox.top());
    EXPECT_LT(totalBox.bottom(),
              control("printCopiesMaximum")->mapTo(navigator_.get(), QPoint()).y());
    // Closes the dialog so that the task ends before the fixture is torn down.
    click("printCopiesCancel");
    EXPECT_EQ(chosen.finish(), std::nullopt);
}

} // namespace
} // namespace mivo::admin
