// The operator menu of the guest screen as the booth attendant uses it, inside a navigator with
// the real store, the fake native core and hand-fired timers: the admin PIN and its lockout, what
// the menu offers in each phase, the technical pause across a restart and a store that cannot
// keep it, and the way to the admin console and back.
#include "app/admin/admin_service_screen.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_capture_sequence.h"
#include "app/guest/guest_countdown.h"
#include "app/guest/guest_operator_menu.h"
#include "app/guest/guest_printer_watch.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/guest/guest_session_fixture.h"
#include "app/guest/operator_menu_dialog.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/pin_pad_dialog.h"
#include "app/shell/snack_bar.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using mivo::testing::grabScreenshot;
using mivo::testing::sameColour;

// Large enough that the point (5, 5), which tapOutside touches, lies beside the dialogs and not on
// them.
const QSize kScreen(1280, 1024);
// The space after each first pair matters: a hex escape runs on over every hex digit that follows,
// and the f of "frame" is one.
const QByteArray kFrame = QByteArray("\xFF\xD8 frame \xFF\xD9");

// Works the screen by clicking widgets found by name, as the operator would. One test can open
// several screens in turn on the same store, clock and PIN lockout, with closeScreen between them.
class OperatorMenuTest : public GuestScreenTest {
  protected:
    // Closes the screen while the base fixture's timers, clock and core are still there;
    // closeScreen needs them.
    ~OperatorMenuTest() override { closeScreen(); }

