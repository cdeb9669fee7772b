// Events paid before the photo, on the shown guest screen against devcloud's guest payment
// function: the prepayment phase and its panel, the prepaid session's attempts and the hidden
// download while its order is undelivered, the order printed at done or at the still-here
// countdown's end, the staff discard, the printer refusing the prepayment, and the prepaid
// session restored (or dropped) at the next start, with a checkout left pending reconciled.
#include "app/guest/guest_payment_fixture_for_test.h"
#include "app/guest/guest_prepaid_session.h"
#include "app/guest/guest_printer_watch.h"
#include "app/guest/guest_result_idle.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/payment_price_text.h"
#include "app/payments/prepaid_qr_session_store.h"
#include "app/payments/screens/guest_prepayment_panel.h"
#include "app/payments/screens/prepayment_view.h"
#include "app/payments/stripe_guest_payment_client.h"
#include "app/shell/live_preview.h"
#include "app/shell/pin_pad_dialog.h"
#include "testing/screenshots.h"

#include <QDir>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPushButton>
#include <filesystem>

namespace mivo::guest {
namespace {

using namespace testing;
using mivo::testing::grabScreenshot;
using mivo::testing::runTask;
using payments::GuestQrOrder;
using payments::PendingQrCheckout;
using payments::PrepaidQrSession;

// In minor units; the log check for amount_minor=5000 in the first test depends on this value and
// on a quantity of one.
constexpr std::int64_t kPrice = 5000;

// Adds to the payment fixture a prepaid event, direct access to the prepaid store, and the guest's
// steps from the start to a result. A test sets up the event and the store first and opens the
// screen afterwards, because the restore runs with the screen's first load.
class PrepaidSessionTest : public GuestPaymentTest {
  protected:
    // A current event paid by QR before the photo, with the edit; one single-photo layout.
    void prepaidEvent(const std::function<void(storage::EventSettingsUpdate&)>& edit = {}) {
        // Both levels are set: the booth gives the price and the event asks for payment before the
        // photo. The test's own edit runs last, so it can override any of these values.
        setBoothQrPayment(payments::BoothQrPayment({.enabled = true, .priceMinor = kPrice}));
        createEvent([&](storage::EventSettingsUpdate& update) {
            update.qrPayment =
                payments::EventQrPayment({.mode = payments::EventPaymentMode::paid,
                                          .timing = payments::EventPaymentTiming::beforePhoto,
                                          .attempts = 3,
                                          .method = payments::EventPaymentMethod::qr});
            if (edit) {
                edit(update);
            }
        });
        // The layout's id is the one order() names, so stored orders and the screen's selection
        // refer to the same layout.
        useLayouts({photoLayout(QStringLiteral("single"), {1})});
    }
    // Reads the current event unchecked, so prepaidEvent has to run first; session() depends on
    // this too unless it is given another event.
    QString eventId() const { return repository_->events().loadAdminSnapshot().currentEvent->id; }
    GuestQrOrder order(int quantity = 1) const {
        return GuestQrOrder{
            .layoutId = QStringLiteral("single"), .unitPriceMinor = kPrice, .quantity = quantity};
    }
    // The age is subtracted from the test clock, so a session can be placed exactly at the edge of
    // the two hours. Naming another event makes one that the current event must not accept.
    PrepaidQrSession session(int used, std::chrono::system_clock::duration age,
                             std::optional<QString> event = std::nullopt) const {
        return PrepaidQrSession({.eventId = event.value_or(eventId()),
                                 .order = order(),
                                 .attemptsTotal = 3,
                                 .attemptsUsed = used,
                                 .paidAt = clock_->now() - age});
    }
    // Asks the store itself rather than the screen, so a test can tell what would survive a
    // restart from what is merely held in the state.
    std::optional<PrepaidQrSession> storedSession() { return runTask(prepaid_->load()); }
    std::optional<PendingQrCheckout> storedPending() { return runTask(prepaid_->loadPending()); }
    // A checkout devcloud made for the booth's operator, as the panel would have.
    QString newCheckout() {
        // Uses a client of its own with the operator's tokens, so the checkout exists before any
        // screen is open, as if it were left over from an earlier run.
        payments::StripeGuestPaymentClient::Auth auth;
        auth.currentToken = currentToken();
        auth.refreshToken = refreshToken();
        payments::StripeGuestPaymentClient client(
            std::move(auth), QUrl(cloud::testsupport::qs(cloud_.guestPaymentUrl())));
        const QString id =
            runTask(client.create(kPrice, QStringLiteral("stripe"), payments::newStripeRequestId()))
                .sessionId;
        client.close();
        return id;
    }

