// The order dialog: its rules driven by clicks with what it shows checked, the order it gives
// through the navigator, and its screenshot.
#include "app/l10n/localizations.h"
#include "app/payments/payment_price_text.h"
#include "app/payments/screens/guest_order_dialog.h"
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

namespace mivo::payments {
namespace {

using mivo::testing::startTask;

// Prices that tell the lines apart: 50 for the smallest order, 10 for each further print, 40
// for digital only.
PaymentConfig settings(int maxPrintCopies) {
    // Only the maximum varies between tests; the prices are the defaults that the expected totals
    // below rely on.
    PaymentConfig config = PaymentConfig::defaults();
    config.maxPrintCopies = maxPrintCopies;
    return config;
}

class GuestOrderDialogTest : public ::testing::Test {
  protected:
    // The dialog takes fonts and colours from the theme while it is built, so the theme is applied
    // before each test creates one.
    void SetUp() override { shell::applyTheme(*qApp); }

    template <typename W = QWidget>
    static W* find(const QWidget* dialog, const char* name) {
        W* found = dialog->findChild<W*>(QLatin1String(name));
        // An EXPECT, since a googletest ASSERT cannot be used in a function that returns a value.
        // The name in the message tells which control is missing.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void click(const QWidget* dialog, const char* name) {
        QTest::mouseClick(find<QPushButton>(dialog, name), Qt::LeftButton);
    }
    static bool shown(const QWidget* dialog, const char* name) {
        // isVisible is also false while a parent is hidden, so the dialog has to be on screen
        // before this is asked.
        return find(dialog, name)->isVisible();
    }
    static bool enabled(const QWidget* dialog, const char* name) {
        return find(dialog, name)->isEnabled();
    }
    // Reads labels and push buttons alike; a control of another type has no text here.
    static QString text(const QWidget* dialog, const char* name) {
        const QWidget* widget = find(dialog, name);
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            return label->text();
        }
        return qobject_cast<const QPushButton*>(widget)->text();
    }
    static QString price(std::int64_t minor) { return paymentPriceText(u"en", minor); }

    const l10n::AppLocalizations& strings_ = l10n::lookupAppLocalizations(u"en");
};

TEST_F(GuestOrderDialogTest, CutPaperMovesByWholeSheets) {
    // The maximum of 7 is odd on purpose: with steps of 2 the copies can be 2, 4 and 6, and the
    // last print is out of reach.
    GuestOrderDialog dialog(settings(7), true, true, true, strings_);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.width(), GuestOrderDialog::kWidth);
    EXPECT_EQ(text(&dialog, "order-title"), QStringLiteral("How many printed copies?"));

    EXPECT_EQ(text(&dialog, "order-copies"), QStringLiteral("2"));
    EXPECT_FALSE(enabled(&dialog, "order-less"));
    EXPECT_TRUE(enabled(&dialog, "order-more"));
    EXPECT_EQ(text(&dialog, "order-maximum"), QStringLiteral("Maximum: 6"));
    EXPECT_TRUE(shown(&dialog, "order-cut-note"));
    EXPECT_EQ(text(&dialog, "order-included"), QStringLiteral("Included printed copies: 2"));
    EXPECT_EQ(text(&dialog, "order-extra-price"),
              QStringLiteral("Each additional printed copy: ") + price(1000));
    // The smallest printed order, here 2 copies, costs 5000 minor units with both prints included.
    EXPECT_EQ(text(&dialog, "order-total"), price(5000));
    EXPECT_EQ(text(&dialog, "order-pay"), QStringLiteral("Pay ") + price(5000));

    click(&dialog, "order-more");
    EXPECT_EQ(text(&dialog, "order-copies"), QStringLiteral("4"));
    EXPECT_TRUE(enabled(&dialog, "order-less"));
    // 4 copies are 2 more than the included pair, so the total is 5000 + 2000 = 7000.
    EXPECT_EQ(text(&dialog, "order-total"), price(5000 + 2 * 1000));
    click(&dialog, "order-more");
    EXPECT_EQ(text(&dialog, "order-copies"), QStringLiteral("6"));
    EXPECT_FALSE(enabled(&dialog, "order-more")) << "8 would pass the maximum of 7";
    // A disabled button ignores the click, so the number stays at 6.
    click(&dialog, "order-more");
    EXPECT_EQ(text(&dialog, "order-copies"), QStringLiteral("6"));
    EXPECT_EQ(text(&dialog, "order-prints"), QStringLiteral("\u2713  6 printed copies"));
    // 6 copies are 4 beyond the included pair: 5000 + 4000 = 9000.
    EXPECT_EQ(text(&dialog, "order-total"), price(5000 + 4 * 1000));

    click(&dialog, "order-digital");
    for (const char* line : {"order-stepper", "order-maximum", "order-cut-note", "order-included",
                             "order-extra-price"}) {
        EXPECT_FALSE(shown(&dialog, line)) << line;
    }
    EXPECT_EQ(text(&dialog, "order-total"), price(4000));
    // With digital only, the chip offers the step of 2 again instead of the earlier 6, and loses
    // its check mark.
    EXPECT_EQ(text(&dialog, "order-prints"), QStringLiteral("2 printed copies"));
    EXPECT_EQ(dialog.order().copies, 0);

