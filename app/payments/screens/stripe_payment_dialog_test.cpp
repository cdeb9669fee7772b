// The QR payment dialog as the guest screen opens it, over a page in a navigator: what it
// yields, that only the panel's end closes it, and the screenshots with their layout facts (the
// QR code in the screenshot decodes to the checkout's address).
#include "app/payments/screens/home_page_for_test.h"
#include "app/payments/screens/stripe_checkout_code.h"
#include "app/payments/screens/stripe_payment_dialog.h"
#include "app/payments/screens/stripe_payment_panel_fixture_for_test.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "testing/qr_reader.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace mivo::payments {
namespace {

using mivo::testing::startTask;
using Outcome = StripePaymentOutcome;

// Stands a navigator with a home page on screen and opens the dialog over it. A test calls open()
// first, since the helpers below reach the panel through dialog_, and ends the dialog before it
// finishes the started task.
class QrDialogTest : public QrPanelFixture {
  public:
    QrDialogTest() {
        home_ = screens_test::headedHomePage(QStringLiteral("Your photo"));
        navigator_ = std::make_unique<shell::Navigator>(home_);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, QSize(1280, 800)));
    }

    // The poll and call-staff intervals keep their defaults. Tests read them back from the panel's
    // state and fire the timers for that interval by hand, so nothing waits two seconds or two
    // minutes.
    StripePaymentDialogParameters dialogParameters() {
        StripePaymentDialogParameters out;
        out.client = &client_;
        out.amountMinor = 5000;
        out.authorizeRelease = [this]() -> QCoro::Task<bool> {
            ++authorizeCalls_;
            co_return authorize_;
        };
        return out;
    }

    // Opens the dialog over the page; the panel's state is reached through it.
    mivo::testing::StartedTask<std::optional<Outcome>> open() {
        // The page is the context, as for the guest screen. The task is still running when
        // startTask returns, with the dialog already on top, which is what the lookup below relies
        // on.
        auto shown =
            startTask(showStripePaymentDialog(home_, dialogParameters(), timers_, strings_));
        dialog_ = qobject_cast<StripePaymentDialog*>(navigator_->topmostRoute());
        EXPECT_NE(dialog_, nullptr);
        return shown;
    }
    StripePaymentPanel* panel() { return dialog_->panel(); }
    StripePaymentPanelState& dialogState() { return panel()->state(); }
    // True for a failed creation too, so a test that needs one of the two asserts which it got.
    bool dialogCreated() {
        return waitUntil([&] { return dialogState().checkout() || dialogState().createFailed(); });
    }
    QPushButton* dialogButton(const char* name) {
        return panel()->findChild<QPushButton*>(QLatin1String(name));
    }
    // A widget's box in the navigator's coordinates, so that boxes from different parents can be
    // compared with each other and with places in a screenshot of the navigator.
    QRect inWindow(const QWidget* widget) {
        return QRect(widget->mapTo(navigator_.get(), QPoint(0, 0)), widget->size());
    }

    QWidget* home_ = nullptr;
    std::unique_ptr<shell::Navigator> navigator_;
    // Set by open(). The dialog deletes itself on closing, so this and the helpers that go through
    // it are for use while it is open.
    StripePaymentDialog* dialog_ = nullptr;
};

// One way for the panel to end. The step is a plain function pointer, so its lambda captures
// nothing and gets the running test as its argument.
struct DialogCase {
    const char* name;
    void (*end)(QrDialogTest& test);
    Outcome outcome;
};

// GoogleTest finds this by its name and prints the case's name instead of the struct's raw bytes.
void PrintTo(const DialogCase& row, std::ostream* out) {
    *out << row.name;
}

class QrDialogCaseTest : public QrDialogTest, public ::testing::WithParamInterface<DialogCase> {};