    // The screen shown signed in, ready to start once the first load (with its restore, which
    // may ask devcloud) and the camera preparation after it are done.
    void openScreen() {
        // The camera must answer before the screen is built, because the wait at the end needs the
        // camera preparation to have succeeded.
        goodCamera(sceneJpeg());
        auto* screen = new GuestBoothScreen(environment(true));
        navigator_ = std::make_unique<shell::Navigator>(screen);
        navigator_->resize(kPaymentScreen);
        navigator_->show();
        shownScreen_ = screen;
        shown_ = &screen->state();
        settle();
        // Waiting for canStart also waits for the restore, so tests may look at the restored or
        // dropped session right after this. A failed ASSERT in a helper leaves only the helper;
        // the test itself goes on.
        ASSERT_TRUE(passUntil([&] { return shown_->canStart(); })) << guestFlowLog();
    }

    payments::PrepaymentView* prepayment() { return paymentScreen().prepaymentView(); }
    payments::GuestPrepaymentPanel* panel() {
        // Null whenever the screen shows no prepayment view. The tests use this to tell the plain
        // start view from the paid panel.
        return prepayment() ? prepayment()->panel() : nullptr;
    }
    // Gives null when the stage has no such element, so comparing with nullptr checks that a
    // button is not offered.
    DesignedButton* resultButton(const char* id) {
        return qobject_cast<DesignedButton*>(
            paymentScreen().stage().element(QStringLiteral("result-button-") + QLatin1String(id)));
    }
    // The start button, then the prepayment screen's order step.
    void startToPrepayment() {
        // Two waits are needed: the phase changes first, and the panel becomes visible only once
        // the screen has been rebuilt for it.
        state().beginSession();
        ASSERT_TRUE(passUntil([&] { return state().phase() == GuestBoothPhase::prepayment; }))
            << guestFlowLog();
        ASSERT_TRUE(passUntil([&] { return panel() && panel()->isVisible(); }));
    }
    // Pay on the prepayment screen: the checkout is created and kept pending, devcloud moves it
    // to paid, the panel's poll sees it.
    void payPrepayment() {
        click(panel(), "prepaid-pay");
        // The checkout's id is known to the test only through the pending record, so that record
        // must exist before the payment can be simulated. This also proves that the checkout is
        // stored before it is paid.
        ASSERT_TRUE(passUntil([&] { return storedPending().has_value(); })) << guestFlowLog();
        cloud_.moveCheckout(storedPending()->checkoutId.toStdString(), "paid");
        ASSERT_TRUE(passUntil([&] { return state().charge().prepaidSession.has_value(); }))
            << guestFlowLog();
        ASSERT_EQ(state().phase(), GuestBoothPhase::start);
    }
    // The paid panel's start, then the session played to its result.
    void sessionToResult() {
        // The paid panel may still be appearing, and a click on a hidden or disabled button would
        // do nothing, so all three conditions are awaited.
        ASSERT_TRUE(passUntil([&] {
            auto* start = panel() ? panel()->findChild<QPushButton*>("prepaid-start") : nullptr;
            return start && start->isVisible() && start->isEnabled();
        }));
        click(panel(), "prepaid-start");
        ASSERT_TRUE(passUntil([&] { return state().phase() == GuestBoothPhase::countdown; }))
            << guestFlowLog();
        playCapture();
    }
    // The guest-flow lines from the mark on (each row of a table marks where it begins).
    void markLog() { mark_ = guestFlowLog().size(); }
    bool loggedNow(const std::string& line) const {
        return guestFlowLog().find(line, mark_) != std::string::npos;
    }
    // The question dialog's action, once it shows.
    void answer(const char* action) {
        // The dialog opens in the course of a coroutine, so it has to be awaited before its button
        // can be clicked by object name.
        ASSERT_TRUE(passUntil([&] { return dialog<QDialog>() != nullptr; }));
        click(dialog<QDialog>(), action);
    }
    void typePin(const QString& digits) {
        ASSERT_TRUE(passUntil([&] { return dialog<shell::PinPadDialog>() != nullptr; }));
        shell::PinPadDialog* pad = dialog<shell::PinPadDialog>();
        for (const QChar digit : digits) {
            // Each key's object name is the prefix and its digit, so 2 is clicked as pinPadKey2.
            click(pad, (QStringLiteral("pinPadKey") + digit).toLatin1().constData());
        }
        click(pad, "pinPadOk");
    }

