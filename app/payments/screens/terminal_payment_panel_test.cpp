// The terminal payment panel against the real payment controller and a card-terminal simulator
// on a pseudo-terminal, driven by clicks and by firing the panel's own timers: its cases as one
// table, then the dialog around it and its screenshots.
#include "app/payments/payment_price_text.h"
#include "app/payments/screens/payment_screens_fixture_for_test.h"
#include "app/payments/screens/terminal_payment_dialog.h"
#include "app/shell/navigator.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QPushButton>

namespace mivo::payments {
namespace {

using namespace screens_test;
using mivo::testing::startTask;
using Outcome = StripePaymentOutcome;
using Stage = PaymentJournalStage;

// Equals the default callStaffAfter of TerminalPaymentPanelConfig. makePanel leaves that default
// in place, and timers are found by their length alone, so changing the default means changing
// this value too.
constexpr std::chrono::milliseconds kCallStaff{120000};
// Matches the default failureCloseAfter in the same way. It must also differ from kCallStaff,
// because fire picks a timer by its interval and both timers can run at once after a failure.
constexpr std::chrono::milliseconds kFailureClose{30000};

// Sets just the fields these cases depend on and leaves the rest of the order at its defaults.
// Prices are in minor units, so 5000 with quantity 1 reaches the terminal as 50.00.
GuestQrOrder sheets(std::int64_t unitPriceMinor, int quantity, bool cutPaper = false) {
    GuestQrOrder order;
    order.unitPriceMinor = unitPriceMinor;
    order.quantity = quantity;
    order.cutPaper = cutPaper;
    return order;
}

const GuestQrOrder kOnePrint = sheets(5000, 1);
// The total is 10000 × 2 = 20000 minor units, sent as 200.00. The test body compares a row's order
// with this constant to decide whether to check the journal's copies, cut flag and price as well.
const GuestQrOrder kTwoCutSheets = sheets(10000, 2, true);

// One thing the guest, staff, the terminal or the clock does while the panel is shown.
struct Act {
    enum Kind {
        awaitCommands,      // the terminal has received this many payment commands
        awaitMessage,       // the panel's message reads this text
        click,              // the guest taps this control
        clickOnApproval,    // the guest taps this control just as the controller approves
        clickAfterApproval, // ... just after it approved, before the panel has heard of it
        confirmOnApproval,  // the vend is confirmed elsewhere as soon as the controller approves
        fire,               // the panel's timer of this length runs out
        scenario,           // the terminal treats the next vend request this way
        shutGate,           // the controller's writes to the terminal are held ...
        releaseGate,        // ... and go out
        remove,             // the panel is removed
        expectText,         // this control reads this text
        expectShown,        // this control is visible, or not
        expectEnabled,      // this control takes taps, or not
        expectCloseTimer,   // the panel's 30 s close timer runs, or not
        expectState,        // the controller is in this state
        expectNoOutcome,    // nothing has been reported yet
    };
    // Selects which of the fields below are read. The others keep their defaults and are ignored,
    // so an act needs to fill in only what its own kind uses.
    Kind kind;
    const char* control = "";
    QString text{};
    // The expected value for the visibility, enabled and close-timer checks; no other kind reads
    // it.
    bool flag = false;
    std::chrono::milliseconds interval{0};
    Scenario terminalScenario = Scenario::approve;
    PaymentState state = PaymentState::ready;
    std::size_t count = 0;
};

// The count is the total since the start of the case, not the number of further commands. A retry
// after one declined request therefore waits for 2.
Act awaitCommands(std::size_t count) {
    return {.kind = Act::awaitCommands, .count = count};
}
// Polls until the text appears, for messages that depend on the terminal's answer. The text act
// below compares at once and suits changes that must already have happened.
Act awaitMessage(QString text) {
    return {.kind = Act::awaitMessage, .text = std::move(text)};
}
Act click(const char* control) {
    return {.kind = Act::click, .control = control};
}
Act fire(std::chrono::milliseconds interval) {
    return {.kind = Act::fire, .interval = interval};
}
// Changes the simulator in the middle of a case, so it has to come before the click that sends the
// next request. That is how a declined first payment can be followed by one that waits for a card.
Act scenario(Scenario next) {
    return {.kind = Act::scenario, .terminalScenario = next};
}
// For kinds that need no data beyond an optional control name, such as remove or clickOnApproval.
Act just(Act::Kind kind, const char* control = "") {
    return {.kind = kind, .control = control};
}
Act text(const char* control, QString expected) {
    return {.kind = Act::expectText, .control = control, .text = std::move(expected)};
}
Act shown(const char* control, bool visible) {
    return {.kind = Act::expectShown, .control = control, .flag = visible};
}
Act enabled(const char* control, bool takesTaps) {
    return {.kind = Act::expectEnabled, .control = control, .flag = takesTaps};
}
Act closeTimer(bool running) {
    return {.kind = Act::expectCloseTimer, .flag = running};
}
Act controllerIn(PaymentState state) {
    return {.kind = Act::expectState, .state = state};
}

// These three texts are compared for exact equality with the panel's message label, so a change of
// wording in the panel has to be repeated here.
const QString kWaiting = QStringLiteral("Tap your card or phone on the payment terminal.");
const QString kDeclined = QStringLiteral("Payment could not be completed. Please try again.");
const QString kUnavailable =
    QStringLiteral("Payment is currently unavailable. Please ask the attendant.");

// Rows are written as positional aggregates, so the order of these members matters. A new member
// belongs at the end with a default, or every existing row has to change.
struct PanelCase {
    std::string name;
    Scenario scenario;
    GuestQrOrder order;
    std::vector<Act> acts;
    // When empty, the test does not wait for a report and instead requires that none came.
    std::optional<Outcome> outcome;    // none: nothing is ever reported
    Commands commands;                 // the payment commands the terminal received, in order
    // Compared even when left empty, so a row that omits it asserts that the panel logged nothing.
    // The journal below differs: empty there means unchecked.
    std::vector<std::string> log{};    // the panel's guest-flow lines
    std::vector<Stage> journal{};      // when given, the journal's stages
    // Also sets how often staff must have been asked: once when it holds a value, even false, and
    // not at all when it is empty.
    std::optional<bool> staffGrants{}; // what the staff callback answers
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const PanelCase& row, std::ostream* out) {
    *out << row.name;
}

// Each row is one full payment. In the retry row, for example, the first 50.00 request is
// declined, the click sends a second one, and cancelling that adds D,REQ,-1, giving three
// commands. A decline that simply times out sends one, since no request is left to cancel. Names
// become part of the test names, so they must be unique and use only letters, digits and
// underscores.
std::vector<PanelCase> panelCases() {
    return {
        PanelCase{"TwoCutSheetsAskForFourCopiesAtTheirPrice",
                  Scenario::approve,
                  kTwoCutSheets,
                  {text("terminal-title",
                        QStringLiteral("Scan to pay ") + paymentPriceText(u"en", 20000))},
                  Outcome::paid,
                  {"D,REQ,200.00,1", "D,END"}},
        PanelCase{"ApprovedIsPaidOnceAndConfirmed",
                  Scenario::approve,
                  kOnePrint,
                  {},
                  Outcome::paid,
                  {"D,REQ,50.00,1", "D,END"},
                  {},
                  {Stage::requesting, Stage::approved, Stage::completeRequested, Stage::completed}},
        PanelCase{"DeclinedClosesAsCancelledAfter30s",
                  Scenario::decline,
                  kOnePrint,
                  {awaitMessage(kDeclined), shown("terminal-retry", true),
                   text("terminal-retry", QStringLiteral("Try again")), closeTimer(true),
                   just(Act::expectNoOutcome), fire(kFailureClose)},
                  Outcome::cancelled,
                  {"D,REQ,50.00,1"}},
        PanelCase{"TryAgainStopsTheCloseAndWaitsAgain",
                  Scenario::decline,
                  kOnePrint,
                  {awaitMessage(kDeclined), scenario(Scenario::waitForCard),
                   click("terminal-retry"), text("terminal-message", kWaiting),
                   shown("terminal-retry", false), closeTimer(false), awaitCommands(2),
                   just(Act::expectNoOutcome), click("terminal-cancel")},
                  Outcome::cancelled,
                  {"D,REQ,50.00,1", "D,REQ,50.00,1", "D,REQ,-1"}},
        PanelCase{"CancelWaitsForTheRequestToEnd",
                  Scenario::waitForCard,
                  kOnePrint,
                  {awaitCommands(1), fire(kCallStaff), just(Act::shutGate),
                   click("terminal-cancel"), enabled("terminal-cancel", false),
                   enabled("terminal-staff", false), controllerIn(PaymentState::cancelling),
                   text("terminal-message", kWaiting), just(Act::expectNoOutcome),
                   just(Act::releaseGate)},
                  Outcome::cancelled,
                  {"D,REQ,50.00,1", "D,REQ,-1"}},
        PanelCase{"CancelAsTheTerminalApprovesIsPaid",
                  Scenario::approve,
                  kOnePrint,
                  {just(Act::clickOnApproval, "terminal-cancel")},
                  Outcome::paid,
                  {"D,REQ,50.00,1", "D,END"},
                  {},
                  {Stage::requesting, Stage::approved, Stage::completeRequested, Stage::completed}},
        PanelCase{"CancelJustAfterTheApprovalReversesIt",
                  Scenario::approve,
                  kOnePrint,
                  {just(Act::clickAfterApproval, "terminal-cancel")},
                  Outcome::cancelled,
                  {"D,REQ,50.00,1", "D,END,-1"},
                  {"terminal completion_failed error=\"Only an approved payment can be "
                   "completed.\""},
                  {Stage::requesting, Stage::approved, Stage::revertRequested, Stage::reverted}},
        PanelCase{"StaffReleaseDeniedChangesNothing",
                  Scenario::waitForCard,
                  kOnePrint,
                  {awaitCommands(1), shown("terminal-staff-line", false),
                   shown("terminal-staff", false), fire(kCallStaff),
                   shown("terminal-staff-line", true),
                   text("terminal-staff-line",
                        QStringLiteral("Payment not arriving? Please call the staff.")),
                   text("terminal-staff", QStringLiteral("Staff: release photo")),
                   click("terminal-staff"), just(Act::expectNoOutcome),
                   enabled("terminal-staff", true), enabled("terminal-cancel", true),
                   controllerIn(PaymentState::waitingForCard), click("terminal-cancel")},
                  Outcome::cancelled,
                  {"D,REQ,50.00,1", "D,REQ,-1"},
                  {},
                  {},
                  false},
        PanelCase{"StaffReleaseGrantedCancelsTheRequest",
                  Scenario::waitForCard,
                  kOnePrint,
                  {awaitCommands(1), fire(kCallStaff), click("terminal-staff")},
                  Outcome::staffReleased,
                  {"D,REQ,50.00,1", "D,REQ,-1"},
                  {},
                  {Stage::requesting, Stage::revertRequested, Stage::cancelled},
                  true},
        PanelCase{"RefusedRequestIsLoggedAndShown",
                  Scenario::approve,
                  sheets(0, 1),
                  {awaitMessage(kUnavailable), shown("terminal-retry", true), closeTimer(true),
                   fire(kFailureClose)},
                  Outcome::cancelled,
                  {},
                  {"terminal request_failed error=\"Price cannot be represented exactly by this "
                   "terminal.\""}},
        PanelCase{"FailedCompletionIsLoggedAndStillPaid",
                  Scenario::approve,
                  kOnePrint,
                  {just(Act::confirmOnApproval)},
                  Outcome::paid,
                  {"D,REQ,50.00,1", "D,END"},
                  {"terminal completion_failed error=\"Only an approved payment can be "
                   "completed.\""}},
        PanelCase{"RemovedWhileWaitingCancelsTheVend",
                  Scenario::waitForCard,
                  kOnePrint,
                  {awaitCommands(1), just(Act::remove), awaitCommands(2)},
                  std::nullopt,
                  {"D,REQ,50.00,1", "D,REQ,-1"},
                  {},
                  {Stage::requesting, Stage::revertRequested, Stage::cancelled}},
    };
}

class TerminalPaymentPanelTest : public PaymentScreensTest,
                                 public ::testing::WithParamInterface<PanelCase> {
  protected:
    // The callbacks capture this fixture, so the panel must be destroyed before it. The test keeps
    // the panel in a local variable, which ends with the test body.
    std::unique_ptr<TerminalPaymentPanel> makePanel(const PanelCase& row) {
        TerminalPaymentPanelConfig config;
        config.controller = controller_.get();
        config.order = row.order;
        // The coroutine reads its captures through the closure held in the config's function. It
        // never suspends on anything between counting the call and answering, so the answer is
        // ready without a wait.
        config.onStaffRelease = [this, grants = row.staffGrants]() -> QCoro::Task<bool> {
            ++staffAsked_;
            co_return grants.value_or(false);
        };
        // Appending instead of overwriting keeps a second report visible, so a duplicate outcome
        // fails the final comparison.
        config.onFinished = [this](Outcome outcome) { outcomes_.push_back(outcome); };
        auto panel = std::make_unique<TerminalPaymentPanel>(
            std::move(config), PaymentScreenEnvironment{strings_, *screenTimers_});
        panel->resize(456, 560);
        // The visibility checks depend on this: isVisible is false for every child of a window
        // that has not been shown.
        panel->show();
        return panel;
    }
    // Reads the journal back from the controller's store, so the stages compared are the recorded
    // ones, in stored order.
    std::vector<Stage> journalStages() const {
        std::vector<Stage> stages;
        for (const PaymentTransaction& record : controller_->store().loadJournal()) {
            stages.push_back(record.stage);
        }
        return stages;
    }

    std::vector<Outcome> outcomes_;
    int staffAsked_ = 0;
};

// Plays the row's acts in order, lets the payment settle, then compares outcomes, terminal
// commands, log and journal. A failed ASSERT ends the case at once, because later acts rely on the
// state that earlier ones reached.
TEST_P(TerminalPaymentPanelTest, OneOutcomeForEachWayThePaymentGoes) {
    const PanelCase& row = GetParam();
    // The terminal gets its scenario before the panel exists, since the panel starts paying by
    // itself once shown and the first request must already meet the right behaviour.
    Simulator& terminal = readyTerminal(row.scenario);
    std::unique_ptr<TerminalPaymentPanel> panel = makePanel(row);
    // Declared outside the loop because the approval handlers below outlive their act: they are
    // connected in one step and run later, when the controller approves, and they disconnect
    // themselves through this handle.
    QMetaObject::Connection onApproval;
    // Holds the completion started by confirmOnApproval until it can be run to its end after the
    // loop.
    std::optional<QCoro::Task<>> confirmedElsewhere;

    for (const Act& act : row.acts) {
        switch (act.kind) {
        case Act::awaitCommands:
            ASSERT_TRUE(waitForCommands(terminal, act.count));
            break;
        case Act::awaitMessage:
            ASSERT_TRUE(waitFor([&] {
                return textOf(panel.get(), "terminal-message") == act.text;
            })) << textOf(panel.get(), "terminal-message").toStdString();
            break;
        case Act::click:
            // The click is delivered synchronously. Acts after it may check the panel without
            // waiting, as the retry case does when it expects the waiting text and a stopped close
            // timer straight away.
            QTest::mouseClick(find<QPushButton>(panel.get(), act.control), Qt::LeftButton);
            break;
        case Act::clickOnApproval:
            // Inside the controller's handling of the approval, before the panel has heard of it.
            onApproval = QObject::connect(controller_.get(), &PaymentController::changed, [&] {
                // The signal also announces other state changes, so the handler waits for the
                // approved one.
                if (controller_->state() == PaymentState::approved) {
                    // Disconnected before the click, because the click can make the controller
                    // emit changed again and the handler must not click twice.
                    QObject::disconnect(onApproval);
                    QTest::mouseClick(find<QPushButton>(panel.get(), act.control), Qt::LeftButton);
                }
            });
            break;
        // The one event-loop step between this act and clickOnApproval changes the result. A
        // cancel inside the signal still ends as paid with D,END, while this later one finds the
        // approval settled and reverses it with D,END,-1. The panel's own completion is then
        // refused, which is the log line that row expects.
        case Act::clickAfterApproval:
            // Queued from inside the approval's handling, so it runs once the controller has
            // finished that step and before the panel's request hears that it was approved.
            onApproval = QObject::connect(controller_.get(), &PaymentController::changed, [&] {
                if (controller_->state() == PaymentState::approved) {
                    QObject::disconnect(onApproval);
                    // The panel is the context object, so Qt drops the queued click if the panel
                    // is destroyed before it is delivered.
                    QMetaObject::invokeMethod(
                        panel.get(),
                        [&] {
                            QTest::mouseClick(find<QPushButton>(panel.get(), act.control),
                                              Qt::LeftButton);
                        },
                        Qt::QueuedConnection);
                }
            });
            break;
        case Act::confirmOnApproval:
            onApproval = QObject::connect(controller_.get(), &PaymentController::changed, [&] {
                if (controller_->state() == PaymentState::approved) {
                    QObject::disconnect(onApproval);
                    // This completion takes the approved payment first, so the panel's own attempt
                    // is refused and logged. The terminal still receives a single D,END and the
                    // guest's outcome stays paid.
                    confirmedElsewhere.emplace(controller_->completeDelivery());
                }
            });
            break;
        case Act::fire:
            // A timer may start only after an asynchronous step, so the act waits until one of
            // this length is running. If none ever starts, the case fails here with the interval
            // in the message.
            ASSERT_TRUE(waitFor([&] {
                const auto running = screenTimers_->runningIntervals();
                return std::find(running.begin(), running.end(), act.interval) != running.end();
            })) << act.interval.count();
            // Runs the timer out by hand, so the 30 s and 120 s waits take no real time.
            screenTimers_->fire(act.interval);
            break;
        case Act::scenario:
            terminal.setScenario(act.terminalScenario);
            break;
        case Act::shutGate:
            // With writes held, the cancel command cannot reach the terminal and the controller
            // stays in cancelling. That gives the following acts time to see disabled buttons and
            // no outcome.
            serial_->shut();
            break;
        case Act::releaseGate:
            serial_->release();
            break;
        case Act::remove:
            // The pointer is null from here on, so acts after a removal may look at the terminal
            // or the controller but not at a control of the panel.
            panel.reset();
            break;
        case Act::expectText:
            EXPECT_EQ(textOf(panel.get(), act.control), act.text) << act.control;
            break;
        case Act::expectShown:
            EXPECT_EQ(find(panel.get(), act.control)->isVisible(), act.flag) << act.control;
            break;
        case Act::expectEnabled:
            EXPECT_EQ(find(panel.get(), act.control)->isEnabled(), act.flag) << act.control;
            break;
        case Act::expectCloseTimer:
            EXPECT_EQ(panel->state().closeTimerRunning(), act.flag);
            break;
        case Act::expectState:
            // Waits, unlike the widget checks above, because the controller changes state as its
            // exchange with the terminal moves on.
            EXPECT_TRUE(waitForState(act.state)) << memberName(controller_->state());
            break;
        case Act::expectNoOutcome:
            // Whatever is under way gets its chance to report first.
            QTest::qWait(50);
            EXPECT_TRUE(outcomes_.empty());
            break;
        }
    }

    // The outcome is awaited first because the controller can look idle before the panel has
    // reported.
    if (row.outcome) {
        ASSERT_TRUE(waitFor([&] { return !outcomes_.empty(); }));
    }
    // The controller settles the payment: nothing is open any more.
    ASSERT_TRUE(waitFor([&] {
        // Commands and journal are compared below, so the controller has to be done with the
        // terminal first. Otherwise a journal could be read at completeRequested, one step before
        // completed.
        return !controller_->pendingTransaction() && !controller_->busy() &&
               controller_->state() != PaymentState::cancelling &&
               controller_->state() != PaymentState::completing;
    })) << memberName(controller_->state());
    if (confirmedElsewhere) {
        mivo::testing::runTask(std::move(*confirmedElsewhere));
    }
    // Leaves the event loop running a little longer, so that a wrong second outcome, or one from a
    // removed panel, would still be recorded.
    QTest::qWait(20);
    const std::vector<Outcome> expected =
        row.outcome ? std::vector<Outcome>{*row.outcome} : std::vector<Outcome>{};
    EXPECT_EQ(outcomes_, expected) << "exactly one outcome, or none once removed";
    // The whole list must match, so an extra cancel or a repeated completion fails as surely as a
    // missing command.
    EXPECT_EQ(paymentCommands(terminal), row.commands);
    EXPECT_EQ(terminalLog(), row.log);
    if (!row.journal.empty()) {
        EXPECT_EQ(journalStages(), row.journal);
    }
    // Tests whether staffGrants holds a value, not what the value is: a refusal of false still
    // counts as having asked once.
    EXPECT_EQ(staffAsked_, row.staffGrants ? 1 : 0);
    if (row.order == kTwoCutSheets) {
        const std::vector<PaymentTransaction> journal = controller_->store().loadJournal();
        ASSERT_FALSE(journal.empty());
        // Two sheets on cut paper are recorded as 4 copies, while the price stays that of the
        // quantity: 10000 × 2 = 20000. Comparing with an optional makes an unset copy count fail
        // too.
        EXPECT_EQ(journal.front().printCopies, std::optional<int>(4));
        EXPECT_TRUE(journal.front().cutPaper);
        EXPECT_EQ(journal.front().priceMinor, 20000);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalPaymentPanelTest, ::testing::ValuesIn(panelCases()),
                         [](const ::testing::TestParamInfo<PanelCase>& info) {
                             return info.param.name;
                         });

// The dialog around the panel, over a page of a navigator as the guest screen opens it.
class TerminalPaymentDialogTest : public PaymentScreensTest {
  protected:
    // Starts the dialog and returns both its pending outcome and the dialog itself. The dialog
    // must be the navigator's topmost route as soon as the task has started, since nothing is
    // awaited before the lookup.
    auto openDialog(shell::Navigator& navigator, QWidget* page) {
        auto outcome = startTask(showTerminalPaymentDialog(
            page, controller_.get(), kOnePrint, []() -> QCoro::Task<bool> { co_return false; },
            PaymentScreenEnvironment{strings_, *screenTimers_}));
        auto* dialog = qobject_cast<TerminalPaymentDialog*>(navigator.topmostRoute());
        // ASSERT_NE cannot be used in a function that returns a value, so a caller that
        // dereferences the dialog has to make its own check.
        EXPECT_NE(dialog, nullptr);
        return std::make_pair(std::move(outcome), dialog);
    }
    // A black guest page in a 1280x800 window.
    std::unique_ptr<shell::Navigator> guestWindow() {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("guestPage"));
        // Without this a plain QWidget does not paint its palette's background, and the black
        // corner checked in the screenshot would not be guaranteed.
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, Qt::black);
        page->setPalette(palette);
        auto navigator = std::make_unique<shell::Navigator>(page);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator, kWindow));
        return navigator;
    }

    static constexpr QSize kWindow{1280, 800};
};

