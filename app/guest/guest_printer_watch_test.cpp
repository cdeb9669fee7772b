// The guest screen's printer watch against the fake native core with scripted printer statuses:
// the poll, the printer alert banner and the low-media warning dialog, with hand-fired timers.
#include "app/devices/boundary_bytes_for_test.h"
#include "app/devices/device_flags.h"
#include "app/guest/guest_printer_watch.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/guest/printer_media_warning_dialog.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/guest/stage/printer_alert_banner.h"
#include "app/shell/navigator.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"

#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using devices::testing::Bytes;
using mivo::testing::boundingBoxOf;
using mivo::testing::grabScreenshot;
using mivo::testing::runTask;

// The geometry checks below follow from this size: a centred shape has its middle at x 640, and
// the dialog panel is expected near y 512.
const QSize kScreen(1280, 1024);
// acknowledged() looks up the warned thresholds under this key. It has to be the key that the
// scripted printer's readings are stored under, or the lookup finds no entry and gives an empty
// list.
const QString kPrinterKey = QStringLiteral("serial:DS1");

// The printer's readings, as the fixture scripts them.
using Reading = PrinterReading;

// Scripting a reading only replaces the core's next answer. The watch learns of it when it polls,
// so the tests script first and then call tick() or create the state.
class PrinterWatchTest : public GuestScreenTest {
  protected:
    // 300 prints lie above 100, the highest threshold these tests see, so a test that scripts no
    // reading of its own gets no low-media warning.
    PrinterWatchTest() { script({.remaining = 300}); }
    // A test may stop early at a failed ASSERT, with the reply still held or test mode still on.
    // Both are undone here, so that no request stays blocked during teardown and the next test
    // starts with test mode off.
    ~PrinterWatchTest() override {
        core_.hold(kPrinterStatusOp, false);
        devices::boothPrinterTestMode().set(false);
    }

    void script(const Reading& reading) { core_.ok(kPrinterStatusOp, printerStatusReply(reading)); }
    // The poll itself fails here. This differs from a reading with hasError, where the poll
    // succeeds and the printer reports the trouble.
    void scriptFailure() {
        core_.reply(kPrinterStatusOp, Bytes().u8(1).text("printer unreachable").data());
    }
    // Counts the requests that reached the core, answered or not, so a held poll is counted as
    // soon as it is sent.
    std::size_t polls() const {
        const std::vector<std::uint32_t> ops = coreOps();
        return std::size_t(std::count(ops.begin(), ops.end(), kPrinterStatusOp));
    }

    // The screen as the home of a navigator, shown, with its snapshot loaded and a first status.
    GuestBoothScreen& showInNavigator() {
        auto* screen = new GuestBoothScreen(environment());
        navigator_ = std::make_unique<shell::Navigator>(screen);
        navigator_->resize(kScreen);
        navigator_->show();
        // The first poll starts without the timer. Waiting for its status here keeps it out of the
        // count that a following tick() makes.
        EXPECT_TRUE(waitFor([&] {
            return screen->state().snapshotLoaded() && watch(*screen).printerStatus().has_value();
        }));
        return *screen;
    }
    // The tests name their local variable watch as well, which hides this helper even inside the
    // variable's own initialiser. That is why they call it as PrinterWatchTest::watch(screen).
    static GuestPrinterWatch& watch(GuestBoothScreen& screen) {
        return screen.state().printerWatch();
    }
    // Fires the poll timer and waits until the poll's answer has been applied (on a loaded
    // machine the answer may come well after the request was sent).
    void tick(GuestPrinterWatch& watch) {
        // Read before the timer fires, since the request may reach the core at any moment
        // afterwards.
        const std::size_t before = polls();
        timers_->fire(GuestPrinterWatch::kPollInterval);
        // Both conditions are needed: the count rises when the request is sent, before its answer
        // is applied, and pollRunning() alone could still be false from before the poll began. A
        // second request in the same tick would miss the exact count and time out.
        ASSERT_TRUE(waitFor([&] { return polls() == before + 1 && !watch.pollRunning(); }));
        QTest::qWait(50);
    }
    // Gives null when no warning is among the navigator's dialogs. Needs navigator_, so
    // showInNavigator() has to come first.
    PrinterMediaWarningDialog* warningDialog() const {
        for (QDialog* dialog : navigator_->dialogs()) {
            if (auto* warning = qobject_cast<PrinterMediaWarningDialog*>(dialog)) {
                return warning;
            }
        }
        return nullptr;
    }
    bool waitForWarning() {
        return waitFor([&] { return warningDialog() != nullptr; });
    }
    // Clicks the button as a guest would, then waits for the watch to take the warning down and
    // for the thresholds to be saved, so that acknowledged() can be read right after. A failed
    // ASSERT leaves this helper but not the test that called it.
    void acknowledgeWarning(GuestPrinterWatch& watch) {
        PrinterMediaWarningDialog* dialog = warningDialog();
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("acknowledge")),
                          Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !watch.lowPrintWarningVisible(); }));
        runTask(mediaWarnings_->whenSaved());
    }
    // No warning comes up, given the frames to draw in which it would.
    void expectNoWarning(GuestBoothScreen& screen) {
        screen.stage().viewport()->update();
        QTest::qWait(100);
        // Nothing signals that a dialog has stayed away, so this is checked after a fixed wait
        // instead of with waitFor.
        EXPECT_EQ(warningDialog(), nullptr);
    }
    // A printer without an entry and one with nothing acknowledged both give an empty list.
    std::vector<int> acknowledged() const {
        return mediaWarnings_->acknowledgedFor(kPrinterKey).value_or(std::vector<int>{});
    }

    // Null until showInNavigator(). The tests that build just a state with startedState() leave it
    // so and look at the state's flags instead of the dialog.
    std::unique_ptr<shell::Navigator> navigator_;
};