    // The guest screen as the admin console opens it: pushed over a page that stands for the
    // console.
    GuestBoothScreen& pushedScreen() {
        // The navigator takes the page over, so this pointer is good only until closeScreen; each
        // call makes a new one.
        home_ = new QWidget;
        home_->setObjectName(QStringLiteral("consoleBelow"));
        navigator_ = std::make_unique<shell::Navigator>(home_);
        showNavigator();
        auto* screen = new GuestBoothScreen(environment());
        (void)navigator_->push(screen); // runs on by itself
        return loaded(*screen);
    }
    // The guest screen as the navigator's home, which opens a console of its own.
    GuestBoothScreen& homeScreen(GuestBoothScreenEnvironment env) {
        // Makes openAdmin push a console over the screen instead of popping back to one.
        env.openedFromAdmin = false;
        auto* screen = new GuestBoothScreen(std::move(env));
        navigator_ = std::make_unique<shell::Navigator>(screen);
        showNavigator();
        return loaded(*screen);
    }
    void showNavigator() {
        navigator_->resize(kScreen);
        navigator_->show();
        // The lookups by name count only what is shown, so the window has to be up before a test
        // looks for anything.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(navigator_.get()));
    }
    GuestBoothScreen& loaded(GuestBoothScreen& screen) {
        // EXPECT, because ASSERT returns without a value and cannot stand in a function that
        // returns a reference.
        EXPECT_TRUE(waitFor([&] { return screen.state().snapshotLoaded(); }));
        return screen;
    }
    // Closes the screen; its waits still pending then end (the timers fire into a closed screen).
    void closeScreen() {
        // Destroys the navigator and its pages first, then lets the waits that are left run out.
        // Does no harm when called twice, so the destructor may follow a test that has already
        // closed its screen.
        navigator_.reset();
        // Several rounds, since a wait that ends may start another call or timer, which the next
        // round then finishes.
        for (int round = 0; round < 3; ++round) {
            timers_->fireAll();
            // Asking what is overdue a day from now lists the calls still open whose limit falls
            // within that day, so an empty answer means that they have been answered.
            EXPECT_TRUE(
                waitFor([&] { return operations_.overdue(clock_->now() + 24h).isEmpty(); }));
            QCoreApplication::processEvents();
            // processEvents on its own does not carry out deleteLater outside a running event
            // loop, so the deferred deletions are sent by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A control of a page or of a dialog over it, by name; only what is shown counts.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return mivo::testing::shownChild<T>(*navigator_, name);
    }
    // The asserts end only this helper, not the test that called it. A click on a disabled button
    // would be lost without a sign, so that is checked first.
    void tap(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // A touch on the dim scrim beside the dialog.
    void tapOutside() {
        // The topmost widget at the corner gets the click, and the point is mapped into its own
        // coordinates because mouseClick expects those.
        QWidget* scrim = navigator_->childAt(QPoint(5, 5));
        ASSERT_NE(scrim, nullptr);
        QTest::mouseClick(scrim, Qt::LeftButton, {},
                          scrim->mapFrom(navigator_.get(), QPoint(5, 5)));
        QCoreApplication::processEvents();
    }
    void openMenuButton() { tap(QStringLiteral("guest-operator-menu")); }
    // Each digit is one key, so "1234" taps pinPadKey1 to pinPadKey4 and then OK. An empty string
    // taps OK alone.
    void typePin(const QString& digits) {
        ASSERT_TRUE(waitFor([&] { return pinPad() != nullptr; }));
        for (const QChar digit : digits) {
            tap(QStringLiteral("pinPadKey") + digit);
        }
        tap(QStringLiteral("pinPadOk"));
    }
    // The first open dialog of the wanted class, or null. A missing navigator gives null too, so
    // it can be asked after closeScreen.
    template <typename Dialog>
    Dialog* dialogOf() const {
        if (!navigator_) {
            return nullptr;
        }
        for (QDialog* dialog : navigator_->dialogs()) {
            if (auto* found = qobject_cast<Dialog*>(dialog)) {
                return found;
            }
        }
        return nullptr;
    }
    OperatorMenuDialog* menu() const { return dialogOf<OperatorMenuDialog>(); }
    shell::PinPadDialog* pinPad() const { return dialogOf<shell::PinPadDialog>(); }
    bool waitForMenu() {
        return waitFor([&] { return menu() != nullptr; });
    }
    // The snack bar's text; none when no snack bar shows.
    std::optional<QString> snack() const {
        auto* bar = find<shell::SnackBar>(QStringLiteral("snackBar"));
        return bar ? std::optional<QString>(bar->text()) : std::nullopt;
    }
    // The PIN is asked for, typed and answered; gives whether the menu came up.
    bool enterPin(const QString& digits) {
        // A refused PIN brings up nothing that could be waited for, so the answer gets a fixed 20
        // ms and then the menu is looked for. It works for right and wrong PINs alike.
        openMenuButton();
        typePin(digits);
        QTest::qWait(20);
        return menu() != nullptr;
    }
    void dismissMenu() {
        tap(QStringLiteral("guestOperatorCancel"));
        EXPECT_TRUE(waitFor([&] { return menu() == nullptr; }));
    }
    // The stored hash is emptied first. Otherwise a row without a PIN would go on with the one
    // from the row before.
    void usePin(bool enabled, const std::optional<QString>& pin) {
        repository_->settings().setAppSetting(QStringLiteral("admin_pin_hash"), QString());
        repository_->settings().updateAdminPin(enabled, pin);
    }
    // Looks for a part of the log, so the beginning of a line is enough.
    bool logged(const std::string& line) const {
        return guestFlowLog().find(line) != std::string::npos;
    }
    // The camera connects, previews and delivers a frame.
    void goodCamera() {
        core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(true));
        core_.ok(kStartPreviewOp, cameraActionReply(true, true, true));
        core_.ok(kConnectCameraOp, cameraActionReply(true, true, false));
        core_.ok(kLatestPreviewFrameOp, previewFrameReply(kFrame));
    }
    // Lets the calls of a closed screen answer, then scripts the core anew.
    void restartCore() {
        // Waits for the open calls first; reset any earlier, the core would get late calls of the
        // closed screen mixed into the new script. The reset also sets the counts of countOp back
        // to zero.
        EXPECT_TRUE(waitFor([&] { return operations_.overdue(clock_->now() + 24h).isEmpty(); }));
        core_.reset();
        // Scripted at once, since closing a screen or leaving for the console stops the preview
        // whatever the test is about.
        core_.ok(kStopPreviewOp);
    }
    std::size_t countOp(std::uint32_t op) const {
        const std::vector<std::uint32_t> ops = coreOps();
        return std::size_t(std::count(ops.begin(), ops.end(), op));
    }

    QWidget* home_ = nullptr;
    std::unique_ptr<shell::Navigator> navigator_;
};

// Each row opens a new screen on the shared lockout. Only "wrong" and "none stored" count as
// wrong, and "right" clears the count before them, so it reaches 2 and stays below the limit of
// five.
TEST_F(OperatorMenuTest, TheAdminPinLetsOnlyTheRightPinIntoTheMenu) {
    createEvent();
    enum class Entry { digits, cancel, outside };
    struct Row {
        const char* name;
        bool pinEnabled;
        std::optional<QString> storedPin;
        Entry entry;
        QString typed;
        bool opens;
        bool wrongPinMessage;
    };
    for (const Row& row : {
             // A PIN is stored here but switched off: the switch decides whether the pad comes up,
             // not the stored PIN.
             Row{"switched off", false, QStringLiteral("1234"), Entry::digits, {}, true, false},
             Row{"right", true, QStringLiteral("1234"), Entry::digits, QStringLiteral("1234"), true,
                 false},
             Row{"wrong", true, QStringLiteral("1234"), Entry::digits, QStringLiteral("4321"),
                 false, true},
             Row{"cancelled", true, QStringLiteral("1234"), Entry::cancel, {}, false, false},
             Row{"tap outside", true, QStringLiteral("1234"), Entry::outside, {}, false, false},
             Row{"none stored", true, std::nullopt, Entry::digits, QStringLiteral("1234"), false,
                 true},
         }) {
        SCOPED_TRACE(row.name);
        usePin(row.pinEnabled, row.storedPin);
        GuestBoothScreen& screen = pushedScreen();
        openMenuButton();
        if (!row.pinEnabled) {
            // No pad: the menu is there at once.
            ASSERT_TRUE(waitForMenu());
            EXPECT_EQ(pinPad(), nullptr);
        } else {
            ASSERT_TRUE(waitFor([&] { return pinPad() != nullptr; }));
            // The menu passes guestAdminPinTitle to the pad and the test compares with the
            // tutorial's title, so the two texts have to read the same.
            EXPECT_EQ(find<QLabel>(QStringLiteral("pinPadTitle"))->text(),
                      screen.state().strings().tutorialSecurityPinTitle());
            switch (row.entry) {
            case Entry::digits:
                typePin(row.typed);
                break;
            case Entry::cancel:
                tap(QStringLiteral("pinPadCancel"));
                break;
            case Entry::outside:
                tapOutside();
                break;
            }
            ASSERT_TRUE(waitFor([&] { return pinPad() == nullptr; }));
            if (row.opens) {
                ASSERT_TRUE(waitForMenu());
            } else {
                // No menu is expected, so there is nothing to wait for; the short wait gives one
                // that came up by mistake the time to show.
                QTest::qWait(20);
            }
        }
        EXPECT_EQ(menu() != nullptr, row.opens);
        // Cancelling and tapping outside stay silent. With no PIN stored, any typed PIN is a wrong
        // one and says so.
        EXPECT_EQ(snack(), row.wrongPinMessage ? std::optional<QString>(
                                                     screen.state().strings().guestAdminPinWrong())
                                               : std::nullopt);
        // Each row needs a screen of its own, because the PIN setting is read from the snapshot
        // the screen loads.
        closeScreen();
    }
}

// Follows one lockout on the hand-moved clock: it fills with the fifth wrong PIN, holds at 59
// seconds and is over at 60.
TEST_F(OperatorMenuTest, FiveWrongPinsRefuseEveryPinForAMinuteAndTheRightOneClearsTheCount) {
    createEvent();
    usePin(true, QStringLiteral("2468"));
    GuestBoothScreen& screen = pushedScreen();
    const l10n::AppLocalizations& strings = screen.state().strings();

    // Four wrong, then the right one: the count starts again.
    for (int wrong = 0; wrong < 4; ++wrong) {
        EXPECT_FALSE(enterPin(QStringLiteral("1111")));
    }
    ASSERT_TRUE(enterPin(QStringLiteral("2468")));
    // The open menu covers the settings button, so it has to go before the next PIN can be asked
    // for.
    dismissMenu();
    EXPECT_EQ(pinLockout_.wrongInARow(), 0);

    // The fifth wrong PIN still gets the plain wrong-PIN message: the lockout is looked at before
    // the check, and the PIN is recorded after it.
    for (int wrong = 0; wrong < AdminPinLockout::kWrongInARow; ++wrong) {
        EXPECT_FALSE(enterPin(QStringLiteral("1111")));
        EXPECT_EQ(snack(), strings.guestAdminPinWrong());
    }
    // Within the minute even the right PIN is refused, unchecked.
    clock_->advance(59s);
    EXPECT_FALSE(enterPin(QStringLiteral("2468")));
    EXPECT_EQ(snack(), strings.authErrorTooManyAttempts());

    // The count is the booth's, not the screen's: the next screen refuses too.
    closeScreen();
    // The new screen gets the same pinLockout_ through the fixture's environment.
    GuestBoothScreen& next = pushedScreen();
    EXPECT_FALSE(enterPin(QStringLiteral("2468")));
    // Uses the new screen's texts, since the reference taken above went with the closed screen.
    EXPECT_EQ(snack(), next.state().strings().authErrorTooManyAttempts());

    // 59 + 1 = 60 seconds after the fifth wrong PIN. The two refused tries in between have not
    // moved the end of the lockout.
    clock_->advance(1s);
    EXPECT_TRUE(enterPin(QStringLiteral("2468")));
}

// The phase is set by hand with no session behind it, so busy stays false and only the phase
// decides what the menu offers.
TEST_F(OperatorMenuTest, TheMenuOffersThePauseOnlyAtTheStartAndResumeOnlyInThePause) {
    createEvent();
    struct Row {
        GuestBoothPhase phase;
        bool resume;
        bool pauseEnabled;
        bool hint;
    };
    for (const Row& row : {
             Row{GuestBoothPhase::start, false, true, false},
             Row{GuestBoothPhase::countdown, false, false, true},
             Row{GuestBoothPhase::capturing, false, false, true},
             Row{GuestBoothPhase::result, false, false, true},
             Row{GuestBoothPhase::technicalPause, true, false, false},
         }) {
        SCOPED_TRACE(guestBoothPhaseText(row.phase).toStdString());
        GuestBoothScreen& screen = pushedScreen();
        screen.state().setPhase(row.phase, screen.state().status());
        openMenuButton();
        ASSERT_TRUE(waitForMenu());
        // Resume and pause share one place in the menu: exactly one of them is there, depending on
        // the pause.
        EXPECT_EQ(find(QStringLiteral("guestOperatorResume")) != nullptr, row.resume);
        auto* pause = find<QPushButton>(QStringLiteral("guestOperatorStartPause"));
        EXPECT_EQ(pause != nullptr, !row.resume);
        if (pause) {
            EXPECT_EQ(pause->isEnabled(), row.pauseEnabled);
        }
        auto* hint = find<QLabel>(QStringLiteral("guestOperatorPauseHint"));
        // The hint explains a disabled pause button, so it is missing both where the button works
        // and where Resume has taken its place.
        ASSERT_EQ(hint != nullptr, row.hint);
        if (hint) {
            EXPECT_EQ(hint->text(), screen.state().strings().guestOperatorPauseAfterSession());
        }
        // The way to the console is open in every phase of the table, also in the middle of a
        // session.
        ASSERT_NE(find(QStringLiteral("guestOperatorOpenAdmin")), nullptr);
        EXPECT_TRUE(find(QStringLiteral("guestOperatorOpenAdmin"))->isEnabled());
        // No printer has answered with a count: no printer line.
        EXPECT_EQ(find(QStringLiteral("guestOperatorPrinterLine")), nullptr);
        closeScreen();
    }
}

TEST_F(OperatorMenuTest, DismissingTheMenuBringsTheLowMediaWarningBack) {
    createEvent();
    GuestBoothScreen& screen = pushedScreen();
    // The first poll (no printer) has answered.
    ASSERT_TRUE(waitFor([&] { return countOp(kPrinterStatusOp) == 1; }));
    // The first poll has to be answered before the core is scripted anew, so that the 40 prints
    // come only with the second.
    ASSERT_TRUE(waitFor([&] { return operations_.overdue(clock_->now() + 24h).isEmpty(); }));
    core_.ok(kPrinterStatusOp, printerStatusReply({.remaining = 40}));
    openMenuButton();
    ASSERT_TRUE(waitForMenu());
    // A poll while the menu is up finds media running low; the warning waits behind the menu.
    timers_->fire(GuestPrinterWatch::kPollInterval);
    // The timers are fired by hand, so exactly one more poll is expected.
    ASSERT_TRUE(waitFor([&] { return countOp(kPrinterStatusOp) == 2; }));
    // The warning is noted as pending but not shown, because the menu lies over the screen.
    ASSERT_TRUE(waitFor([&] { return screen.state().pendingLowPrintWarning(); }));
    ASSERT_TRUE(
        waitFor([&] { return find(QStringLiteral("guestOperatorPrinterLine")) != nullptr; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("guestOperatorPrintsRemaining"))->text(),
              screen.state().strings().printsRemaining(40));
    // Gives a warning that came up too early 50 ms to show before its absence is checked.
    QTest::qWait(50);
    EXPECT_FALSE(screen.state().printerWatch().lowPrintWarningVisible());

    // Closes the menu without a choice, the path on which openOperatorMenu schedules the pending
    // warning.
    tapOutside();
    ASSERT_TRUE(waitFor([&] { return screen.state().printerWatch().lowPrintWarningVisible(); }));
}

// Goes once round the pause: started from the menu, found again by a new screen on the same store,
// and ended from that screen's menu.
TEST_F(OperatorMenuTest, APauseFromTheMenuSurvivesARestartAndResumingPreparesTheBooth) {
    createEvent();
    GuestBoothScreen& screen = pushedScreen();
    openMenuButton();
    ASSERT_TRUE(waitForMenu());
    tap(QStringLiteral("guestOperatorStartPause"));
    ASSERT_TRUE(waitFor([&] { return screen.state().phase() == GuestBoothPhase::technicalPause; }));
    // What enterPause leaves behind: the pause view, no held frame and a pump that stands still.
    EXPECT_EQ(screen.state().phaseView(), GuestPhaseView::technicalPause);
    EXPECT_FALSE(screen.state().previewFrame().has_value());
    EXPECT_FALSE(screen.state().camera().pumpRunning());
    // The stored flag, not the screen's phase, is what the next screen starts from.
    EXPECT_EQ(repository_->settings().getAppSetting(QStringLiteral("technical_pause_active")),
              QStringLiteral("1"));
    closeScreen();

    // A restart on the same store: the pause view, and the camera left alone.
    restartCore();
    // The camera would answer if it were asked, so the empty list of calls below shows that the
    // paused screen does not ask it.
    goodCamera();
    GuestBoothScreen& again = pushedScreen();
    EXPECT_EQ(again.state().phase(), GuestBoothPhase::technicalPause);
    QTest::qWait(50);
    // Printer polls go on in the pause and are left out of the comparison; nothing else may have
    // reached the core.
    EXPECT_EQ(coreOpsBesidesPrinterPolls(), std::vector<std::uint32_t>{});
    EXPECT_FALSE(find(QStringLiteral("guest-status-bar")));

    openMenuButton();
    ASSERT_TRUE(waitForMenu());
    tap(QStringLiteral("guestOperatorResume"));
    ASSERT_TRUE(waitFor([&] { return again.state().phase() == GuestBoothPhase::start; }));
    // The status is set together with the phase, before the hardware has answered.
    EXPECT_EQ(again.state().statusText(), again.state().strings().guestPreparingHardware());
    EXPECT_EQ(repository_->settings().getAppSetting(QStringLiteral("technical_pause_active")),
              QStringLiteral("0"));
    // The hardware is prepared again, up to the first frame.
    ASSERT_TRUE(waitFor([&] { return countOp(kStartPreviewOp) == 1; }));
    // The preparation begins with the hardware snapshot and only then comes to the preview.
    EXPECT_EQ(coreOpsBesidesPrinterPolls().front(), kHardwareSnapshotOp);
    // The pump runs on a hand-fired timer, so without this no frame would be fetched.
    timers_->fire(GuestCamera::kPumpInterval);
    ASSERT_TRUE(waitFor([&] { return again.state().previewFrame().has_value(); }));
}

// Both directions are tried: false goes from the start into the pause, true from the pause back to
// the start.
TEST_F(OperatorMenuTest, AStoreThatCannotKeepThePauseKeepsThePhaseAndSaysSo) {
    createEvent();
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        repository_->settings().updateTechnicalPauseActive(paused);
        GuestBoothScreen& screen = pushedScreen();
        const GuestBoothPhase before = screen.state().phase();
        ASSERT_EQ(before, paused ? GuestBoothPhase::technicalPause : GuestBoothPhase::start);
        // Renamed only after the screen has loaded its snapshot. The menu still opens from the one
        // the screen holds, so the first thing to fail is the update of the flag.
        store_.inspect().exec("ALTER TABLE app_settings RENAME TO app_settings_gone");

        openMenuButton();
        ASSERT_TRUE(waitForMenu());
        tap(paused ? QStringLiteral("guestOperatorResume")
                   : QStringLiteral("guestOperatorStartPause"));
        ASSERT_TRUE(waitFor([&] { return snack().has_value(); }));
        EXPECT_EQ(snack(), screen.state().strings().guestTechnicalPauseChangeFailed());
        // The phase changes only after the store has agreed, so a failure leaves the screen where
        // it was.
        EXPECT_EQ(screen.state().phase(), before);
        // The context that persistTechnicalPause hands over with the failure has to turn up in the
        // error log.
        EXPECT_NE(logs_.text(devices::kHandledErrorLog).find("technical pause persistence"),
                  std::string::npos);
        closeScreen();
        // Put back after the screen is closed, as the next row's first step writes to this table.
        store_.inspect().exec("ALTER TABLE app_settings_gone RENAME TO app_settings");
    }
}

// The pause begins while prepareHardware waits for its first answer; when that answer comes, the
// preparation has to end without going on to the camera.
TEST_F(OperatorMenuTest, APauseDuringTheSnapshotFetchStopsThePreparationWithoutAWord) {
    createEvent();
    goodCamera();
    // Holds the answer back, so the preparation stands still inside its first call.
    core_.hold(kHardwareSnapshotOp, true);
    GuestBoothScreen& screen = pushedScreen();
    ASSERT_TRUE(waitFor([&] { return countOp(kHardwareSnapshotOp) == 1; }));
    // Kept to show later that neither the pause nor the late answer has changed the text.
    const QString status = screen.state().statusText();

    openMenuButton();
    ASSERT_TRUE(waitForMenu());
    tap(QStringLiteral("guestOperatorStartPause"));
    ASSERT_TRUE(waitFor([&] { return screen.state().phase() == GuestBoothPhase::technicalPause; }));
    core_.hold(kHardwareSnapshotOp, false);
    // This log line shows that the held answer has arrived, so the checks below do not pass merely
    // because it is still on its way.
    ASSERT_TRUE(waitFor([&] { return logged("prepare_hardware snapshot "); })) << guestFlowLog();
    QTest::qWait(50);
    // Without the finish line the preparation broke off after the snapshot; the two counts of zero
    // show that it got to no camera call.
    EXPECT_FALSE(logged("prepare_hardware finish"));
    EXPECT_EQ(countOp(kConnectCameraOp), 0u);
    EXPECT_EQ(countOp(kStartPreviewOp), 0u);
    EXPECT_EQ(screen.state().statusText(), status);
    // The late snapshot is not kept either.
    EXPECT_FALSE(screen.state().hardwareSnapshot().has_value());
}

TEST_F(OperatorMenuTest, FromAConsoleScreenOpenAdminAbandonsTheSessionAndPopsBackToIt) {
    createEvent();
    GuestBoothScreen& screen = pushedScreen();
    // A session is under way: the pause is not offered, the way to the console is.
    screen.state().setPhase(GuestBoothPhase::countdown, screen.state().status());
    // Turns null when the screen is deleted. After the pop the reference must not be used any
    // more, so the test waits on this pointer.
    QPointer<GuestBoothScreen> watched(&screen);
    openMenuButton();
    ASSERT_TRUE(waitForMenu());
    tap(QStringLiteral("guestOperatorOpenAdmin"));

    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }));
    // Only the page below is left: no second console was pushed over the one that opened the
    // screen.
    EXPECT_EQ(navigator_->pageCount(), 1);
    EXPECT_EQ(navigator_->currentPage(), home_);
    EXPECT_TRUE(
        logged("operator_open_admin cancel_session phase=GuestBoothPhase.countdown busy=false"));
    // The preview is stopped in the background, so the call may come only after the screen has
    // gone.
    ASSERT_TRUE(waitFor([&] { return countOp(kStopPreviewOp) >= 1; }));
}