    std::size_t mark_ = 0;
};

TEST_F(PrepaidSessionTest, ThreeAttemptsOfOnePaymentAndTheOrderPrintedAtDone) {
    prepaidEvent([](storage::EventSettingsUpdate& update) {
        // Both offers are on, so when their buttons are absent during the attempts, the reason is
        // the undelivered order and not the event's settings.
        update.qrEnabled = true;
        update.emailEnabled = true;
    });
    openScreen();
    startToPrepayment();
    EXPECT_EQ(panel()->state().step(), payments::GuestPrepaymentStep::order);
    EXPECT_EQ(panel()->findChild<QLabel*>("prepaid-total")->text(),
              state().strings().paymentTotal(payments::paymentPriceText(state().locale(), kPrice)));
    // The live preview in its box, decoded before the grab.
    ASSERT_TRUE(passUntil([&] {
        // The preview is an ordinary widget inside a graphics proxy. The screenshot has to wait
        // for its first decoded image, or it would show an empty box.
        auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
            prepayment()->stage()->element(QStringLiteral("live-preview")));
        return proxy && previewDecoded(proxy->widget());
    })) <<
        [&] {
            // Evaluated only when the wait fails. The three numbers tell whether the preview was
            // found, whether its image is still null and whether it is decoding.
            auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
                prepayment()->stage()->element(QStringLiteral("live-preview")));
            auto* preview = qobject_cast<shell::LivePreview*>(proxy->widget());
            return std::to_string(preview != nullptr) + " " +
                   std::to_string(preview && preview->state().image().isNull()) + " " +
                   std::to_string(preview && preview->state().decoding());
        }();
    grabScreenshot(*navigator_, kPaymentScreen, "guest", "guest-prepayment-order");

