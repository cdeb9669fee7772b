// Printing from the guest screen against the fake native core, which records the sheets and the
// cut flag of every print call; the copies dialog and the running print on the result screen.
#include "app/admin/print_copies_dialog.h"
#include "app/guest/guest_print_calls_for_test.h"
#include "app/guest/guest_printing.h"
#include "app/guest/guest_result_fixture_for_test.h"
#include "app/l10n/app_localizations.h"
#include "testing/screenshots.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using mivo::testing::grabScreenshot;
using mivo::testing::startTask;

// Works on a bare state without a screen. Call setUpEvent() before resultState(), which uses the
// layout and the hardware reply prepared there.
class GuestPrintingTest : public GuestResultScreenTest {
  protected:
    // The printer accepts jobs unless a test says otherwise. A test that calls core_.reset() has
    // to script this reply again.
    GuestPrintingTest() { core_.ok(kPrintPhotoOp, printJobReply(true)); }
    // A test that stops at a failed ASSERT may leave a print held, so it is released before the
    // teardown.
    ~GuestPrintingTest() override { core_.hold(kPrintPhotoOp, false); }

    // The current event printing the layout (cut or not) on a printer that cuts or not.
    void setUpEvent(bool layoutCuts, bool printerCuts,
                    const std::function<void(storage::EventSettingsUpdate&)>& edit = {}) {
        createEvent(edit);
        layout_ = qrLayout(false, layoutCuts);
        // The layout becomes the event's whole set and its current one, so it can be selected by
        // its id.
        repository_->events().updateCurrentLayoutSet(
            design::PrintLayoutSet({*layout_}, layout_->id()));
        core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(false, printerCuts));
    }
    // A state whose session is finished and shows its result, the layout selected.
    std::unique_ptr<GuestBoothScreenState> resultState() {
        auto state = startedState(false);
        // The cut decision reads the hardware snapshot, and a missing one counts as a printer that
        // does not cut. Without this wait the cut rows could print uncut.
        EXPECT_TRUE(waitFor([&] { return state->snapshotLoaded() && state->hardwareSnapshot(); }));
        state->onSelectLayout(layout_->id());
        // Finishing the session also schedules the event's automatic print, so a test that wants
        // to hold or reject that job must script the core before calling resultState().
        runTask(state->finishLayoutSession(captured(*state, layout_)));
        EXPECT_EQ(state->phase(), GuestBoothPhase::result);
        return state;
    }
    // Print requests are recorded when they reach the core, including one whose reply is held.
    std::vector<PrintCall> printCalls() const { return printCallsOf(core_); }
    // Lets queued work and device replies run without waiting for anything in particular.
    static void settle() { QTest::qWait(150); }

    // Empty until setUpEvent(); resultState() dereferences it.
    std::optional<design::NamedPrintLayout> layout_;
};

TEST_F(GuestPrintingTest, CopiesBecomeSheetsWithTheCutFlagOfLayoutAndPrinter) {
    struct Row {
        bool layoutCuts;
        bool printerCuts;
        int copies;
        std::uint32_t sheets;
        bool cut;
    };
    // With the cut, 1 copy takes 1 sheet, and 3 copies become 4 prints on 2 sheets. Uncut, 0
    // copies are raised to 1 sheet. In the last row the layout wants a cut but the printer cannot
    // do it, so 3 copies stay 3 whole sheets.
    for (const Row& row : {Row{true, true, 1, 1, true}, Row{true, true, 3, 2, true},
                           Row{false, true, 0, 1, false}, Row{true, false, 3, 3, false}}) {
        SCOPED_TRACE(::testing::Message() << row.layoutCuts << row.printerCuts << row.copies);
        // Forgets the print calls of the previous row, so that exactly one call can be expected,
        // and the scripted replies with them, which are therefore set again.
        core_.reset();
        core_.ok(kStopPreviewOp);
        core_.ok(kPrintPhotoOp, printJobReply(true));
        setUpEvent(row.layoutCuts, row.printerCuts);
        auto state = resultState();
        // The copy count is given, so no dialog is opened and the bare state is enough.
        EXPECT_TRUE(runTask(state->guestPrinting().printPhoto({.copies = row.copies})));
        const std::vector<PrintCall> calls = printCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].sheets, row.sheets);
        EXPECT_EQ(calls[0].cut, row.cut);
        // No filter is chosen, so the photo's own file is sent and not a filtered copy.
        EXPECT_EQ(calls[0].path, state->resultPhoto()->path());
        EXPECT_FALSE(state->printing());
        EXPECT_FALSE(state->session().printFailed);
    }
}