const DialogCase kDialogCases[] = {
    {"Paid",
     [](QrDialogTest& t) {
         // The checkout turns paid in the cloud first; the panel learns of it from the poll that
         // the fired timer starts.
         t.cloud_.moveCheckout(t.dialogState().checkout()->sessionId.toStdString(), "paid");
         t.timers_.fire(t.dialogState().parameters().pollInterval);
     },
     Outcome::paid},
    {"Cancelled", [](QrDialogTest& t) { t.dialogButton("stripe-cancel")->click(); },
     Outcome::cancelled},
    {"StaffReleased",
     [](QrDialogTest& t) {
         // The release button comes in once the call-staff time has passed, so that timer is fired
         // before the click.
         t.timers_.fire(t.dialogState().parameters().callStaffAfter);
         t.dialogButton("stripe-release")->click();
     },
     Outcome::staffReleased},
};

// Covers the whole path of an outcome: from the panel to the dialog, through the queued close, and
// out of the awaited task. Afterwards the page is on top again.
TEST_P(QrDialogCaseTest, YieldsThePanelsOutcome) {
    auto shown = open();
    ASSERT_TRUE(dialogCreated());
    // dialogCreated() also accepts a failed creation, and the paid case reads the checkout's
    // session id.
    ASSERT_TRUE(dialogState().checkout());
    GetParam().end(*this);
    EXPECT_EQ(shown.finish(), std::optional<Outcome>(GetParam().outcome));
    EXPECT_EQ(navigator_->topmostRoute(), home_);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, QrDialogCaseTest, ::testing::ValuesIn(kDialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Three things must hold after the attempts: the task has not ended, the dialog is still on top,
// and the panel has not closed its payment. The cancel button then shows that the regular way out
// still works.
TEST_F(QrDialogTest, EscapeAndATapBesideItLeaveItOpen) {
    auto shown = open();
    ASSERT_TRUE(dialogCreated());
    // A fatal assertion inside a helper ends just the helper; the wrapper makes it end this test
    // as well.
    ASSERT_NO_FATAL_FAILURE(screens_test::tryToLeave(*navigator_, *dialog_));
    EXPECT_FALSE(shown.done());
    EXPECT_EQ(navigator_->topmostRoute(), dialog_);
    EXPECT_FALSE(dialogState().closed());
    dialogButton("stripe-cancel")->click();
    EXPECT_EQ(shown.finish(), std::optional<Outcome>(Outcome::cancelled));
}

// The dialog's box: at most 520 wide, the panel 32 pixels inside it, a low window scrolls.
TEST_F(QrDialogTest, BoxMarginAndScrolling) {
    auto shown = open();
    ASSERT_TRUE(dialogCreated());
    // The layout settles over several events. The wait's result is dropped, because the checks
    // after it report the actual numbers if it ran out: 520 less 32 on each side is 456.
    waitUntil([&] { return panel()->width() == 520 - 64; });
    EXPECT_EQ(dialog_->width(), 520);
    EXPECT_EQ(panel()->mapTo(dialog_, QPoint(0, 0)), QPoint(32, 32));
    EXPECT_EQ(panel()->width(), 520 - 64);

    // Too low for the panel with its margins, so the dialog has to stay within the window and the
    // scroll bar has to get a range.
    navigator_->resize(1280, 420);
    auto* scroll = dialog_->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; });
    EXPECT_LE(dialog_->height(), 420);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the panel scrolls in a low window";
    dialogButton("stripe-cancel")->click();
    EXPECT_TRUE(shown.finish().has_value());
}