    payPrepayment();
    EXPECT_TRUE(logged("prepaid paid amount_minor=5000 attempts=3")) << guestFlowLog();
    // The payment has moved from one record to the other: the session is stored and the pending
    // checkout is gone, as the save succeeded.
    ASSERT_TRUE(storedSession().has_value());
    EXPECT_EQ(storedSession()->attemptsUsed(), 0);
    EXPECT_EQ(storedSession()->eventId(), eventId());
    EXPECT_FALSE(storedPending().has_value());
    // The start phase shows the paid panel instead of the start view.
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->state().step(), payments::GuestPrepaymentStep::paid);
    EXPECT_EQ(panel()->findChild<QLabel*>("prepaid-attempts")->text(),
              state().strings().guestPrepaidAttempts(3));
    grabScreenshot(*navigator_, kPaymentScreen, "guest", "guest-prepayment-paid");

    // Each row holds the attempts used and the retake button's remaining count: 1 of 3 used leaves
    // 2, 2 leaves 1, and after the third there is no retake.
    const std::vector<std::pair<int, std::optional<QString>>> attempts{
        {1, state().strings().guestPrepaidRetakesLeft(2)},
        {2, state().strings().guestPrepaidRetakesLeft(1)},
        {3, std::nullopt},
    };
    for (const auto& [used, retakeLeft] : attempts) {
        SCOPED_TRACE(used);
        // The first session starts from the paid panel; the others start from the result by way of
        // the retake question, which covers both ways into a session.
        if (used == 1) {
            sessionToResult();
        } else {
            state().retakeResult();
            answer("guestRetakeAction");
            ASSERT_TRUE(passUntil([&] { return state().phase() == GuestBoothPhase::countdown; }))
                << guestFlowLog();
            playCapture();
        }
        // The store is polled because attemptUsed does not wait for its save. The held session
        // below needs no wait, since it is changed first.
        ASSERT_TRUE(passUntil([&] { return storedSession()->attemptsUsed() == used; }));
        EXPECT_EQ(state().charge().prepaidSession->attemptsUsed(), used);
        if (retakeLeft) {
            ASSERT_NE(resultButton("retake"), nullptr);
            // The remaining count follows the button's own text in parentheses, so only the end of
            // the label is compared.
            EXPECT_TRUE(resultButton("retake")->label().endsWith(QStringLiteral(" (") +
                                                                 *retakeLeft + QStringLiteral(")")))
                << resultButton("retake")->label().toStdString();
        } else {
            EXPECT_EQ(resultButton("retake"), nullptr);
        }
        // Nothing of the order is handed out before it was delivered.
        for (const char* hidden : {"qr", "send_email", "regenerate_ai"}) {
            EXPECT_EQ(resultButton(hidden), nullptr) << hidden;
        }
        // Checked after every attempt: reaching a result must not print, because the single paid
        // order is printed only when the guest finishes.
        EXPECT_TRUE(printedSheets().empty());
    }

    // Done prints the order; the event offers the download, so the guest stays for it.
    state().resultDone();
    ASSERT_TRUE(passUntil([&] { return state().charge().qr.delivered; })) << guestFlowLog();
    // There is one entry although three sessions were played: the payment buys one order, not one
    // print for each attempt.
    EXPECT_EQ(printedSheets(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(state().phase(), GuestBoothPhase::result);
    EXPECT_FALSE(state().charge().prepaidSession.has_value());
    // With the order delivered, the session must also leave the store, or a restart would give the
    // guest the same payment again.
    ASSERT_TRUE(passUntil([&] { return !storedSession().has_value(); }));
    // The same button was absent during all three attempts, so it is the delivery that makes it
    // appear.
    EXPECT_NE(resultButton("qr"), nullptr);
}

TEST_F(PrepaidSessionTest, DoneAndTheStillHereEndPrintTheOrderAndReturnWhenNothingElseIsOffered) {
    struct Row {
        const char* name;
        bool qr;
        bool email;
        bool byCountdown;
        GuestBoothPhase after;
    };
    // The last two rows have the same offer and differ only in how the result ends: done keeps the
    // guest there for the download, while the countdown returns to the start although the download
    // is offered.
    const std::vector<Row> rows{
        {"done, nothing offered", false, false, false, GuestBoothPhase::start},
        {"done, e-mail offered", false, true, false, GuestBoothPhase::result},
        {"done, download offered", true, false, false, GuestBoothPhase::result},
        {"countdown, download offered", true, false, true, GuestBoothPhase::start},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prepaidEvent([&](storage::EventSettingsUpdate& update) {
            update.qrEnabled = row.qr;
            update.emailEnabled = row.email;
            // Has to match the 5 s fired below, which stand for the idle period.
            update.sharingInactivitySeconds = 5;
        });
        // A session stored five minutes ago is restored as paid, so each row begins at the paid
        // panel without going through a checkout.
        runTask(prepaid_->save(session(0, std::chrono::minutes(5))));
        // Printed sheets add up over the rows, so each row compares with the count it started
        // from.
        const std::size_t printsBefore = printedSheets().size();
        openScreen();
        ASSERT_TRUE(passUntil([&] { return state().charge().prepaidSession.has_value(); }));
        sessionToResult();
        if (row.byCountdown) {
            // The upload to devcloud ends (the countdown waits for it), then the idle period
            // and the 15 s of the still-here countdown pass.
            ASSERT_TRUE(waitFor([&] { return !state().session().uploading; }));
            timers_->fire(5s);
            ASSERT_TRUE(state().resultIdle().stillHereVisible());
            // The countdown is driven one second at a time, and settle lets each tick's work
            // finish before the next one fires.
            for (int second = 0; second < 15; ++second) {
                timers_->fire(1s);
                settle();
            }
            ASSERT_TRUE(passUntil([&] { return state().phase() != GuestBoothPhase::result; }))
                << guestFlowLog();
        } else {
            state().resultDone();
        }
        // The order printed, its session's file gone, and the guest where the row says.
        EXPECT_TRUE(passUntil([&] {
            return !state().charge().prepaidSession && state().phase() == row.after &&
                   !state().printing();
        })) << guestFlowLog();
        EXPECT_EQ(printedSheets().size(), printsBefore + 1);
        EXPECT_EQ(state().phase(), row.after);
        ASSERT_TRUE(passUntil([&] { return !storedSession().has_value(); }));
        EXPECT_FALSE(state().charge().prepaidSession.has_value());
        closeScreen();
    }
}

TEST_F(PrepaidSessionTest, ARestartRestoresAFreshSessionOfTheEventAndDropsAnyOther) {
    using std::chrono::hours;
    using std::chrono::minutes;
    struct Row {
        const char* name;
        int used;
        std::chrono::system_clock::duration age;
        bool otherEvent;
        // The attempts the restored session covers; none: dropped.
        std::optional<int> restoredTotal;
        const char* line;
    };
    // The first two rows stand on either side of the two-hour limit: 7140 s is restored and
    // exactly 7200 s is dropped. The third is fresh but belongs to another event. The last has
    // used 3 of 3, so its total is raised to 4 to leave one attempt.
    const std::vector<Row> rows{
        {"1 h 59 min old", 1, hours(1) + minutes(59), false, 3, "prepaid restored attempts_used=1"},
        {"2 h old", 0, hours(2), false, std::nullopt, "fresh=false"},
        {"another event", 0, minutes(10), true, std::nullopt, "event=other-event fresh=true"},
        {"every attempt used", 3, minutes(10), false, 4, "prepaid restored attempts_used=3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prepaidEvent();
        runTask(prepaid_->save(session(row.used, row.age,
                                       row.otherEvent
                                           ? std::optional<QString>(QStringLiteral("other-event"))
                                           : std::nullopt)));
        openScreen();
        EXPECT_TRUE(passUntil([&] { return loggedNow(row.line); })) << guestFlowLog();
        if (row.restoredTotal) {
            ASSERT_TRUE(state().charge().prepaidSession.has_value());
            // Only the total may be raised. The attempts used stay as stored, so the row with 3
            // used reads 3 of 4 after the restore.
            EXPECT_EQ(state().charge().prepaidSession->attemptsTotal(), *row.restoredTotal);
            EXPECT_EQ(state().charge().prepaidSession->attemptsUsed(), row.used);
            EXPECT_EQ(state().selectedLayoutId(), QStringLiteral("single"));
            ASSERT_NE(panel(), nullptr);
            EXPECT_EQ(panel()->state().step(), payments::GuestPrepaymentStep::paid);
            // Restoring leaves the stored session in place, so a second restart before the next
            // photo would find it again.
            EXPECT_TRUE(storedSession().has_value());
        } else {
            // The row's own line shows why the session was refused; this one shows that it was
            // dropped and not merely left alone.
            EXPECT_TRUE(loggedNow("prepaid dropped event=")) << guestFlowLog();
            EXPECT_FALSE(state().charge().prepaidSession.has_value());
            EXPECT_FALSE(storedSession().has_value());
            EXPECT_EQ(panel(), nullptr);
        }
        closeScreen();
        // A restored row leaves its session in the store, which has to be emptied before the next
        // row saves its own.
        runTask(prepaid_->clear());
        markLog();
    }
}

TEST_F(PrepaidSessionTest, APendingCheckoutIsReconciledAtTheNextStart) {
    struct Row {
        const char* name;
        // Without a value the checkout stays open, so it is the reconciliation's own cancel that
        // decides its state.
        std::optional<std::string> moveTo;
        bool failCancel;
        const char* line;
        bool restored;
        bool pendingKept;
    };
    // Only paid yields a session. Paid and expired are final, so the pending record goes; a
    // checkout still processing, or a cancel that failed, keeps it for another try. The open
    // checkout becomes expired through the cancel itself.
    const std::vector<Row> rows{
        {"paid", "paid", false, "prepaid pending_reconciled state=paid", true, false},
        {"expired", "expired", false, "prepaid pending_reconciled state=expired", false, false},
        {"still processing", "processing", false, "prepaid pending_reconciled state=processing",
         false, true},
        {"open, cancelled now", std::nullopt, false, "prepaid pending_reconciled state=expired",
         false, false},
        {"cancel fails", std::nullopt, true, "prepaid pending_reconcile_failed error=", false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prepaidEvent();
        const QString checkout = newCheckout();
        if (row.moveTo) {
            cloud_.moveCheckout(checkout.toStdString(), *row.moveTo);
        }
        if (row.failCancel) {
            // Set up only after newCheckout has returned, so that the failure meets the cancel at
            // the screen's start and not the creation of the checkout.
            cloud_.failNext("POST", "/guestPayment", 500, R"({"error":"provider down"})");
        }
        // Made an hour ago, when the guest began to pay.
        runTask(prepaid_->savePending({checkout, session(0, std::chrono::hours(1))}));
        // Taken before the screen opens, as the lower bound for the new time of payment. The
        // stored time lies an hour earlier, so keeping it would fail the comparison below.
        const auto startedAt = clock_->now();
        openScreen();
        EXPECT_TRUE(passUntil([&] { return loggedNow(row.line); })) << guestFlowLog();
        EXPECT_EQ(state().charge().prepaidSession.has_value(), row.restored);
        if (row.restored) {
            // Paid now, as far as the booth knows: its two hours begin at this start.
            EXPECT_GE(state().charge().prepaidSession->paidAt(), startedAt);
            EXPECT_EQ(state().charge().prepaidSession->eventId(), eventId());
            EXPECT_TRUE(storedSession().has_value());
        } else {
            EXPECT_FALSE(storedSession().has_value());
        }
        // Checked for every row, because removing the record of an unsettled checkout would lose a
        // payment that arrives later.
        EXPECT_EQ(storedPending().has_value(), row.pendingKept);
        closeScreen();
        runTask(prepaid_->clear());
        runTask(prepaid_->clearPending());
        markLog();
    }
}

TEST_F(PrepaidSessionTest, AFailedSaveKeepsThePendingCheckoutAndTheNextStartRestoresThePayment) {
    prepaidEvent();
    // The session file's path is taken by a folder: the save cannot replace it.
    const std::filesystem::path sessionFile =
        store_.supportFolder() / payments::kPrepaidSessionFileName;
    // Creating the inner folder also creates the session file's path as a folder, and keeps that
    // folder from being empty. The pending checkout is a separate record and can still be written.
    std::filesystem::create_directories(sessionFile / "blocked");
    openScreen();
    startToPrepayment();
    payPrepayment();
    // payPrepayment has already seen the session held in the state, so this line shows that the
    // failed save did not keep the guest from going on.
    EXPECT_TRUE(logged("prepaid save_failed error=")) << guestFlowLog();
    // The guest still has the paid session on this screen; the checkout stays on record.
    EXPECT_TRUE(state().charge().prepaidSession.has_value());
    ASSERT_TRUE(storedPending().has_value());
    closeScreen();

    // Frees the path, so that the second start can save the session it rebuilds from the pending
    // checkout.
    std::filesystem::remove_all(sessionFile);
    openScreen();
    // No session could be stored the first time, so the one that appears here can come only from
    // the checkout found paid.
    EXPECT_TRUE(passUntil([&] { return state().charge().prepaidSession.has_value(); }))
        << guestFlowLog();
    EXPECT_TRUE(logged("prepaid pending_reconciled state=paid")) << guestFlowLog();
    EXPECT_TRUE(storedSession().has_value());
    // This time the save succeeded, so the pending record has done its work and is removed.
    EXPECT_FALSE(storedPending().has_value());
}

TEST_F(PrepaidSessionTest, APrinterOutOfPaperRefusesThePrepayment) {
    prepaidEvent();
    // Has to be set before the screen opens, so that the printer watch reads this state from its
    // first query on.
    core_.ok(kPrinterStatusOp, printerStatusReply({.paperOut = true}));
    openScreen();
    // The trouble must be known before the start is pressed: while the printer's status is still
    // empty, enterPrepayment lets the payment begin.
    ASSERT_TRUE(passUntil([&] {
        const auto& status = state().printerWatch().statusNotifier().value();
        return status && status->paperOut();
    }));
    state().beginSession();
    // Matches only up to the opening quote, so the test does not depend on which code the
    // printer's status carries.
    ASSERT_TRUE(passUntil([&] { return logged("prepaid refused printer=\""); })) << guestFlowLog();
    EXPECT_EQ(state().phase(), GuestBoothPhase::start);
    ASSERT_NE(state().status(), nullptr);
    EXPECT_EQ(state().status()->text, state().strings().guestPrinterProblem());
    EXPECT_EQ(state().status()->tone, GuestStatusTone::error);
    // The refusal comes before the panel is shown, so no checkout may have been created.
    EXPECT_FALSE(storedPending().has_value());
}

TEST_F(PrepaidSessionTest, StaffDiscardsThePaidSessionAfterTwoMinutesBehindThePin) {
    struct Row {
        const char* name;
        bool pin;
    };
    for (const Row& row : {Row{"without a PIN", false}, Row{"with a PIN", true}}) {
        SCOPED_TRACE(row.name);
        prepaidEvent();
        // Set anew for each row, so the PIN requirement is known for certain whatever the row
        // before has left behind.
        repository_->settings().updateAdminPin(
            row.pin, row.pin ? std::optional<QString>(QStringLiteral("2468")) : std::nullopt);
        runTask(prepaid_->save(session(0, std::chrono::minutes(1))));
        openScreen();
        ASSERT_TRUE(passUntil([&] { return panel() != nullptr; }));
        auto* early = panel()->findChild<QPushButton*>("prepaid-discard");
        // Before the two minutes are over the button may be missing or merely hidden; either is
        // accepted.
        EXPECT_TRUE(!early || !early->isVisible());
        timers_->fire(std::chrono::seconds(120));
        ASSERT_TRUE(passUntil([&] {
            auto* discard = panel()->findChild<QPushButton*>("prepaid-discard");
            return discard && discard->isVisible();
        }));
        click(panel(), "prepaid-discard");
        answer("guestPrepaidDiscardAction");
        if (row.pin) {
            // The PIN is asked only after the discard was confirmed, so the question is answered
            // first and the digits follow.
            typePin(QStringLiteral("2468"));
        }
        ASSERT_TRUE(passUntil([&] { return loggedNow("prepaid discarded_by_staff"); }))
            << guestFlowLog();
        // The stored session is removed before the held one is reset, so once this wait ends the
        // store can be checked without another wait.
        ASSERT_TRUE(passUntil([&] { return !state().charge().prepaidSession.has_value(); }));
        EXPECT_FALSE(storedSession().has_value());
        EXPECT_EQ(state().phase(), GuestBoothPhase::start);
        // With nothing paid any more, the start phase shows the ordinary start view again.
        EXPECT_EQ(panel(), nullptr);
        closeScreen();
        markLog();
    }
}

} // namespace
} // namespace mivo::guest