// Three rows on one course: to a console of the screen's own and back, plainly, with a sign-out
// given, and with the pause switched on meanwhile.
TEST_F(OperatorMenuTest, OtherwiseTheConsoleOpensOnTheEventAndTheScreenGoesOnAfterIt) {
    createEvent();
    struct Row {
        const char* name;
        bool pauseMeanwhile;
        bool withSignOut;
    };
    for (const Row& row : {Row{"carries on", false, false}, Row{"signed in", false, true},
                           Row{"paused meanwhile", true, false}}) {
        SCOPED_TRACE(row.name);
        // Starts the counts again, so that the single preview start expected at the end holds for
        // each row by itself.
        restartCore();
        goodCamera();
        repository_->settings().updateTechnicalPauseActive(false);
        GuestBoothScreenEnvironment env = environment();
        int signOuts = 0;
        if (row.withSignOut) {
            // Counts into a local of the row, which outlives the screen because closeScreen ends
            // the row.
            env.onSignOut = [&signOuts] { ++signOuts; };
        }
        GuestBoothScreen& screen = homeScreen(std::move(env));
        GuestBoothScreenState& state = screen.state();
        // A running pump means that the preparation is through and the camera previews, which the
        // return path depends on.
        ASSERT_TRUE(waitFor([&] { return state.camera().pumpRunning(); }));

        openMenuButton();
        ASSERT_TRUE(waitForMenu());
        tap(QStringLiteral("guestOperatorOpenAdmin"));
        ASSERT_TRUE(waitFor([&] {
            return qobject_cast<admin::AdminServiceScreen*>(navigator_->currentPage()) != nullptr;
        }));
        auto* console = qobject_cast<admin::AdminServiceScreen*>(navigator_->currentPage());
        EXPECT_EQ(console->state().inputs().initialView, admin::AdminInitialView::eventDetail);
        ASSERT_TRUE(
            waitFor([&] { return console->state().area() == admin::AdminArea::eventDetail; }));
        // Both functions hang on the sign-out: the console gets the two together or neither.
        EXPECT_EQ(static_cast<bool>(console->state().inputs().guestScreenBuilder), row.withSignOut);
        EXPECT_EQ(static_cast<bool>(console->state().inputs().onSignOut), row.withSignOut);
        // What openAdmin stopped before it pushed the console; the screen itself lives on
        // underneath.
        EXPECT_TRUE(state.sessionAborted());
        EXPECT_FALSE(state.camera().pumpRunning());
        EXPECT_FALSE(state.printerWatch().pollingActive());
        EXPECT_TRUE(
            logged("operator_open_admin cancel_session phase=GuestBoothPhase.start busy=false"));
        if (row.withSignOut) {
            // The console's guest screen is one that leaves back to it.
            std::unique_ptr<QWidget> built(console->state().inputs().guestScreenBuilder());
            auto* guest = qobject_cast<GuestBoothScreen*>(built.get());
            ASSERT_NE(guest, nullptr);
            // Such a screen must pop back to this console, so the flag is set although the first
            // screen ran without it.
            EXPECT_TRUE(guest->state().environment().openedFromAdmin);
            // Building the screen and handing over the sign-out must not already sign anybody out.
            EXPECT_EQ(signOuts, 0);
        }
        if (row.pauseMeanwhile) {
            // Written straight to the store, in place of an operator who switches the pause on in
            // the console.
            repository_->settings().updateTechnicalPauseActive(true);
        }

        // Ends the task of the push that openAdmin has been waiting for.
        navigator_->pop();
        ASSERT_TRUE(waitFor([&] { return navigator_->currentPage() == &screen; }));
        // Polling starts after the last wait in openAdmin and the rest follows without a break, so
        // once it is active the phase and the pump can be checked at once.
        ASSERT_TRUE(waitFor([&] { return state.printerWatch().pollingActive(); }));
        EXPECT_EQ(state.phase(),
                  row.pauseMeanwhile ? GuestBoothPhase::technicalPause : GuestBoothPhase::start);
        // The camera was previewing: only the pump starts again, unless the pause is on.
        EXPECT_EQ(state.camera().pumpRunning(), !row.pauseMeanwhile);
        // Still the one start from the first preparation: coming back does not start the preview
        // again.
        EXPECT_EQ(countOp(kStartPreviewOp), 1u);
        // Coming back does not take the mark of the abandoned session away; it is gone once the
        // next session has started.
        EXPECT_TRUE(state.sessionAborted());
        closeScreen();
    }
}