// Retry, cancel and release together are wider than the box: they stand one above the other,
// each whole inside it.
TEST_F(QrDialogTest, ThreeButtonsStayInsideTheBox) {
    // The failed creation brings in the retry button and the fired call-staff timer the release
    // button; with cancel that makes all three visible at once.
    cloud_.failNext("POST", "/guestPayment", 500);
    auto shown = open();
    ASSERT_TRUE(dialogCreated());
    timers_.fire(dialogState().parameters().callStaffAfter);
    // The box follows the panel through a few posted layout requests.
    waitUntil([&] { return inWindow(dialog_).contains(inWindow(dialogButton("stripe-release"))); });
    const QRect box = inWindow(dialog_);
    std::vector<QRect> buttons;
    for (const char* name : {"stripe-retry", "stripe-cancel", "stripe-release"}) {
        QPushButton* each = dialogButton(name);
        ASSERT_TRUE(each->isVisible()) << name;
        buttons.push_back(inWindow(each));
        EXPECT_TRUE(box.contains(buttons.back()))
            << name << " at " << buttons.back().x() << "," << buttons.back().y() << " "
            << buttons.back().width() << "x" << buttons.back().height() << " in " << box.x() << ","
            << box.y() << " " << box.width() << "x" << box.height();
    }
    // Compares each pair once: 0 with 1, 0 with 2, and 1 with 2.
    for (std::size_t a = 0; a < buttons.size(); ++a) {
        for (std::size_t b = a + 1; b < buttons.size(); ++b) {
            EXPECT_FALSE(buttons[a].intersects(buttons[b])) << a << " and " << b;
        }
    }
    dialogButton("stripe-cancel")->click();
    EXPECT_EQ(shown.finish(), std::optional<Outcome>(Outcome::cancelled));
}

class QrDialogScreenshotTest : public QrDialogTest {
  public:
    // The white square of the code, found inside the dialog.
    std::optional<QRect> whiteSquare(const QImage& image) {
        // The bounding box takes in all near-white pixels of the dialog, so it matches the code's
        // square only as long as nothing else in there is that white.
        return mivo::testing::boundingBoxOf(image, Qt::white, 2, inWindow(dialog_));
    }
    // The picture has the window's own size, 1280 by 800, so boxes from inWindow() can be used on
    // it unchanged.
    QImage grab(const char* name) {
        return mivo::testing::grabScreenshot(*navigator_, QSize(1280, 800),
                                             QStringLiteral("payments"), QLatin1String(name));
    }
    // Being visible is not enough for a widget in a scroll area, which may be clipped or scrolled
    // away, so its box must also lie within the dialog and the picture.
    void expectInsideTheDialog(const QWidget* widget, const QImage& image) {
        const QRect box = inWindow(widget);
        EXPECT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        EXPECT_TRUE(inWindow(dialog_).contains(box)) << widget->objectName().toStdString();
        EXPECT_TRUE(image.rect().contains(box)) << widget->objectName().toStdString();
    }
};

TEST_F(QrDialogScreenshotTest, Checkout) {
    auto shown = open();
    ASSERT_TRUE(dialogCreated());
    ASSERT_TRUE(dialogState().checkout());
    const QImage image = grab("qr-panel-checkout");
    const std::optional<QRect> square = whiteSquare(image);
    ASSERT_TRUE(square.has_value());
    EXPECT_EQ(square->size(), QSize(320, 320));
    // Measured from the picture and from the widget's geometry, the square must be the same: the
    // white reaches right to the widget's edges.
    EXPECT_EQ(*square, inWindow(panel()->findChild<StripeCheckoutCode*>()));
    // The quiet border: a white frame 16 pixels wide round the modules.
    EXPECT_DOUBLE_EQ(
        mivo::testing::shareOfColour(image, square->adjusted(0, 0, 0, -304), Qt::white), 1.0);
    // Taking 304 off a side of 320 leaves a strip of 16 pixels: the top one above, the left one
    // here.
    EXPECT_DOUBLE_EQ(
        mivo::testing::shareOfColour(image, square->adjusted(0, 0, -304, 0), Qt::white), 1.0);
    // The modules' area inside the border; more than a quarter of it black means that a code was
    // really drawn.
    EXPECT_GT(mivo::testing::shareOfColour(image, square->adjusted(16, 16, -16, -16), Qt::black),
              0.25);
    // Exactly one code in the whole window, and it reads as the address the panel holds.
    EXPECT_EQ(mivo::testing::readQrCodes(image),
              std::vector<std::string>{dialogState().checkout()->url.toStdString()});
    expectInsideTheDialog(dialogButton("stripe-cancel"), image);
    // Both buttons belong to later situations: retry to a failed creation, release to the time
    // after the call-staff delay.
    EXPECT_FALSE(dialogButton("stripe-retry")->isVisible());
    EXPECT_FALSE(dialogButton("stripe-release")->isVisible());
    dialogButton("stripe-cancel")->click();
    EXPECT_TRUE(shown.finish().has_value());
}