TEST_F(TerminalPaymentDialogTest, OnlyThePanelsOutcomeClosesIt) {
    // A terminal that waits for a card never ends the payment by itself, so anything that closes
    // the dialog must come from the taps and keys below.
    Simulator& terminal = readyTerminal(Scenario::waitForCard);
    std::unique_ptr<shell::Navigator> navigator = guestWindow();
    QWidget* page = navigator->currentPage();
    auto [outcome, dialog] = openDialog(*navigator, page);
    ASSERT_NE(dialog, nullptr);
    // The request has to be out before cancelling, because the test expects the matching D,REQ,-1
    // at the end.
    ASSERT_TRUE(waitForCommands(terminal, 1));
    EXPECT_LE(dialog->width(), TerminalPaymentDialog::kMaxWidth);

    // The point lies well outside the dialog: a box at most 520 wide, centred in 1280, starts no
    // further left than x = 380. The click goes to whichever widget covers that corner.
    QTest::mouseClick(navigator->childAt(QPoint(20, 20)), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Called directly as well, so that closing is refused whichever way the rejection arrives.
    dialog->reject();
    QTest::qWait(20);
    EXPECT_FALSE(outcome.done()) << "a tap outside and the back action leave it open";
    EXPECT_EQ(navigator->topmostRoute(), dialog);

    QTest::mouseClick(find<QPushButton>(dialog, "terminal-cancel"), Qt::LeftButton);
    // Waits for the task and takes its result, so the route check after it sees the navigator once
    // the dialog has closed.
    EXPECT_EQ(outcome.finish(), Outcome::cancelled);
    EXPECT_EQ(navigator->topmostRoute(), page);
    EXPECT_EQ(paymentCommands(terminal), (Commands{"D,REQ,50.00,1", "D,REQ,-1"}));
}

TEST_F(TerminalPaymentDialogTest, ApprovedClosesAsPaid) {
    readyTerminal(Scenario::approve);
    std::unique_ptr<shell::Navigator> navigator = guestWindow();
    auto [outcome, dialog] = openDialog(*navigator, navigator->currentPage());
    EXPECT_EQ(outcome.finish(), Outcome::paid);
    // The outcome alone does not show that the controller is done, so the test waits for it to be
    // ready again before the fixture is torn down.
    ASSERT_TRUE(waitForState(PaymentState::ready));
}

// The dialog's box in the screenshot: the dialog surface, at most 520 wide, centred over the
// dimmed black page, and the red of the filled retry button only after a failure.
struct DialogBox {
    QRect box;
    // Empty when no pixel inside the box is close enough to the primary colour.
    std::optional<QRect> red;
};

// Finds the box by its surface colour, then looks for the primary colour inside it only, so
// nothing on the surrounding page can count. The tolerance is 4 for the flat surface and 12 for
// the red. A missing box is reported and continues as an empty rectangle.
DialogBox dialogBox(const QImage& shot) {
    const shell::ThemeColors& colours = shell::themeColors();
    const std::optional<QRect> box =
        mivo::testing::boundingBoxOf(shot, colours.surfaceContainerHigh, 4);
    EXPECT_TRUE(box.has_value());
    const QRect inside = box.value_or(QRect());
    return {inside, mivo::testing::boundingBoxOf(shot, colours.primary, 12, inside)};
}

TEST_F(TerminalPaymentDialogTest, ScreenshotWhileWaiting) {
    Simulator& terminal = readyTerminal(Scenario::waitForCard);
    std::unique_ptr<shell::Navigator> navigator = guestWindow();
    auto [outcome, dialog] = openDialog(*navigator, navigator->currentPage());
    ASSERT_TRUE(waitForCommands(terminal, 1));
    const QImage shot = mivo::testing::grabScreenshot(
        *navigator, kWindow, QStringLiteral("payments"), QStringLiteral("terminal-panel-waiting"));
    const DialogBox facts = dialogBox(shot);
    EXPECT_LE(facts.box.width(), TerminalPaymentDialog::kMaxWidth);
    // Together with the check above this allows 518 to 520 pixels for a maximum of 520, leaving
    // room for edge pixels that blend with the background.
    EXPECT_GE(facts.box.width(), TerminalPaymentDialog::kMaxWidth - 2);
    EXPECT_NEAR(facts.box.center().x(), kWindow.width() / 2, 2);
    ASSERT_TRUE(facts.red.has_value()) << "the contactless symbol";
    // The width tells the two uses of red apart: the symbol alone stays under 300 pixels, while
    // the retry button in the declined screenshot spans more than 400.
    EXPECT_LT(facts.red->width(), 300) << "no filled button while waiting";
    // Dimming a black page leaves it black, so the corner shows that the page fills the window and
    // that the dialog does not reach it.
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(shot, {20, 20}), Qt::black, 4));
    QTest::mouseClick(find<QPushButton>(dialog, "terminal-cancel"), Qt::LeftButton);
    EXPECT_EQ(outcome.finish(), Outcome::cancelled);
}