TEST_F(PrinterWatchTest, PollsAtCreationThenEveryEightSecondsAndASlowReplySkipsTheTick) {
    auto state = startedState();
    ASSERT_TRUE(waitFor([&] { return state->printerWatch().printerStatus().has_value(); }));
    // No timer has been fired yet, so this one request is the poll made at creation.
    EXPECT_EQ(polls(), 1u);
    GuestPrinterWatch& watch = state->printerWatch();
    tick(watch);
    EXPECT_EQ(polls(), 2u);

    // The third request reaches the core but gets no answer, which keeps the poll running while
    // the next ticks come.
    core_.hold(kPrinterStatusOp, true);
    timers_->fire(GuestPrinterWatch::kPollInterval);
    ASSERT_TRUE(waitFor([&] { return polls() == 3u; }));
    // Two ticks fall into the running poll. The count has to stay at 3: they send nothing now, and
    // the count of 4 further down shows that they were not saved up for later either.
    timers_->fire(GuestPrinterWatch::kPollInterval);
    timers_->fire(GuestPrinterWatch::kPollInterval);
    QTest::qWait(50);
    EXPECT_EQ(polls(), 3u);

    // Scripted before the hold is lifted, so the waiting third poll is the one that brings 250. No
    // further request is needed for it.
    script({.remaining = 250});
    core_.hold(kPrinterStatusOp, false);
    ASSERT_TRUE(waitFor([&] { return watch.printerStatus()->mediaRemaining() == 250; }));
    tick(watch);
    EXPECT_EQ(polls(), 4u);

    // Disposing the state has to stop the poll timer, so no timer with the poll interval may be
    // left running.
    state->dispose();
    const auto running = timers_->runningIntervals();
    EXPECT_EQ(std::count(running.begin(), running.end(), GuestPrinterWatch::kPollInterval), 0);
}

TEST_F(PrinterWatchTest, EachThresholdIsWarnedOnceAndARefillForgetsThem) {
    createEvent();
    script({.remaining = 120});
    GuestBoothScreen& screen = showInNavigator();
    GuestPrinterWatch& watch = PrinterWatchTest::watch(screen);
    // 120 is still above the first threshold of 100.
    expectNoWarning(screen);
    EXPECT_FALSE(screen.state().pendingLowPrintWarning());

    // A reading equal to the threshold already warns; it need not fall below it.
    script({.remaining = 100});
    tick(watch);
    ASSERT_TRUE(waitForWarning());
    EXPECT_TRUE(screen.state().pendingLowPrintWarning());
    EXPECT_TRUE(watch.lowPrintWarningVisible());
    const QImage image = grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                                        QStringLiteral("low-media-dialog"));
    // The dialog's light panel stands in the middle, over the dimmed start view.
    const std::optional<QRect> panel = boundingBoxOf(image, QColor(0xF0, 0xF0, 0xF0), 12);
    ASSERT_TRUE(panel.has_value());
    EXPECT_NEAR(panel->center().x(), 640, 8);
    // The vertical tolerance is wider than the horizontal one, so the panel may sit up to 40
    // pixels off the middle.
    EXPECT_NEAR(panel->center().y(), 512, 40);
    acknowledgeWarning(watch);
    EXPECT_EQ(acknowledged(), std::vector<int>({100}));
    EXPECT_FALSE(screen.state().pendingLowPrintWarning());
    // The same reading of 100 comes in again and stays silent, because 100 is now in the
    // acknowledged list.
    tick(watch);
    expectNoWarning(screen);

    // Each pass lands exactly on the next threshold. The list grows in the order of warning, to
    // 100, 50, 10.
    for (const std::uint32_t remaining : {50u, 10u}) {
        script({.remaining = remaining});
        tick(watch);
        ASSERT_TRUE(waitForWarning()) << remaining;
        acknowledgeWarning(watch);
    }
    EXPECT_EQ(acknowledged(), std::vector<int>({100, 50, 10}));

    // 300 is above all three thresholds, so the poll clears the whole list without any dialog.
    script({.remaining = 300});
    tick(watch);
    EXPECT_TRUE(acknowledged().empty());
    // The state file holds the refill too.
    PrinterMediaWarnings reloaded(
        [this] { return store_.supportFolder() / kMediaWarningStateFileName; });
    runTask(reloaded.observe(*watch.printerStatus()));
    EXPECT_TRUE(reloaded.acknowledgedFor(kPrinterKey).value_or(std::vector<int>{}).empty());
    expectNoWarning(screen);
}