    // Returning to prints starts from one step, because choosing digital has set the copies to 0.
    click(&dialog, "order-prints");
    EXPECT_EQ(text(&dialog, "order-copies"), QStringLiteral("2"));
    EXPECT_TRUE(shown(&dialog, "order-stepper"));
    // This dialog lives on the stack without delete-on-close, so its result and order can still be
    // read after pay closes it.
    click(&dialog, "order-pay");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.order().copies, 2);
    EXPECT_TRUE(dialog.order().cutPaper);
}

TEST_F(GuestOrderDialogTest, WholePrintsMoveByOne) {
    // Without cut paper the step is 1, so the odd maximum of 3 can be reached.
    GuestOrderDialog dialog(settings(3), false, true, false, strings_);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(shown(&dialog, "order-digital"));
    EXPECT_FALSE(shown(&dialog, "order-cut-note"));
    EXPECT_EQ(text(&dialog, "order-copies"), QStringLiteral("1"));
    EXPECT_EQ(text(&dialog, "order-maximum"), QStringLiteral("Maximum: 3")) << "odd is kept";
    click(&dialog, "order-more");
    click(&dialog, "order-more");
    EXPECT_EQ(text(&dialog, "order-copies"), QStringLiteral("3"));
    EXPECT_FALSE(enabled(&dialog, "order-more"));
    click(&dialog, "order-less");
    EXPECT_EQ(text(&dialog, "order-copies"), QStringLiteral("2"));
    // One copy is included here, so 2 copies add a single further print: 5000 + 1000 = 6000.
    EXPECT_EQ(text(&dialog, "order-total"), price(5000 + 1000));
}

// Through the navigator, as the guest screen opens it: a tap outside leaves it open, pay gives
// the order, cancel gives none.
TEST_F(GuestOrderDialogTest, GivesTheOrderOrNone) {
    auto* home = new QWidget;
    shell::Navigator navigator(home);
    ASSERT_TRUE(mivo::testing::showExposed(navigator, QSize(1280, 800)));

    // The task runs until it waits for the dialog, so the dialog is already the topmost route on
    // the next line.
    auto digitalOnly =
        startTask(showGuestOrderDialog(home, settings(6), true, false, true, strings_));
    QWidget* first = navigator.topmostRoute();
    ASSERT_EQ(first->objectName(), QStringLiteral("guestOrderDialog"));
    EXPECT_EQ(text(first, "order-title"), QStringLiteral("Digital only"));
    EXPECT_FALSE(shown(first, "order-prints"));
    EXPECT_TRUE(shown(first, "order-digital"));
    // With prints not offered the order starts at 0 copies, which hides the stepper without any
    // click.
    EXPECT_FALSE(shown(first, "order-stepper"));
    // Centred in 1280, a dialog 560 wide covers about 360 to 920 across, so this point is well
    // outside it.
    QTest::mouseClick(navigator.childAt(QPoint(20, 20)), Qt::LeftButton, {}, QPoint(20, 20));
    // The event loop runs for a moment, so that a wrongly closed dialog would have finished the
    // task before the check.
    QTest::qWait(10);
    EXPECT_FALSE(digitalOnly.done()) << "a tap outside does not close it";
    click(first, "order-pay");
    // The dialog deletes itself on closing, so the order is read from the task's result and no
    // longer from the dialog.
    const std::optional<PaymentOrder> paid = digitalOnly.finish();
    ASSERT_TRUE(paid.has_value());
    EXPECT_EQ(paid->copies, 0);

    auto cancelled =
        startTask(showGuestOrderDialog(home, settings(6), false, true, true, strings_));
    click(navigator.topmostRoute(), "order-cancel");
    EXPECT_EQ(cancelled.finish(), std::nullopt);
    // After both dialogs have closed, the navigator is back at the home widget, with no dialog
    // route left above it.
    EXPECT_EQ(navigator.topmostRoute(), home);
}

// The screenshot: the dialog's surface 560 wide and centred, the pay button in the brand red.
TEST_F(GuestOrderDialogTest, Screenshot) {
    auto* home = new QWidget;
    shell::Navigator navigator(home);
    auto order = startTask(showGuestOrderDialog(home, settings(7), true, true, true, strings_));
    const QSize size(1280, 800);
    const QImage shot = mivo::testing::grabScreenshot(navigator, size, QStringLiteral("payments"),
                                                      QStringLiteral("guest-order-dialog"));
    const shell::ThemeColors& colours = shell::themeColors();
    // The dialog is found in the image by its surface colour, so its width and place are measured
    // as drawn rather than read from the widget.
    const std::optional<QRect> box =
        mivo::testing::boundingBoxOf(shot, colours.surfaceContainerHigh, 4);
    ASSERT_TRUE(box.has_value());
    EXPECT_NEAR(box->width(), GuestOrderDialog::kWidth, 2);
    EXPECT_NEAR(box->center().x(), size.width() / 2, 2);
    // The search for the brand colour is limited to the dialog's box, so the same colour elsewhere
    // in the window does not count.
    const std::optional<QRect> red = mivo::testing::boundingBoxOf(shot, colours.primary, 8, *box);
    ASSERT_TRUE(red.has_value()) << "the pay button";
    EXPECT_GT(red->center().x(), box->center().x()) << "pay on the right";
    // Cancelling lets the waiting task finish before the navigator is destroyed at the end of the
    // test.
    click(navigator.topmostRoute(), "order-cancel");
    EXPECT_EQ(order.finish(), std::nullopt);
}

} // namespace
} // namespace mivo::payments