TEST_F(GuestPrintingTest, TheResultOfASessionStillToBePaidIsNotPrinted) {
    setUpEvent(false, false);
    auto state = resultState();
    struct Row {
        const char* name;
        std::function<void(GuestChargeState&)> charge;
        std::optional<int> copies;
    };
    // Shared by the rows and by the paid order at the end, so the delivered row and the order that
    // prints differ in just the delivered flag.
    const payments::GuestQrOrder order{.layoutId = layout_->id(), .unitPriceMinor = 15000};
    const std::vector<Row> rows = {
        {"an unpaid QR order", [&](GuestChargeState& c) { c.mode = ChargeMode::qr; }, 2},
        {"a prepaid session whose order is not taken over",
         [&](GuestChargeState& c) {
             c.mode = ChargeMode::qr;
             c.qr.paid = true;
             // The session is paid, but c.qr.order stays empty, which is what makes printPhoto
             // refuse it.
             c.prepaidSession = payments::PrepaidQrSession({.order = order, .attemptsTotal = 3});
         },
         2},
        {"a delivered QR order",
         [&](GuestChargeState& c) {
             c.mode = ChargeMode::qr;
             c.qr.paid = true;
             c.qr.order = order;
             c.qr.delivered = true;
         },
         2},
        {"a terminal session without a copy count",
         [](GuestChargeState& c) {
             c.mode = ChargeMode::terminal;
             // The order's own 2 copies do not help: printPhoto looks at the count in the request,
             // and this row gives none.
             c.terminal.order = payments::PaymentOrder{.copies = 2};
         },
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from empty charge data. Otherwise the paid flag or the prepaid session
        // of an earlier row could decide the result of a later one.
        state->chargeData() = {};
        row.charge(state->chargeData());
        // The refusal has to be silent, so the status is compared with the one before the call.
        const GuestStatusValue before = state->status();
        EXPECT_FALSE(runTask(state->guestPrinting().printPhoto({.copies = row.copies})));
        EXPECT_EQ(state->status(), before);
        EXPECT_FALSE(state->printing());
        EXPECT_TRUE(printCalls().empty());
    }
    // A paid, undelivered order prints with its own copies.
    state->chargeData() = {};
    // The counterpart to the rows above: paid, with an order, not delivered and with a copy count,
    // so each payment check lets it through. The single call also shows that none of the rows
    // reached the printer.
    state->chargeData().mode = ChargeMode::qr;
    state->chargeData().qr.paid = true;
    state->chargeData().qr.order = order;
    EXPECT_TRUE(runTask(state->guestPrinting().printPhoto({.copies = 2})));
    EXPECT_EQ(printCalls().size(), 1u);
}

TEST_F(GuestPrintingTest, ASecondPrintWhileTheFirstRunsAnswersFalse) {
    setUpEvent(false, false);
    auto state = resultState();
    // The held reply keeps the first print waiting inside printPhoto with the printing flag set.
    core_.hold(kPrintPhotoOp, true);
    auto first = startTask(state->guestPrinting().printPhoto({.copies = 1}));
    ASSERT_TRUE(waitFor([&] { return printCalls().size() == 1; }));
    EXPECT_TRUE(state->printing());
    // Answers at once although the core still holds the reply, since the second request stops at
    // the printing flag and sends nothing.
    EXPECT_FALSE(runTask(state->guestPrinting().printPhoto({.copies = 1})));
    core_.hold(kPrintPhotoOp, false);
    // The first print is untouched by the refused one and still ends well.
    EXPECT_TRUE(first.finish());
    EXPECT_FALSE(state->printing());
    EXPECT_EQ(printCalls().size(), 1u);
}

TEST_F(GuestPrintingTest, AFailedJobShowsThePrinterProblemOnlyWhileTheResultShowsItsPhoto) {
    setUpEvent(false, false);
    // The call succeeds and the job in it is refused. That goes through the normal path of
    // printPhoto, not through its exception handler.
    core_.ok(kPrintPhotoOp, printJobReply(false));
    auto state = resultState();
    EXPECT_FALSE(runTask(state->guestPrinting().printPhoto({.copies = 1})));
    EXPECT_TRUE(state->session().printFailed);
    ASSERT_TRUE(state->status());
    EXPECT_EQ(state->status()->text, state->strings().guestPrinterProblem());
    EXPECT_EQ(state->status()->tone, GuestStatusTone::error);
    EXPECT_TRUE(state->resultViewInputs().printerProblem);

    // The same job ending after the guest has left the result.
    core_.hold(kPrintPhotoOp, true);
    // Starting this print clears the mark left by the first failure, which is why printFailed can
    // be expected false at the end.
    auto late = startTask(state->guestPrinting().printPhoto({.copies = 1}));
    // The job must have reached the core before the phase changes, so that it ends after the guest
    // has left.
    ASSERT_TRUE(waitFor([&] { return printCalls().size() == 2; }));
    const GuestStatusValue ready = guestStatus(QStringLiteral("Ready"), GuestStatusTone::success);
    // The result is left while the job is still held. The refusal that follows must leave this
    // status as it is.
    state->setPhase(GuestBoothPhase::start, ready);
    core_.hold(kPrintPhotoOp, false);
    EXPECT_FALSE(late.finish());
    EXPECT_EQ(state->status(), ready);
    EXPECT_FALSE(state->session().printFailed);
    // The flag is cleared although the outcome is not shown, or the next guest could not print.
    EXPECT_FALSE(state->printing());
}

TEST_F(GuestPrintingTest, AnEventThatDoesNotPrintMarksTheProblemAndSendsNothing) {
    // The refusal comes after the photo is chosen and before the copies and the cut are worked
    // out. Unlike an unpaid session, it marks the print as failed and shows an error.
    setUpEvent(false, false, [](storage::EventSettingsUpdate& u) { u.printEnabled = false; });
    auto state = resultState();
    EXPECT_FALSE(runTask(state->guestPrinting().printPhoto({.copies = 1})));
    EXPECT_TRUE(state->session().printFailed);
    EXPECT_EQ(state->status()->text, state->strings().guestPrinterProblem());
    EXPECT_TRUE(printCalls().empty());
}

TEST_F(GuestPrintingTest, TheAutomaticPrintAfterTheSessionFollowsTheEvent) {
    struct Row {
        bool printEnabled;
        bool autoPrint;
        std::size_t calls;
    };
    // Both switches have to be on. The other two rows each turn one off and expect no call.
    for (const Row& row : {Row{true, true, 1}, Row{false, true, 0}, Row{true, false, 0}}) {
        SCOPED_TRACE(::testing::Message() << row.printEnabled << row.autoPrint);
        core_.reset();
        core_.ok(kStopPreviewOp);
        core_.ok(kPrintPhotoOp, printJobReply(true));
        setUpEvent(true, true, [&](storage::EventSettingsUpdate& u) {
            u.printEnabled = row.printEnabled;
            u.autoPrintEnabled = row.autoPrint;
            u.autoPrintCopies = 3;
        });
        auto state = resultState();
        // Scheduled for the next turn of the event loop: the finish has not waited for it.
        EXPECT_TRUE(printCalls().empty());
        // Two of the rows expect that nothing is sent, which cannot be waited for, so a fixed time
        // is given to the queued print instead.
        settle();
        const std::vector<PrintCall> calls = printCalls();
        ASSERT_EQ(calls.size(), row.calls);
        if (row.calls) {
            // 3 cut copies are 4 prints on 2 sheets.
            EXPECT_EQ(calls[0].sheets, 2u);
            EXPECT_TRUE(calls[0].cut);
        }
        // Holds for the rows without a print too: a print that never started must not leave the
        // flag set.
        EXPECT_FALSE(state->printing());
    }
}

TEST_F(GuestPrintingTest, AnAutomaticPrintThatMeetsARunningPrintIsDropped) {
    setUpEvent(false, false, [](storage::EventSettingsUpdate& u) { u.autoPrintEnabled = true; });
    // Held before resultState(), because finishing the session there already queues the first
    // automatic print.
    core_.hold(kPrintPhotoOp, true);
    auto state = resultState();
    // The session's own automatic print runs and is held; a second one is dropped.
    ASSERT_TRUE(waitFor([&] { return printCalls().size() == 1; }));
    state->guestPrinting().autoPrintIfEnabled(*state->adminSnapshot()->currentEvent);
    // The second print is queued as well. This gives it time to run, meet the printing flag and
    // end.
    settle();
    EXPECT_EQ(printCalls().size(), 1u);
    core_.hold(kPrintPhotoOp, false);
    ASSERT_TRUE(waitFor([&] { return !state->printing(); }));
    // Waits once more after the first print has ended: the dropped one must not be made up for now
    // that the printer is free.
    settle();
    EXPECT_EQ(printCalls().size(), 1u);
}

TEST_F(GuestPrintingTest, ManualPrintingOffTellsTheGuestAndPrintsNothing) {
    setUpEvent(false, false, [](storage::EventSettingsUpdate& u) { u.manualPrintEnabled = false; });
    auto state = resultState();
    // No copy count is given, so printPhoto would ask the guest. The prompt ends before it opens a
    // dialog, and so needs no screen here.
    EXPECT_FALSE(runTask(state->guestPrinting().printPhoto()));
    ASSERT_TRUE(state->status());
    EXPECT_EQ(state->status()->text, state->strings().guestExtraCopiesUnavailable());
    // A neutral tone, because the event simply offers no extra copies; nothing has gone wrong with
    // the printer.
    EXPECT_EQ(state->status()->tone, GuestStatusTone::neutral);
    EXPECT_TRUE(printCalls().empty());
}

// Adds the real screen in a navigator, which the copies dialog and the state of the print button
// need.
class GuestPrintingScreenTest : public GuestPrintingTest {
  protected:
    // Null when no copies dialog is open. The navigator has to exist, so showFinished() comes
    // first.
    admin::PrintCopiesDialog* copiesDialog() const {
        for (QDialog* dialog : navigator_->dialogs()) {
            if (auto* copies = qobject_cast<admin::PrintCopiesDialog*>(dialog)) {
                return copies;
            }
        }
        return nullptr;
    }
};

TEST_F(GuestPrintingScreenTest, ThePrintButtonAsksForCopiesAndIsDisabledWhileTheJobRuns) {
    // The default of 1 is the count the dialog opens with, and the maximum of 4 is the limit
    // checked on its choice below. Both differ from a plain fallback only in the limit, which is
    // 20 without an event.
    setUpEvent(false, false, [](storage::EventSettingsUpdate& u) {
        u.manualPrintDefaultCopies = 1;
        u.manualPrintMaxCopies = 4;
    });
    GuestBoothScreen& screen = showFinished(false);
    tap(screen, QStringLiteral("print"));
    ASSERT_TRUE(waitFor([&] { return copiesDialog() != nullptr; }));
    admin::PrintCopiesDialog* dialog = copiesDialog();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("printCopiesCount"))->text(),
              QStringLiteral("1"));
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("printCopiesPlus")),
                      Qt::LeftButton);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("printCopiesCount"))->text(),
              QStringLiteral("2"));
    grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                   QStringLiteral("print-copies-dialog"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("printCopiesTitle"))->text(),
              screen.state().strings().guestPrintPhotoDialogTitle());
    EXPECT_EQ(dialog->choice().maximum(), 4);

    // Held before the confirming click, so that the job is still running while the button is
    // looked at.
    core_.hold(kPrintPhotoOp, true);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("printCopiesConfirm")),
                      Qt::LeftButton);
    // The dialog must be gone as well as the job sent, since the later check that no dialog opens
    // would otherwise find this one.
    ASSERT_TRUE(waitFor([&] { return printCalls().size() == 1 && copiesDialog() == nullptr; }));
    // The layout is not cut, so the 2 chosen copies are 2 sheets.
    EXPECT_EQ(printCalls()[0].sheets, 2u);
    ASSERT_TRUE(waitFor([&] {
        // The button is looked up again on each try, and a missing one counts as not ready yet.
        DesignedButton* print = resultButton(screen, QStringLiteral("print"));
        return print && !print->isButtonEnabled();
    }));
    // While the job runs the button says so: busy, with its label, not merely faded.
    EXPECT_TRUE(resultButton(screen, QStringLiteral("print"))->isBusy());
    EXPECT_FALSE(resultButton(screen, QStringLiteral("print"))->label().isEmpty());
    grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                   QStringLiteral("result-printing"));
    // A tap on the busy button prints nothing more.
    tap(screen, QStringLiteral("print"));
    // Gives a second dialog the time in which it would open before its absence is checked.
    settle();
    EXPECT_EQ(copiesDialog(), nullptr);

    core_.hold(kPrintPhotoOp, false);
    // Once the job has ended the button has to become usable again, so the guest can order more
    // copies.
    ASSERT_TRUE(waitFor([&] {
        DesignedButton* print = resultButton(screen, QStringLiteral("print"));
        return print && print->isButtonEnabled();
    }));
    EXPECT_FALSE(resultButton(screen, QStringLiteral("print"))->isBusy());
    // Still the one job from the dialog: the tap on the busy button did not queue another for
    // later.
    EXPECT_EQ(printCalls().size(), 1u);
}

} // namespace
} // namespace mivo::guest