TEST_F(PrinterWatchTest, AFirstLowReadingWarnsOnceForEveryThresholdAboveIt) {
    createEvent();
    // 40 has passed 100 and 50 but not 10. One dialog covers both, and acknowledging it records
    // 100 and 50, which leaves 10 still to be warned of.
    script({.remaining = 40});
    GuestBoothScreen& screen = showInNavigator();
    GuestPrinterWatch& watch = PrinterWatchTest::watch(screen);
    ASSERT_TRUE(waitForWarning());
    acknowledgeWarning(watch);
    EXPECT_EQ(acknowledged(), std::vector<int>({100, 50}));
    tick(watch);
    expectNoWarning(screen);
    EXPECT_FALSE(screen.state().pendingLowPrintWarning());
}

TEST_F(PrinterWatchTest, TheDialogOutlastsAnOfflinePrinterAndClosesOnceNothingIsPending) {
    createEvent();
    script({.remaining = 100});
    GuestBoothScreen& screen = showInNavigator();
    GuestPrinterWatch& watch = PrinterWatchTest::watch(screen);
    ASSERT_TRUE(waitForWarning());

    // The reading stays at 100 and just the connection goes, so the warning is still unanswered
    // and must remain on screen.
    script({.remaining = 100, .online = false});
    tick(watch);
    EXPECT_NE(warningDialog(), nullptr);
    EXPECT_TRUE(watch.lowPrintWarningVisible());

    // The refill leaves nothing to warn of, so the dialog closes without a click. Since nobody
    // acknowledged it, no threshold is recorded.
    script({.remaining = 300});
    tick(watch);
    ASSERT_TRUE(waitFor([&] { return warningDialog() == nullptr; }));
    EXPECT_FALSE(watch.lowPrintWarningVisible());
    EXPECT_TRUE(acknowledged().empty());
}

TEST_F(PrinterWatchTest, AFailedPollDropsTheLiveStatusAndKeepsTheBanner) {
    createEvent();
    script({.remaining = 100});
    auto state = startedState();
    GuestPrinterWatch& watch = state->printerWatch();
    // No navigator shows this state, so the pending flag is checked here and no dialog.
    ASSERT_TRUE(waitFor([&] { return state->pendingLowPrintWarning(); }));
    scriptFailure();
    tick(watch);
    EXPECT_FALSE(state->pendingLowPrintWarning());
    // The watch gives two views of the status. The notifier's live value is emptied by the failed
    // poll, while printerStatus() keeps the last good reading, here 100. The pending warning goes
    // with the live value.
    EXPECT_FALSE(watch.statusNotifier().value().has_value());
    EXPECT_EQ(watch.printerStatus()->mediaRemaining(), 100);

    script({.remaining = 100, .hasError = true, .paperOut = true});
    tick(watch);
    const std::optional<QString> banner = state->printerAlert();
    ASSERT_TRUE(banner.has_value());
    // The banner text is compared before and after the failure: losing contact must not take away
    // a printer problem that the guest has already been told about.
    scriptFailure();
    tick(watch);
    EXPECT_EQ(state->printerAlert(), banner);
}