TEST_F(OperatorMenuTest, ScreenshotsOfTheMenuWithThePrinterAndInThePause) {
    // English is set because the texts below are compared as literal words.
    createEvent(
        [](storage::EventSettingsUpdate& update) { update.language = QStringLiteral("en"); });
    core_.ok(kPrinterStatusOp, printerStatusReply({.remaining = 187}));
    GuestBoothScreen& screen = pushedScreen();
    // The count has to be there before the menu opens, so that the picture shows the printer line.
    ASSERT_TRUE(waitFor([&] { return screen.state().printerWatch().printerStatus().has_value(); }));
    // In the result phase the picture shows the disabled pause button together with its hint.
    screen.state().setPhase(GuestBoothPhase::result, screen.state().status());
    openMenuButton();
    ASSERT_TRUE(waitForMenu());
    auto* remaining = find<QLabel>(QStringLiteral("guestOperatorPrintsRemaining"));
    ASSERT_NE(remaining, nullptr);
    EXPECT_EQ(remaining->text(), QStringLiteral("187 prints remaining"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("guestOperatorMenuTitle"))->text(),
              QStringLiteral("Booth attendant"));
    // Both buttons are measured against the dialog's own constants, the disabled one as well.
    for (const char* name : {"guestOperatorStartPause", "guestOperatorOpenAdmin"}) {
        auto* button = find<QPushButton>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->width(), OperatorMenuDialog::kColumnWidth) << name;
        EXPECT_EQ(button->height(), OperatorMenuDialog::kButtonHeight) << name;
        EXPECT_EQ(button->font().pixelSize(), OperatorMenuDialog::kButtonTextPixels) << name;
    }
    const QImage image = grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                                        QStringLiteral("operator-menu"));
    // The filled "Open admin" pill in the brand red, across the column.
    auto* admin = find<QPushButton>(QStringLiteral("guestOperatorOpenAdmin"));
    // A point 40 pixels in from the button's left edge at half its height, mapped to the navigator
    // because the picture shows all of it. The colour may be off by up to 24.
    const QPoint inAdmin = admin->mapTo(navigator_.get(), QPoint(40, admin->height() / 2));
    EXPECT_TRUE(sameColour(mivo::testing::colourAt(image, inAdmin), QColor(shell::kBrandRed), 24));
    dismissMenu();
    closeScreen();

    // Stored before the screen is made, so the second picture starts in the pause without going
    // through the menu.
    repository_->settings().updateTechnicalPauseActive(true);
    GuestBoothScreen& paused = pushedScreen();
    ASSERT_EQ(paused.state().phase(), GuestBoothPhase::technicalPause);
    // The event's language reaches the screen once it shows.
    ASSERT_TRUE(waitFor([&] {
        return paused.state().strings().guestOperatorMenuTitle() ==
               QStringLiteral("Booth attendant");
    }));
    openMenuButton();
    ASSERT_TRUE(waitForMenu());
    ASSERT_NE(find(QStringLiteral("guestOperatorResume")), nullptr);
    grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                   QStringLiteral("operator-menu-paused"));
}

