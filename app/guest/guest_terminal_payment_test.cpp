// Sessions paid at the card terminal, on the shown guest screen: the order dialog, the payment
// phase and its outcomes, the vend confirmed once the printer accepted the paid prints (or the
// download was uploaded to devcloud) and reversed when that fails, the approval that runs out
// during the countdown, and the result of a paid session, with their screenshots.
#include "app/design/screen_design_config.h"
#include "app/guest/ai_result_preview.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_payment_fixture_for_test.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/payment_price_text.h"
#include "app/payments/screens/guest_payment_view.h"
#include "testing/screenshots.h"

#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPushButton>

namespace mivo::guest {
namespace {

using namespace testing;
using mivo::testing::grabScreenshot;
using mivo::testing::runTask;
using payments::PaymentState;

// The capture op whose calls AnApprovalLostDuringTheCountdownEndsTheSessionAndSendsNothingMore
// counts, to show that no photo was taken after the approval was lost.
constexpr std::uint32_t kTakePhotoOp = kTakePhotoToPathsOp;

// Adds readers for the payment controller's state and for the drawn result screen to the payment
// fixture. Each reader looks its object up again on every call, so it can be polled in waitFor
// while the screen rebuilds its stage and in tests that open a new screen per row.
class TerminalSessionTest : public GuestPaymentTest {
  protected:
    PaymentState controllerState() const { return payments_->state(); }
    // Null while the stage has no such element, which the tests use both ways: they wait for a
    // button to appear and check that one is absent. The action is the tail of the element's name,
    // so "print" finds "result-button-print".
    DesignedButton* resultButton(const char* action) {
        return qobject_cast<DesignedButton*>(paymentScreen().stage().element(
            QStringLiteral("result-button-") + QLatin1String(action)));
    }
    // The preview is a widget inside a graphics proxy, so it takes two casts to reach it. A
    // missing element, another kind of widget and an image not yet loaded all read as false, which
    // lets the screenshot wait for a picture that is really there.
    bool resultDrawn() {
        auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
            paymentScreen().stage().element(QStringLiteral("result-preview")));
        auto* preview = proxy ? qobject_cast<AiResultPreview*>(proxy->widget()) : nullptr;
        return preview && !preview->shownImage().isNull();
    }
    // Takes minor units, as the payment settings do: 5000 is the amount the terminal is asked for
    // as 50.00. The text follows the screen's locale, so it can be compared with what the labels
    // show.
    QString price(std::int64_t minor) const {
        return payments::paymentPriceText(state().locale(), minor);
    }
};

// Follows one paid order of two prints from the request to its settlement, once with a printer
// that accepts the job and once with one that refuses it. The print reply is held back in between,
// so that the state before the settlement can be checked as well.
TEST_F(TerminalSessionTest, TwoPaidPrintsAreConfirmedOnlyOnceThePrinterAcceptedThem) {
    struct Row {
        const char* name;
        bool printerAccepts;
        const char* settlement;
        PaymentState ends;
    };
    // Settlement is the last command the terminal gets: D,END confirms the vend, D,END with -1
    // reverses it. The controller then ends in ready or in cancelled.
    const std::vector<Row> rows{
        {"accepted", true, "D,END", PaymentState::ready},
        {"refused", false, "D,END,-1", PaymentState::cancelled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The event prints three copies by itself; the paid order's two are printed instead.
        terminalEvent([](storage::EventSettingsUpdate& update) {
            update.autoPrintEnabled = true;
            update.autoPrintCopies = 3;
        });
        // The design offers filters on the result, which a paid session does not.
        design::Json design = design::ScreenDesignConfig::defaults().json();
        // Shown in the design on purpose: with the strip hidden there, its absence from the result
        // below would prove nothing about paid sessions.
        design["sharing"]["filter_strip"]["hidden"] = false;
        repository_->events().updateScreenDesignJson(QString::fromStdString(design.dump()));
        mivo::testing::TerminalSimulator& terminal = readyTerminal();
        // Sets the answer now, while the hold further down decides when it is delivered. The
        // event, the terminal and this reply are all in place before the screen is shown.
        core_.ok(kPrintPhotoOp, printJobReply(row.printerAccepts));
        showReady();
        startAndOrder(1);
        ASSERT_TRUE(passUntil([&] { return state().phase() == GuestBoothPhase::countdown; }))
            << guestFlowLog();
        // One more copy than the plain order: startAndOrder(0) asks for 50.00 in the other tests,
        // startAndOrder(1) for 60.00 here, and the job below prints 2 sheets.
        EXPECT_EQ(vendCommands(terminal), Commands{"D,REQ,60.00,1"});
        EXPECT_TRUE(state().awaitingDelivery());
        EXPECT_EQ(state().charge().mode, ChargeMode::terminal);

        // The sheets are counted from here, so the check needs just the one job this session adds,
        // whatever the list already holds.
        const std::size_t printsBefore = printedSheets().size();
        // Held before the capture is played: otherwise the printer could answer before the
        // unsettled state has been looked at.
        core_.hold(kPrintPhotoOp, true);
        playCapture();
        ASSERT_TRUE(waitFor([&] { return printedSheets().size() == printsBefore + 1; }));
        // Two sheets are the paid order; the event's own setting would have given three.
        EXPECT_EQ(printedSheets().back(), 2U);
        // The printer has not answered: the vend is neither confirmed nor reversed, and done
        // does nothing.
        QTest::qWait(150);
        // Still the request alone. A second command at this point would mean that the vend was
        // settled without knowing whether the prints came out.
        EXPECT_EQ(vendCommands(terminal).size(), 1U);
        EXPECT_EQ(controllerState(), PaymentState::approved);
        // Leaving now would drop the session while its vend is open, so the phase must stay at
        // result. The same call succeeds at the end of the accepted row.
        state().resultDone();
        EXPECT_EQ(state().phase(), GuestBoothPhase::result);
        // A paid session's result offers no filters, no print of its own, and no new session
        // while the terminal cannot take one; its paid prints show on the print button, busy
        // with its text, which takes no tap.
        EXPECT_EQ(state().filterChoice().session(), nullptr);
        EXPECT_FALSE(state().resultViewInputs().filters.has_value());
        ASSERT_TRUE(waitFor([&] { return resultButton("print") != nullptr; }));
        EXPECT_TRUE(resultButton("print")->isBusy());
        EXPECT_FALSE(resultButton("print")->isButtonEnabled());
        EXPECT_FALSE(resultButton("print")->label().isEmpty());
        EXPECT_EQ(resultButton("retake"), nullptr);

        // Lets the waiting reply through, accepted or refused as the row says. Only now may the
        // second command be sent.
        core_.hold(kPrintPhotoOp, false);
        ASSERT_TRUE(waitFor([&] { return vendCommands(terminal).size() == 2; }));
        EXPECT_EQ(vendCommands(terminal).back(), row.settlement);
        // Waited for separately, because the command reaches the terminal before the controller
        // has necessarily finished the transaction.
        ASSERT_TRUE(waitFor([&] { return controllerState() == row.ends; })) << payments_->message();
        EXPECT_FALSE(state().awaitingDelivery());
        ASSERT_TRUE(waitFor([&] { return resultButton("print") == nullptr; }));
        if (row.printerAccepts) {
            // The payment's history names what was delivered for it: the id of the session's
            // result photo. The optional is asserted first, as the next check dereferences it.
            ASSERT_TRUE(payments_->history().back().deliveryId.has_value());
            EXPECT_EQ(QString::fromStdString(*payments_->history().back().deliveryId),
                      state().session().resultRecord->photoId);
            ASSERT_TRUE(waitFor([&] { return resultButton("retake") != nullptr; }));
            // The new session is offered at the base price of 50.00, not at the 60.00 this guest
            // paid for two prints.
            EXPECT_EQ(resultButton("retake")->label(),
                      texts().paymentNewSession() + QStringLiteral(" • ") + price(5000));
            EXPECT_TRUE(resultButton("retake")->isEnabled());
            ASSERT_TRUE(waitFor([&] { return resultDrawn(); }));
            grabScreenshot(*navigator_, kPaymentScreen, QStringLiteral("guest"),
                           QStringLiteral("result-terminal"));
            // With the vend settled, done leads back to the start, which it refused to do while
            // the printer had not answered.
            state().resultDone();
            EXPECT_EQ(state().phase(), GuestBoothPhase::start);
        } else {
            // A refused print leaves the guest on the result with an error, rather than sending
            // them to the start without an explanation.
            EXPECT_EQ(state().statusText(), texts().paymentDeliveryFailed());
            EXPECT_EQ(state().status()->tone, GuestStatusTone::error);
            EXPECT_EQ(state().phase(), GuestBoothPhase::result);
        }
        // Closing the screen is a way out that reverses an open vend. This one is settled, so the
        // count must stay at the request and its one settlement.
        closeScreen();
        EXPECT_EQ(vendCommands(terminal).size(), 2U);
    }
}

TEST_F(TerminalSessionTest, ADigitalOnlyOrderIsConfirmedAfterItsUploadAndReversedWhenItFails) {
    // A terminal-charged event on a signed-in booth runs as a QR order; its digital-only
    // terminal order is therefore set up as the start leaves it, with the approval taken at the
    // terminal.
    for (const bool uploads : {true, false}) {
        SCOPED_TRACE(uploads ? "uploaded" : "upload failed");
        terminalEvent([](storage::EventSettingsUpdate& update) {
            update.printEnabled = false;
            update.qrEnabled = true;
        });
        mivo::testing::TerminalSimulator& terminal = readyTerminal();
        showReady(true);
        // No copies, so the upload is the only delivery that can settle this payment.
        const payments::PaymentOrder order{.copies = 0, .cutPaper = false};
        // Comes first, since the charge set up below describes an approval the controller must
        // already hold.
        ASSERT_TRUE(runTask(payments_->requestPayment(order)));
        GuestChargeState& charge = state().chargeData();
        charge.mode = ChargeMode::terminal;
        charge.terminal.order = order;
        charge.terminal.delivery = TerminalDelivery::awaiting;
        // The start would also have chosen the layout and planned the captures. Both are made here
        // for the same single photo, so that playCapture has a session to run.
        const design::NamedPrintLayout layout = photoLayout(QStringLiteral("single"), {1});
        GuestSessionData& session = state().sessionData();
        session.namedLayout = layout;
        session.layout = layout.layout();
        session.capturePlan = repository_->sessionPhotos().createLayoutCapturePlan({1});
        if (!uploads) {
            // Arranged before the capture, because the upload follows from it without another step
            // by the test.
            cloud_.failNext("POST", "uploadBoothPhoto", 500);
        }
        playCapture();
        // Two commands: the request sent by requestPayment and the settlement that follows the
        // upload's outcome.
        ASSERT_TRUE(passUntil([&] { return vendCommands(terminal).size() == 2; }))
            << guestFlowLog();
        EXPECT_EQ(vendCommands(terminal).back(), uploads ? "D,END" : "D,END,-1");
        ASSERT_TRUE(waitFor([&] {
            return controllerState() == (uploads ? PaymentState::ready : PaymentState::cancelled);
        })) << payments_->message();
        // Checked in both rounds: a failed upload must not fall back to printing either.
        EXPECT_TRUE(printedSheets().empty());
        EXPECT_FALSE(state().awaitingDelivery());
        if (uploads) {
            EXPECT_EQ(payments_->history().back().deliveryId,
                      state().session().resultRecord->photoId.toStdString());
        }
        closeScreen();
        EXPECT_EQ(vendCommands(terminal).size(), 2U);
    }
}

// Lets the controller's delivery window end before any photo is taken. The screen must give up the
// session by itself, and the vend must be reversed exactly once although several parties could do
// it.
TEST_F(TerminalSessionTest, AnApprovalLostDuringTheCountdownEndsTheSessionAndSendsNothingMore) {
    terminalEvent();
    mivo::testing::TerminalSimulator& terminal = readyTerminal();
    showReady();
    startAndOrder(0);
    ASSERT_TRUE(passUntil([&] { return state().phase() == GuestBoothPhase::countdown; }));
    ASSERT_TRUE(state().countdown().running());
    EXPECT_EQ(vendCommands(terminal), Commands{"D,REQ,50.00,1"});

    // The controller's delivery window runs out: it reverses the vend itself.
    clock_->advance(payments::PaymentController::kDeliveryWindow);
    // The clock is moved before the timer fires, so that code run by the timer and reading the
    // time finds the window over.
    timers_->fire(payments::PaymentController::kDeliveryWindow);
    // Nothing in the test asks the screen to leave: the lost approval alone stops the countdown
    // and brings back the start.
    ASSERT_TRUE(passUntil([&] { return state().phase() == GuestBoothPhase::start; }));
    EXPECT_FALSE(state().countdown().running());
    EXPECT_EQ(state().statusText(), texts().paymentDeliveryFailed());
    EXPECT_EQ(state().status()->tone, GuestStatusTone::error);
    EXPECT_FALSE(state().busy());
    EXPECT_FALSE(state().awaitingDelivery());
    EXPECT_TRUE(state().sessionAborted());
    // The screen is back at the start possibly before the terminal has dealt with the reversal, so
    // the controller's end is waited for on its own.
    ASSERT_TRUE(passUntil([&] { return controllerState() == PaymentState::cancelled; }));

    // The guest screen's own ways out add nothing: the countdown's timers, the return to the
    // start, the screen's close.
    timers_->fire(1000ms);
    timers_->fire(2500ms);
    state().returnToStart();
    closeScreen();
    QTest::qWait(200);
    // Compares the whole list after a pause, so a late second reversal or a stray confirmation
    // fails the test, not just a wrong last command.
    EXPECT_EQ(vendCommands(terminal), (Commands{"D,REQ,50.00,1", "D,END,-1"}));
    EXPECT_EQ(callsOf(kTakePhotoOp), 0U);
}

// Once the approval is in and nothing has been delivered, leaving must give the money back,
// whichever way the guest or the booth leaves.
TEST_F(TerminalSessionTest, LeavingWhileTheVendAwaitsDeliveryReversesIt) {
    struct Row {
        const char* name;
        // The rows call state() and closeScreen() when they run, not when the table is built, so
        // each acts on the screen its own round has shown.
        std::function<void()> leave;
    };
    const std::vector<Row> rows{
        {"the guest cancels the countdown", [&] { state().cancelCountdown(); }},
        {"the screen closes", [&] { closeScreen(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        terminalEvent();
        mivo::testing::TerminalSimulator& terminal = readyTerminal();
        showReady();
        startAndOrder(0);
        ASSERT_TRUE(passUntil([&] { return state().phase() == GuestBoothPhase::countdown; }));
        ASSERT_TRUE(state().awaitingDelivery());
        row.leave();
        ASSERT_TRUE(waitFor([&] { return vendCommands(terminal).size() == 2; }));
        EXPECT_EQ(vendCommands(terminal).back(), "D,END,-1");
        ASSERT_TRUE(waitFor([&] { return controllerState() == PaymentState::cancelled; }))
            << payments_->message();
        // In the second row the screen is closed already and this is a repeat. Neither row may
        // send a third command.
        closeScreen();
        EXPECT_EQ(vendCommands(terminal).size(), 2U);
    }
}

// The window ends while the print job is out of the screen's hands. The guest goes back to the
// start, but canStart() stays false until the job has an answer, so two sessions never share the
// printer.
TEST_F(TerminalSessionTest, AnApprovalLostWhileThePaidPrintRunsHoldsTheNextStartUntilItEnds) {
    terminalEvent();
    mivo::testing::TerminalSimulator& terminal = readyTerminal();
    showReady();
    startAndOrder(0);
    ASSERT_TRUE(passUntil([&] { return state().phase() == GuestBoothPhase::countdown; }));
    core_.hold(kPrintPhotoOp, true);
    playCapture();
    // The window may run out only once the job is under way; any earlier and this would repeat the
    // countdown's case.
    ASSERT_TRUE(waitFor([&] { return state().printing(); }));

    clock_->advance(payments::PaymentController::kDeliveryWindow);
    timers_->fire(payments::PaymentController::kDeliveryWindow);
    ASSERT_TRUE(waitFor([&] { return state().phase() == GuestBoothPhase::start; }));
    EXPECT_EQ(state().statusText(), texts().paymentDeliveryFailed());
    EXPECT_FALSE(state().canStart());
    ASSERT_TRUE(waitFor([&] { return controllerState() == PaymentState::cancelled; }));

    // The printer takes the job after all: nothing is confirmed, and a session may start again.
    core_.hold(kPrintPhotoOp, false);
    ASSERT_TRUE(passUntil([&] { return state().canStart(); })) << guestFlowLog();
    // The late acceptance must not add a D,END: the vend was reversed, and confirming it
    // afterwards would contradict what the terminal was told.
    EXPECT_EQ(vendCommands(terminal), (Commands{"D,REQ,50.00,1", "D,END,-1"}));
}

// Runs the ways a payment can come to nothing through one loop. Each row must bring the screen
// back to the start, idle and with its own status, and the terminal must have received exactly the
// row's commands.
TEST_F(TerminalSessionTest, APaymentThatIsNotTakenEndsAtStartWithItsStatus) {
    enum class Guest {
        pays,
        cancelsTheOrder,
        cancelsAtTheView,
        // The camera stops delivering frames while the guest orders: the approval finds no
        // preview.
        paysAsTheCameraFails,
        // The operator changes the terminal's settings while the order dialog is open.
        paysAfterTheSettingsChanged,
    };
    // The scenario is the terminal's behaviour, the guest value what happens on the screen.
    // Commands is the complete list expected, so an empty one means that the terminal was never
    // asked for money. The status is a function because the text is looked up in the screen's own
    // language when it is checked.
    struct Row {
        const char* name;
        Scenario scenario;
        Guest guest;
        std::function<QString(const l10n::AppLocalizations&)> status;
        GuestStatusTone tone;
        Commands commands;
    };
    // The terminal that hangs up leaves its payment for review: last.
    const std::vector<Row> rows{
        {"declined",
         Scenario::decline,
         Guest::pays,
         [](const l10n::AppLocalizations& t) { return t.paymentDeclined(); },
         GuestStatusTone::warning,
         {"D,REQ,50.00,1"}},
        {"order dialog cancelled",
         Scenario::approve,
         Guest::cancelsTheOrder,
         [](const l10n::AppLocalizations& t) { return t.paymentCancelled(); },
         GuestStatusTone::neutral,
         {}},
        {"cancelled while the terminal waits",
         Scenario::waitForCard,
         Guest::cancelsAtTheView,
         [](const l10n::AppLocalizations& t) { return t.paymentCancelled(); },
         GuestStatusTone::neutral,
         {"D,REQ,50.00,1", "D,REQ,-1"}},
        {"no preview after the approval",
         Scenario::approve,
         Guest::paysAsTheCameraFails,
         [](const l10n::AppLocalizations& t) { return t.paymentDeliveryFailed(); },
         GuestStatusTone::error,
         {"D,REQ,50.00,1", "D,END,-1"}},
        {"settings changed while ordering",
         Scenario::approve,
         Guest::paysAfterTheSettingsChanged,
         [](const l10n::AppLocalizations& t) { return t.paymentCancelled(); },
         GuestStatusTone::neutral,
         {}},
        {"terminal gone",
         Scenario::hangUp,
         Guest::pays,
         [](const l10n::AppLocalizations& t) { return t.paymentUnavailable(); },
         GuestStatusTone::error,
         {"D,REQ,50.00,1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        terminalEvent();
        mivo::testing::TerminalSimulator& terminal = readyTerminal(row.scenario);
        showReady();
        // These two get through the order dialog in the usual way. The others need it open, to
        // cancel it or to change something behind it before the button is pressed.
        if (row.guest == Guest::pays || row.guest == Guest::cancelsAtTheView) {
            startAndOrder(0);
        } else {
            state().beginSession();
            ASSERT_TRUE(passUntil([&] { return dialog<payments::GuestOrderDialog>() != nullptr; }));
            payments::GuestOrderDialog* order = dialog<payments::GuestOrderDialog>();
            if (row.guest == Guest::paysAsTheCameraFails) {
                // The frames stop before the order is paid, so the approval is already granted
                // when the preview turns out to be missing. That is why this row expects a request
                // and then a reversal.
                frames(std::nullopt);
            }
            if (row.guest == Guest::paysAfterTheSettingsChanged) {
                // The dialog was opened at 50.00 and the price is now 70.00. The payment must end
                // as cancelled with no command sent, neither at the old price nor at the new one.
                payments::PaymentConfig changed = payments_->config();
                changed.priceMinor = 7000;
                runTask(payments_->updateConfig(changed));
                // Waits until the terminal can be used again after the update, so that the payment
                // is turned down for the changed settings and not for a terminal that is still
                // connecting.
                ASSERT_TRUE(passUntil([&] { return payments_->canPay(); }));
            }
            click(order, row.guest == Guest::cancelsTheOrder ? "order-cancel" : "order-pay");
        }
        if (row.guest == Guest::cancelsAtTheView) {
            // The cancel is pressed only once the request has gone out and the terminal waits for
            // a card. Pressed sooner, there might be no request to withdraw, and the D,REQ,-1 the
            // row expects would not follow.
            ASSERT_TRUE(passUntil([&] {
                return state().phase() == GuestBoothPhase::payment &&
                       controllerState() == PaymentState::waitingForCard &&
                       vendCommands(terminal).size() == 1;
            }));
            payments::GuestPaymentView* view = paymentScreen().paymentView();
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(view->isVisible());
            EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("payment-view-price"))->text(),
                      price(5000));
            EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("payment-view-status"))->text(),
                      texts().paymentWaiting());
            grabScreenshot(*navigator_, kPaymentScreen, QStringLiteral("guest"),
                           QStringLiteral("payment-waiting"));
            click(view, "payment-view-cancel");
        }
        // Both parts are needed: the phase may be back at start while the payment's end is still
        // being worked on. The longer limit leaves room for the terminal that hangs up.
        ASSERT_TRUE(passUntil(
            [&] { return state().phase() == GuestBoothPhase::start && !state().busy(); }, 12s))
            << guestFlowLog();
        EXPECT_EQ(state().statusText(), row.status(texts()));
        EXPECT_EQ(state().status()->tone, row.tone);
        EXPECT_EQ(paymentScreen().paymentView(), nullptr);
        // No plan may be left behind, as no photo session was earned.
        EXPECT_FALSE(state().session().capturePlan.has_value());
        // The result is ignored on purpose: if the list never matches, the comparison below fails
        // and prints the commands that were sent.
        waitFor([&] { return vendCommands(terminal) == row.commands; });
        EXPECT_EQ(vendCommands(terminal), row.commands);
        // The terminal's last word is in before the screen's timers are fired at its close.
        ASSERT_TRUE(waitFor([&] {
            // The terminal that hung up leaves its transaction pending for good, so needsReview
            // counts as an end too; without it that row would wait in vain.
            return !payments_->pendingTransaction() ||
                   controllerState() == PaymentState::needsReview;
        }));
        closeScreen();
    }
}

} // namespace
} // namespace mivo::guest