TEST_F(PrinterWatchTest, TheBannerFollowsTheStatusTheEventAndTestMode) {
    // The strings belong to the state, which is created anew for each case, so the table names the
    // kind of text and the loop looks it up.
    enum class Text { none, paperOut, problem, testMode };
    struct Case {
        const char* name;
        Reading reading;
        bool eventPrints;
        bool testMode;
        Text expected;
    };
    // The rows fix the order of precedence. Test mode wins even when the event does not print;
    // then the event must print; then the printer must report an error. Paper out merely picks the
    // wording of an error, so paper out without one shows nothing.
    const Case cases[] = {
        {"error with paper out", {.hasError = true, .paperOut = true}, true, false, Text::paperOut},
        {"error alone", {.hasError = true}, true, false, Text::problem},
        {"error, event does not print", {.hasError = true}, false, false, Text::none},
        {"paper out without error", {.paperOut = true}, true, false, Text::none},
        {"fine", {.remaining = 300}, true, false, Text::none},
        {"test mode", {.remaining = 300}, true, true, Text::testMode},
        {"test mode, event does not print", {.hasError = true}, false, true, Text::testMode},
    };
    createEvent();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        createEvent(
            [&](storage::EventSettingsUpdate& update) { update.printEnabled = each.eventPrints; });
        // Test mode and the reading are set before the state exists, so its first poll already
        // meets the case's conditions.
        devices::boothPrinterTestMode().set(each.testMode);
        script(each.reading);
        auto state = startedState();
        ASSERT_TRUE(waitFor([&] {
            // The alert depends on the event in the snapshot and on the printer's reading. Checked
            // with one of them absent, a row expecting no banner could pass too early.
            return state->snapshotLoaded() && state->printerWatch().printerStatus().has_value();
        }));
        const l10n::AppLocalizations& texts = state->strings();
        const std::optional<QString> expected =
            each.expected == Text::paperOut   ? std::optional(texts.guestPrinterPaperOut())
            : each.expected == Text::problem  ? std::optional(texts.guestPrinterProblem())
            : each.expected == Text::testMode ? std::optional(texts.guestPrinterTestModeNotice())
                                              : std::nullopt;
        EXPECT_EQ(state->printerAlert(), expected);
        // The state goes before the next case changes the event and the reading, so that two
        // states do not poll at the same time.
        state.reset();
        devices::boothPrinterTestMode().set(false);
    }
}

TEST_F(PrinterWatchTest, TheBannerStandsOverTheStartViewAndNotOverThePause) {
    createEvent();
    script({.hasError = true, .paperOut = true});
    GuestBoothScreen& screen = showInNavigator();
    auto* banner = screen.findChild<PrinterAlertBanner*>(QStringLiteral("guest-printer-alert"));
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(waitFor([&] { return banner->isVisible(); }));
    EXPECT_EQ(banner->text(), screen.state().strings().guestPrinterPaperOut());
    const QImage image = grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                                        QStringLiteral("printer-alert-start"));
    // The red pill stands centred at the top, above the stage.
    const std::optional<QRect> pill =
        boundingBoxOf(image, QColor(PrinterAlertBanner::kRed), 24, QRect(0, 0, 1280, 140));
    ASSERT_TRUE(pill.has_value());
    EXPECT_NEAR(pill->center().x(), 640, 4);
    EXPECT_GT(pill->width(), 500);
    EXPECT_LT(pill->top(), 40);

    // The status is passed on unchanged, so the phase is what hides the banner. The check follows
    // without a wait: the banner has to be gone when setPhase returns.
    screen.state().setPhase(GuestBoothPhase::technicalPause, screen.state().status());
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(PrinterWatchTest, ADialogAboveTheScreenKeepsTheWarningBackUntilItCloses) {
    createEvent();
    GuestBoothScreen& screen = showInNavigator();
    GuestPrinterWatch& watch = PrinterWatchTest::watch(screen);
    // A plain dialog is enough, since any dialog above the screen should hold the warning back.
    // The navigator lists it in dialogs() beside the warning.
    auto* other = new QDialog(&screen);
    (void)navigator_->showDialog(other); // runs on by itself

    script({.remaining = 100});
    tick(watch);
    expectNoWarning(screen);
    // The warning is put off and not lost: it stays pending although no dialog is shown.
    EXPECT_TRUE(screen.state().pendingLowPrintWarning());

    other->reject();
    tick(watch);
    ASSERT_TRUE(waitForWarning());
    // The one dialog left is the warning, so the other has gone and the warning came up once.
    EXPECT_EQ(navigator_->dialogs().size(), 1u);
}

} // namespace
} // namespace mivo::guest