TEST_F(TerminalPaymentDialogTest, ScreenshotDeclinedWithTheStaffLine) {
    readyTerminal(Scenario::decline);
    std::unique_ptr<shell::Navigator> navigator = guestWindow();
    auto [outcome, dialog] = openDialog(*navigator, navigator->currentPage());
    // The message is the sign that the failure has arrived; a screenshot taken earlier would still
    // show the waiting layout without the retry button.
    ASSERT_TRUE(waitFor([&] { return textOf(dialog, "terminal-message") == kDeclined; }));
    // Fired without waiting for it to appear, since the call-staff timer starts when the panel is
    // shown and not when a payment fails.
    screenTimers_->fire(kCallStaff);
    ASSERT_TRUE(find(dialog, "terminal-staff-line")->isVisible());
    const QImage shot = mivo::testing::grabScreenshot(
        *navigator, kWindow, QStringLiteral("payments"), QStringLiteral("terminal-panel-declined"));
    const DialogBox facts = dialogBox(shot);
    EXPECT_LE(facts.box.width(), TerminalPaymentDialog::kMaxWidth);
    EXPECT_LE(facts.box.height(), kWindow.height());
    ASSERT_TRUE(facts.red.has_value());
    EXPECT_GT(facts.red->width(), 400) << "the filled retry button across the box";
    const QWidget* staff = find(dialog, "terminal-staff");
    EXPECT_TRUE(staff->isVisible());
    // isVisible stays true for a widget scrolled out of its viewport, whereas the visible region
    // is empty once it is fully clipped. Both checks are needed to know that staff can see the
    // button.
    EXPECT_FALSE(staff->visibleRegion().isEmpty()) << "the staff button is not scrolled away";
    // After a decline no request is running, so cancel leaves with its outcome and the dialog's
    // task ends before the window is destroyed.
    QTest::mouseClick(find<QPushButton>(dialog, "terminal-cancel"), Qt::LeftButton);
    EXPECT_EQ(outcome.finish(), Outcome::cancelled);
}

} // namespace
} // namespace mivo::payments