TEST_F(QrDialogScreenshotTest, FailedCreate) {
    cloud_.failNext("POST", "/guestPayment", 500);
    auto shown = open();
    ASSERT_TRUE(dialogCreated());
    ASSERT_TRUE(dialogState().createFailed());
    // The retry button joins the layout with the failure, and the dialog grows to fit it a few
    // events later, so the picture has to wait.
    waitUntil([&] { return inWindow(dialog_).contains(inWindow(dialogButton("stripe-retry"))); });
    const QImage image = grab("qr-panel-failed");
    const QRect code = inWindow(panel()->findChild<StripeCheckoutCode*>());
    // Without a checkout there is no address, and the code widget then paints no white ground. A
    // small share is still allowed.
    EXPECT_LT(mivo::testing::shareOfColour(image, code, Qt::white, 2), 0.01) << "no QR square";
    auto* failed = panel()->findChild<QLabel*>(QStringLiteral("stripe-failed"));
    expectInsideTheDialog(failed, image);
    // The failure text takes the place of the code, inside its square.
    EXPECT_TRUE(code.contains(inWindow(failed)));
    // The retry button, filled in the brand red, beside the cancel button.
    QPushButton* retry = dialogButton("stripe-retry");
    expectInsideTheDialog(retry, image);
    expectInsideTheDialog(dialogButton("stripe-cancel"), image);
    // Eight pixels are cut off each side to keep clear of the button's edge and corners, and 40
    // percent leaves room for the label drawn on the red.
    EXPECT_GT(mivo::testing::shareOfColour(image, inWindow(retry).adjusted(8, 8, -8, -8),
                                           shell::themeColors().primary, 12),
              0.4);
    // The cancel creates again, which works now, and cancels that checkout.
    dialogButton("stripe-cancel")->click();
    EXPECT_EQ(shown.finish(), std::optional<Outcome>(Outcome::cancelled));
}

TEST_F(QrDialogScreenshotTest, CallStaff) {
    auto shown = open();
    ASSERT_TRUE(dialogCreated());
    ASSERT_TRUE(dialogState().checkout());
    // Stands in for the guest waiting out the call-staff time; the line and the release button
    // appear with it.
    timers_.fire(dialogState().parameters().callStaffAfter);
    waitUntil([&] { return inWindow(dialog_).contains(inWindow(dialogButton("stripe-release"))); });
    const QImage image = grab("qr-panel-call-staff");
    auto* callStaff = panel()->findChild<QLabel*>(QStringLiteral("stripe-call-staff"));
    expectInsideTheDialog(callStaff, image);
    EXPECT_TRUE(callStaff->font().bold());
    expectInsideTheDialog(dialogButton("stripe-cancel"), image);
    expectInsideTheDialog(dialogButton("stripe-release"), image);
    EXPECT_GE(dialogButton("stripe-release")->height(), shell::kTonalButtonMinHeight);
    // Calling staff does not end the checkout: the guest can still scan the same code and pay.
    EXPECT_EQ(mivo::testing::readQrCodes(image),
              std::vector<std::string>{dialogState().checkout()->url.toStdString()});
    dialogButton("stripe-cancel")->click();
    EXPECT_TRUE(shown.finish().has_value());
}

} // namespace
} // namespace mivo::payments