// The menu while a guest's session runs, with a camera that answers.
class OperatorMenuSessionTest : public GuestSessionTest {
  protected:
    // shown_ points into the screen, so it is cleared before the navigator deletes that screen;
    // the base fixture's close comes last.
    ~OperatorMenuSessionTest() override {
        shown_ = nullptr;
        navigator_.reset();
        close();
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return mivo::testing::shownChild<T>(*navigator_, name);
    }
    OperatorMenuDialog* menu() const {
        for (QDialog* dialog : navigator_->dialogs()) {
            if (auto* found = qobject_cast<OperatorMenuDialog*>(dialog)) {
                return found;
            }
        }
        return nullptr;
    }

    // The screen as the navigator's home, with a console of its own, a one-photo layout and a
    // camera that answers, settled at the start.
    void homeScreenAtTheStart(const std::function<void(storage::EventSettingsUpdate&)>& edit = {}) {
        // Puts the screen up, lets the calls of the preparation finish and moves the time on until
        // Start is allowed. Tests that go on from here need not wait for the camera again.
        createEvent(edit);
        // One photo only, so the capture plan has a single slot and one camera call ends the
        // taking of pictures.
        useLayouts({photoLayout(QStringLiteral("single"), {1})});
        goodCamera();
        GuestBoothScreenEnvironment env = environment();
        env.openedFromAdmin = false;
        auto* screen = new GuestBoothScreen(std::move(env));
        navigator_ = std::make_unique<shell::Navigator>(screen);
        navigator_->resize(kScreen);
        navigator_->show();
        // The base fixture's helpers work on this pointer, so it has to be set before settle.
        shown_ = &screen->state();
        settle();
        advance(150ms);
        ASSERT_TRUE(state().canStart()) << guestFlowLog();
    }
    // Start pressed; the countdown ran out and the camera holds on to the photo.
    void untilTheCameraTakesItsTime() {
        // Stops with exactly one photo call open and the phase at capturing; the test releases the
        // answer when it wants it.
        pressStart();
        ASSERT_EQ(state().phase(), GuestBoothPhase::countdown) << guestFlowLog();
        const storage::LayoutPhotoCapturePlan slot = state().session().capturePlan->photos.front();
        // Both files are written by the test, at the paths the plan names, so that the reply, once
        // released, points to a photo that exists.
        std::ofstream(slot.originalPath.toStdString(), std::ios::binary) << "original";
        std::ofstream(slot.finalPath.toStdString(), std::ios::binary) << "late";
        // Held before the countdown ends, or the answer could come before the test gets to act.
        core_.hold(kTakePhotoToPathsOp, true);
        core_.ok(kTakePhotoToPathsOp, captureReply("camera.ready", true, slot.finalPath, "late"));
        timers_->fire(2500ms);
        ASSERT_TRUE(waitFor([&] { return callsOf(kTakePhotoToPathsOp) == 1; }));
        ASSERT_EQ(state().phase(), GuestBoothPhase::capturing);
    }
    // Unlike tap above, it does not check that the button is enabled, and it leaves it to the
    // caller to wait for what the click brings.
    void tapButton(const char* name) {
        auto* button = find<QAbstractButton>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Through the operator menu to the console, which shows then.
    void openTheConsole() {
        tapButton("guest-operator-menu");
        ASSERT_TRUE(waitFor([&] { return menu() != nullptr; }));
        tapButton("guestOperatorOpenAdmin");
        ASSERT_TRUE(waitFor([&] { return console() != nullptr; }));
    }
    admin::AdminServiceScreen* console() const {
        return qobject_cast<admin::AdminServiceScreen*>(navigator_->currentPage());
    }
    // The console's back: the screen shows again and has loaded its snapshot.
    void backFromTheConsole() {
        // Active polling shows that the snapshot has been loaded again. endAbandonedSessionView
        // runs right after it without a wait, so the phase is settled too.
        navigator_->pop();
        ASSERT_TRUE(waitFor([&] { return state().printerWatch().pollingActive(); }));
    }
    // The start is open again: Start works, the operator may pause.
    void expectAtTheStartAndFree() {
        // Checks the phase, the busy flag, Start and the pause button, since each of them alone
        // could hold up the next guest or the operator. The menu is closed again, so a test can go
        // on from here.
        EXPECT_EQ(state().phase(), GuestBoothPhase::start) << guestFlowLog();
        EXPECT_FALSE(state().busy());
        EXPECT_TRUE(waitFor([&] { return state().canStart(); })) << guestFlowLog();
        tapButton("guest-operator-menu");
        ASSERT_TRUE(waitFor([&] { return menu() != nullptr; }));
        EXPECT_TRUE(find(QStringLiteral("guestOperatorStartPause"))->isEnabled());
        tapButton("guestOperatorCancel");
        EXPECT_TRUE(waitFor([&] { return menu() == nullptr; }));
    }

    std::unique_ptr<shell::Navigator> navigator_;
};

TEST_F(OperatorMenuSessionTest, BackFromTheConsoleDuringACaptureTheScreenIsAtTheStartAgain) {
    homeScreenAtTheStart();
    untilTheCameraTakesItsTime();

    openTheConsole();
    // The photo comes while the console shows; then the operator comes back.
    core_.hold(kTakePhotoToPathsOp, false);
    settle();
    // Checked before the way back, to show that the late photo itself moves nothing.
    EXPECT_EQ(state().phase(), GuestBoothPhase::capturing) << "dropped, as long as it is away";
    backFromTheConsole();
    advance(150ms);
    // The log names the phase that was ended, so the return to the start came from
    // endAbandonedSessionView and not from the photo.
    EXPECT_TRUE(logged("operator_back_from_admin end_abandoned_session "
                       "phase=GuestBoothPhase.capturing"))
        << guestFlowLog();
    // The late photo must not turn up in the session or as a result after the return either.
    EXPECT_TRUE(state().session().capturedPhotos.empty());
    EXPECT_FALSE(state().resultPhoto().has_value());
    expectAtTheStartAndFree();

    // The next guest's session runs as any other.
    pressStart();
    EXPECT_EQ(state().phase(), GuestBoothPhase::countdown) << guestFlowLog();
    // Starting a session takes back the mark that openAdmin set; otherwise the new guest's photos
    // would be dropped as well.
    EXPECT_FALSE(state().sessionAborted());
}

// The other kind of leftover: the session has not left the start phase yet but is already busy.
// The return must not touch it, and the start frees itself.
TEST_F(OperatorMenuSessionTest, LeavingDuringTheStartsAutofocusLeavesStartFreeOnceItAnswers) {
    homeScreenAtTheStart();
    core_.hold(kAutofocusOp, true);
    // Pressed as pressStart does, without waiting for the calls to settle: one is held.
    state().beginSession();
    // At most 100 ticks of 50 ms, or 5 seconds on the test's clock. The 150 ms timers fire on
    // every third tick (2, 5, 8 and so on), which keeps them in step with 3 x 50 ms.
    for (int tick = 0; tick < 100 && callsOf(kAutofocusOp) == 0; ++tick) {
        clock_->advance(50ms);
        timers_->fire(50ms);
        if (tick % 3 == 2) {
            timers_->fire(150ms);
        }
        QTest::qWait(20);
    }
    ASSERT_TRUE(waitFor([&] { return callsOf(kAutofocusOp) == 1; })) << guestFlowLog();
    // Busy at the start phase is the state this test is about: the phase alone would not show that
    // a step is running.
    ASSERT_TRUE(state().busy());
    ASSERT_EQ(state().phase(), GuestBoothPhase::start);

    openTheConsole();
    backFromTheConsole();
    EXPECT_TRUE(state().busy()) << "the start still waits for the camera";
    core_.hold(kAutofocusOp, false);
    settle();
    advance(150ms);
    // Logged by the waiting start itself once the autofocus answers, not by the way back from the
    // console.
    EXPECT_TRUE(logged("begin_session abandoned released_busy")) << guestFlowLog();
    expectAtTheStartAndFree();
}

TEST_F(OperatorMenuSessionTest, TheConsoleOfTheMenuIsTheOneTheApplicationMakes) {
    createEvent();
    goodCamera();
    GuestBoothScreenEnvironment env = environment();
    env.openedFromAdmin = false;
    std::vector<admin::AdminInitialView> asked;
    // The environment's own console maker goes before the default one. It notes the view it was
    // asked for and names its page, so the test can tell it apart.
    env.adminConsole = [&asked](admin::AdminConsoleInputs inputs) -> QWidget* {
        asked.push_back(inputs.initialView);
        auto* console = new admin::AdminServiceScreen(std::move(inputs), {});
        console->setObjectName(QStringLiteral("wholeConsole"));
        return console;
    };
    auto* screen = new GuestBoothScreen(std::move(env));
    navigator_ = std::make_unique<shell::Navigator>(screen);
    navigator_->resize(kScreen);
    navigator_->show();
    shown_ = &screen->state();
    settle();
    openTheConsole();
    EXPECT_EQ(console()->objectName(), QStringLiteral("wholeConsole"));
    // One entry means that it was asked once, and for the event's page as the default console
    // would be.
    EXPECT_EQ(asked, std::vector<admin::AdminInitialView>{admin::AdminInitialView::eventDetail});
    backFromTheConsole();
    EXPECT_EQ(state().phase(), GuestBoothPhase::start);
}

// Stays at the console to the end, so it shows the state while the operator is away; the test of
// the way back covers what comes after.
TEST_F(OperatorMenuSessionTest, ACaptureReplyAfterOpenAdminIsDroppedAndChangesNothing) {
    homeScreenAtTheStart();
    // The camera takes its time with the photo.
    untilTheCameraTakesItsTime();

    // A session runs: no pause, the way to the console.
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("guest-operator-menu")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return menu() != nullptr; }));
    // This time a real session runs, not merely a phase set by hand, and the pause is refused all
    // the same.
    EXPECT_FALSE(find(QStringLiteral("guestOperatorStartPause"))->isEnabled());
    EXPECT_NE(find(QStringLiteral("guestOperatorPauseHint")), nullptr);
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("guestOperatorOpenAdmin")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return qobject_cast<admin::AdminServiceScreen*>(navigator_->currentPage()) != nullptr;
    }));
    EXPECT_TRUE(state().sessionAborted());
    EXPECT_FALSE(state().countdown().running());
    EXPECT_FALSE(state().capture().captureStagePolling());
    // The value after busy= is left open, as it does not matter here.
    EXPECT_TRUE(logged("operator_open_admin cancel_session phase=GuestBoothPhase.capturing busy="));

    core_.hold(kTakePhotoToPathsOp, false);
    settle();
    // The reply did arrive and was dropped on purpose, so the checks below do not rest on an
    // answer still under way.
    EXPECT_TRUE(logged("capture result discarded operator_opened_admin")) << guestFlowLog();
    EXPECT_TRUE(state().session().capturedPhotos.empty());
    // The view stays at capturing behind the console; only coming back would take it to the start.
    EXPECT_EQ(state().phase(), GuestBoothPhase::capturing);
    EXPECT_FALSE(state().resultPhoto().has_value());
}

} // namespace
} // namespace mivo::guest
