// The result's idle time, the still-here countdown and the return to start, with hand-fired
// timers: the screen is shown in a navigator so that the overlay lies over it as on the booth.
#include "app/devices/boundary_bytes_for_test.h"
#include "app/guest/ai_result_preview.h"
#include "app/guest/gdpr_consent_dialog.h"
#include "app/guest/guest_printing.h"
#include "app/guest/guest_qr_dialog.h"
#include "app/guest/guest_result_idle.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/guest/guest_session_finish.h"
#include "app/guest/guest_session_fixture.h"
#include "app/guest/guest_session_upload.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/guest/still_here_overlay.h"
#include "app/l10n/localizations.h"
#include "app/shell/navigator.h"
#include "testing/screenshots.h"

#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using mivo::testing::runTask;
using mivo::testing::startTask;

const QSize kScreen(1280, 720);
// Time moves only when a test fires an interval by hand. navigator_ is given the screen through
// release(), so screen_, state() and idle() may be used only until navigator_ is reset.
class GuestResultIdleTest : public GuestScreenTest {
  protected:
    // The screen in a navigator, on the result of a recorded session.
    void showResultScreen(const std::function<void(storage::EventSettingsUpdate&)>& edit = {},
                          bool withEvent = true) {
        if (withEvent) {
            createEvent(edit);
        }
        // A booth whose queued uploads another queue retries: the screen's own queue would tick
        // every 45 s as well, the default idle period.
        GuestBoothScreenEnvironment env = environment();
        env.onSignOut = [] {};
        // The log may already hold preparations of an earlier screen, as in the tests that loop,
        // so the count is taken before this screen exists and the wait below looks for one more.
        const std::size_t prepared = preparationsFinished();
        auto screen = std::make_unique<GuestBoothScreen>(std::move(env));
        screen_ = screen.get();
        navigator_ = std::make_unique<shell::Navigator>(screen.release());
        navigator_->resize(1280, 800);
        navigator_->show();
        ASSERT_TRUE(waitFor([&] { return state().snapshotLoaded(); }));
        // A session is recorded only after the camera's preparation; its last answer, landing
        // later, would set the status the return to start sets.
        ASSERT_TRUE(waitFor([&] { return preparationsFinished() > prepared; })) << guestFlowLog();
        // Without an event the session stays without a plan, which is enough for reading the
        // default period.
        if (withEvent) {
            state().sessionData().capturePlan =
                repository_->sessionPhotos().createLayoutCapturePlan({1});
        }
        // The phase is set directly and no finish runs, so the tests that use this helper arm the
        // idle period themselves.
        state().setPhase(GuestBoothPhase::result, nullptr);
    }

    // The screen in a navigator on the result of a finished session (not signed in: no upload).
    void finishOnScreen() {
        createEvent();
        GuestBoothScreenEnvironment env = environment(false);
        env.onSignOut = [] {};
        auto screen = std::make_unique<GuestBoothScreen>(std::move(env));
        screen_ = screen.get();
        navigator_ = std::make_unique<shell::Navigator>(screen.release());
        navigator_->resize(kScreen);
        navigator_->show();
        ASSERT_TRUE(waitFor([&] { return state().snapshotLoaded(); }));
        // What the capture leaves: one photo at the plan's final path.
        const storage::LayoutCapturePlan plan =
            repository_->sessionPhotos().createLayoutCapturePlan({1});
        QImage photo(600, 400, QImage::Format_RGB32);
        photo.fill(QColor(200, 60, 40));
        ASSERT_TRUE(photo.save(plan.photos.front().finalPath, "JPG"));
        state().sessionData().capturePlan = plan;
        // The photo's bytes are left empty here, so the picture exists only in the file saved
        // above.
        state().sessionData().capturedPhotos.insert_or_assign(
            1, devices::CapturedPhoto(plan.photos.front().finalPath, QByteArray(),
                                      QStringLiteral("image/jpeg")));
        // The real finish shows the result and arms the idle period, unlike showResultScreen(), so
        // tests after this helper start with a running timer.
        runTask(state().finishLayoutSession(plan));
        ASSERT_EQ(state().phase(), GuestBoothPhase::result);
    }

    // How many hardware preparations of a screen have ended so far.
    std::size_t preparationsFinished() const {
        const std::string log = guestFlowLog();
        std::size_t count = 0;
        // Each search starts one character after the last hit, so the same entry is not counted
        // twice.
        for (auto at = log.find("prepare_hardware finish"); at != std::string::npos;
             at = log.find("prepare_hardware finish", at + 1)) {
            ++count;
        }
        return count;
    }

    // How often the default idle period has been armed so far.
    std::size_t idleArmings() const {
        // Started intervals include timers that have since fired or been cancelled, so the count
        // only grows. A difference between two readings shows a re-arming even where the number of
        // running timers stays at 1.
        const auto started = timers_->startedIntervals();
        return std::size_t(
            std::count(started.begin(), started.end(), std::chrono::milliseconds(45s)));
    }

    GuestBoothScreenState& state() { return screen_->state(); }
    GuestResultIdle& idle() { return state().resultIdle(); }

    // The timers of the idle period that are running now.
    int idleTimersRunning(std::chrono::seconds period) const {
        // A replaced timer is no longer in this list, so a result of 1 after a re-arming also
        // proves that the old timer was dropped.
        const auto running = timers_->runningIntervals();
        return int(std::count(running.begin(), running.end(), std::chrono::milliseconds(period)));
    }

    QString overlaySeconds() const {
        StillHereOverlay* overlay = screen_->state().resultIdle().overlay();
        // The number is read from the label and not from the countdown's own counter, so the tests
        // also cover the signal that carries it to the overlay.
        return overlay ? overlay->findChild<QLabel*>(QStringLiteral("stillHereSeconds"))->text()
                       : QString();
    }

    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            timers_->fire(GuestResultIdle::kTick);
            // A stopped countdown timer is released by a queued call, so events are handled after
            // each tick and before the next one fires.
            QCoreApplication::processEvents();
        }
    }

    std::unique_ptr<shell::Navigator> navigator_;
    GuestBoothScreen* screen_ = nullptr;
};

TEST_F(GuestResultIdleTest, TheIdlePeriodIsTheEventsClampedToOneSecondAndOneDay) {
    struct Row {
        std::optional<int> seconds;
        std::chrono::seconds armed;
    };
    // The rows are the default without an event, a value below the lower limit and one above the
    // upper: no event gives 45 s, 0 gives 1 s and 100000 gives 86400 s.
    for (const Row& row : {Row{std::nullopt, 45s}, Row{0, 1s}, Row{100000, 86400s}}) {
        SCOPED_TRACE(row.seconds.value_or(-1));
        showResultScreen({}, row.seconds.has_value());
        if (row.seconds) {
            // Stored as it is, past what the event form lets an operator enter.
            store_.inspect().exec("update events set sharing_inactivity_seconds = " +
                                  std::to_string(*row.seconds));
            // idlePeriod() reads the snapshot held by the state, not the database, so the changed
            // row has no effect until the snapshot is loaded again.
            runTask(state().loadAdminSnapshot());
        } else {
            ASSERT_FALSE(state().adminSnapshot()->currentEvent.has_value());
        }
        EXPECT_EQ(idle().idlePeriod(), row.armed);
        idle().scheduleResultInactivity();
        EXPECT_EQ(idleTimersRunning(row.armed), 1);
        // The screen goes before the next row builds its own, so two screens never run at once.
        navigator_.reset();
    }
}

TEST_F(GuestResultIdleTest, AnUntouchedResultAsksFor15SecondsAndReturnsToStart) {
    // The countdown is the same in both passes. The camera decides only which status the start
    // screen shows after the return.
    for (const bool cameraReady : {true, false}) {
        SCOPED_TRACE(cameraReady);
        // The reply is set before the screen is made, so that its first hardware query already
        // gets it.
        core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(cameraReady));
        showResultScreen();
        if (cameraReady) {
            // The ready status needs a connected camera in the snapshot, so the return must not
            // happen before that has arrived. The other pass has no connected camera to wait for.
            ASSERT_TRUE(waitFor([&] {
                return state().hardwareSnapshot() &&
                       state().hardwareSnapshot()->camera().connected();
            }));
        }
        idle().scheduleResultInactivity();
        EXPECT_FALSE(idle().overlay());

        timers_->fire(45s);
        QCoreApplication::processEvents();
        ASSERT_TRUE(idle().stillHereVisible());
        ASSERT_TRUE(idle().overlay());
        // The overlay object exists as soon as the period has run out, but it is shown through a
        // coroutine, so its visibility is waited for.
        EXPECT_TRUE(waitFor([&] { return idle().overlay()->isVisible(); }));
        EXPECT_EQ(navigator_->topmostRoute(), idle().overlay());
        EXPECT_EQ(overlaySeconds(), QStringLiteral("15"));
        // Fourteen ticks take the label from 14 down to 1 with the result still up; the fifteenth,
        // after the loop, returns to the start.
        for (int left = 14; left >= 1; --left) {
            tick();
            ASSERT_EQ(overlaySeconds(), QString::number(left));
        }
        EXPECT_EQ(state().phase(), GuestBoothPhase::result);
        tick();
        EXPECT_EQ(state().phase(), GuestBoothPhase::start);
        EXPECT_FALSE(idle().stillHereVisible());
        // Closing also ends through the coroutine, so the overlay and its route may outlast the
        // change of phase for a moment.
        EXPECT_TRUE(waitFor([&] { return !idle().overlay() && navigator_->dialogs().empty(); }));
        const l10n::AppLocalizations& cs = state().strings();
        EXPECT_EQ(state().statusText(),
                  cameraReady ? cs.guestReady() : cs.guestPreparingHardware());
        EXPECT_EQ(state().status()->tone,
                  cameraReady ? GuestStatusTone::success : GuestStatusTone::neutral);
        // Nothing runs on after the return.
        EXPECT_EQ(idleTimersRunning(45s), 0);
        // One more tick on the start screen shows that no countdown was left behind to act on it.
        tick();
        EXPECT_EQ(state().phase(), GuestBoothPhase::start);
        navigator_.reset();
    }
}

TEST_F(GuestResultIdleTest, INeedMoreTimeWaitsAFullPeriodAgain) {
    showResultScreen();
    idle().scheduleResultInactivity();
    timers_->fire(45s);
    // Twelve of the fifteen seconds pass, which leaves 3: the guest answers late, but before the
    // end.
    tick(12);
    ASSERT_EQ(overlaySeconds(), QStringLiteral("3"));
    QTest::mouseClick(idle().overlay()->stayButton(), Qt::LeftButton);
    EXPECT_FALSE(idle().stillHereVisible());
    EXPECT_TRUE(waitFor([&] { return navigator_->dialogs().empty(); }));
    // The stay button goes through scheduleResultInactivity(), so exactly one new idle timer runs
    // once the overlay is gone.
    EXPECT_EQ(idleTimersRunning(45s), 1);
    // The countdown is over: its ticks change nothing, a full period brings it back at 15.
    tick(5);
    EXPECT_EQ(state().phase(), GuestBoothPhase::result);
    EXPECT_EQ(idleTimersRunning(45s), 1);
    timers_->fire(45s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(idle().stillHereVisible());
    EXPECT_EQ(overlaySeconds(), QStringLiteral("15"));
}

TEST_F(GuestResultIdleTest, NoOverlayWhileTheUploadRunsOrATourRuns) {
    showResultScreen();
    // The session's package upload, held by devcloud.
    storage::LayoutCapturePlan plan = *state().session().capturePlan;
    QImage print(32, 24, QImage::Format_RGB32);
    print.fill(Qt::white);
    ASSERT_TRUE(print.save(plan.layoutPath, "PNG"));
    const storage::CapturedPhotoRecord record =
        repository_->sessionPhotos().recordLayoutCapturedPhoto(
            plan, {}, QStringLiteral("layout-primary"), QStringLiteral("image/png"));
    // The record and the code are put into the session as well as into the job below, so the state
    // and the upload speak of the same result.
    state().sessionData().resultRecord = record;
    state().sessionData().downloadCode = QStringLiteral("idlecode1");
    state().upload().showUploadProgress(true, false);
    // The delay keeps the request open while the idle period is fired. Without it the upload could
    // be over by then and the overlay would rightly appear.
    cloud_.delayNext("POST", "uploadBoothPhoto", 1500ms);
    // startTask() leaves the upload running while the test goes on; runTask(), used for the
    // configuration, waits for its result.
    auto uploading = startTask(state().upload().packageAndUploadLayout(LayoutPackageJob{
        .uploadConfig = runTask(state().sessionFinish().loadCloudConfig()),
        .downloadCode = QStringLiteral("idlecode1"),
        .event = *state().adminSnapshot()->currentEvent,
        .layout = design::PrintLayout::defaultPage(),
        .photos = {},
        .record = record,
        .plan = plan,
        .downloadUrl = std::nullopt,
        .uploadsWanted = true,
    }));
    ASSERT_TRUE(state().session().uploading);
    idle().scheduleResultInactivity();
    timers_->fire(45s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(idle().stillHereVisible());
    EXPECT_FALSE(idle().overlay());
    // The period that ran out during the upload was armed again at once. This new timer is the one
    // the tour part fires next.
    EXPECT_EQ(idleTimersRunning(45s), 1);
    uploading.finish();
    // With the upload over, the tour is the only thing left that can hold the overlay back.
    ASSERT_FALSE(state().session().uploading);

    tour_.start({tutorial::TutorialChapter::running});
    ASSERT_TRUE(tour_.active());
    timers_->fire(45s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(idle().stillHereVisible());
    EXPECT_EQ(idleTimersRunning(45s), 1);
    tour_.stop();
    // Ending the tour is not what brings the overlay: the period armed again during the tour has
    // to run out first.
    timers_->fire(45s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(idle().stillHereVisible());
}

TEST_F(GuestResultIdleTest, GuestActivityRearmsThePeriodOnlyOnTheResult) {
    showResultScreen();
    idle().scheduleResultInactivity();
    // Timers of any length are counted here, so one more means the activity armed the idle timer
    // and started nothing else.
    const std::size_t armed = timers_->startedIntervals().size();
    idle().noteResultActivity();
    EXPECT_EQ(timers_->startedIntervals().size(), armed + 1);
    EXPECT_EQ(idleTimersRunning(45s), 1);

    // Leaving the result cancels its timer, and from then on noteResultActivity() ignores the call
    // because the phase is no longer the result.
    state().returnToStart();
    EXPECT_EQ(idleTimersRunning(45s), 0);
    idle().noteResultActivity();
    EXPECT_EQ(idleTimersRunning(45s), 0);
}

TEST_F(GuestResultIdleTest, TheOverlayStandsOverTheFinishedResult) {
    finishOnScreen();
    // The finish armed the period when it showed the result.
    ASSERT_TRUE(idle().idleTimerArmed());
    auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
        screen_->stage().element(QStringLiteral("result-preview")));
    ASSERT_TRUE(proxy);
    auto* preview = qobject_cast<AiResultPreview*>(proxy->widget());
    // The print has to be drawn before the overlay comes up, so that the screenshot shows it
    // below. A missing preview makes the wait fail instead of being dereferenced.
    ASSERT_TRUE(waitFor([&] { return preview && !preview->shownImage().isNull(); }));
    timers_->fire(45s);
    QCoreApplication::processEvents();
    ASSERT_TRUE(idle().overlay());
    ASSERT_TRUE(waitFor([&] { return idle().overlay()->isVisible(); }));
    const QImage image = mivo::testing::grabScreenshot(
        *navigator_, kScreen, QStringLiteral("guest"), QStringLiteral("still-here"));
    EXPECT_EQ(overlaySeconds(), QStringLiteral("15"));
    // The card in the middle on the darkened result; at most 560 wide.
    QWidget* card = idle().overlay()->findChild<QWidget*>(QStringLiteral("stillHereCard"));
    ASSERT_TRUE(card);
    EXPECT_LE(card->width(), StillHereOverlay::kMaxCardWidth);
    // Two pixels of tolerance leave room for rounding when the card is centred.
    EXPECT_NEAR(card->mapTo(navigator_.get(), card->rect().center()).x(), kScreen.width() / 2, 2);
    // A 560-wide card centred on 1280 leaves at least 360 pixels on each side, so this point near
    // the bottom left corner shows the darkened result and not the card. Lightness runs from 0 to
    // 255.
    EXPECT_LT(mivo::testing::colourAt(image, QPoint(8, kScreen.height() - 8)).lightness(), 60);
}

TEST_F(GuestResultIdleTest, APeriodThatEndsDuringAPrintStartsAgainWhenThePrintEnds) {
    core_.ok(kPrintPhotoOp, printJobReply(true));
    finishOnScreen();
    // The hold is set only after the finish, so it stops the print started below and nothing the
    // finish itself may send.
    core_.hold(kPrintPhotoOp, true);
    auto printing = startTask(state().guestPrinting().printPhoto({.copies = 1}));
    ASSERT_TRUE(waitFor([&] { return state().printing(); }));
    // The period ran out during the print: no overlay, and no timer either.
    timers_->fire(45s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(idle().stillHereVisible());
    // The spent timer was dropped and scheduleResultInactivity() refuses to arm another while
    // printing, so from here only the end of the print can bring the period back.
    EXPECT_EQ(idleTimersRunning(45s), 0);
    core_.hold(kPrintPhotoOp, false);
    // finish() waits for the held print and gives its result, which has to be a success.
    EXPECT_TRUE(printing.finish());
    EXPECT_FALSE(state().printing());
    // A full period again, then the countdown, then the start.
    EXPECT_EQ(idleTimersRunning(45s), 1);
    timers_->fire(45s);
    QCoreApplication::processEvents();
    ASSERT_TRUE(idle().stillHereVisible());
    tick(15);
    EXPECT_EQ(state().phase(), GuestBoothPhase::start);
}

TEST_F(GuestResultIdleTest, OpeningTheQrDialogIsActivity) {
    finishOnScreen();
    // The finish has already armed the period, so the tap is measured against this count and not
    // against zero.
    const std::size_t before = idleArmings();
    auto* button =
        qobject_cast<DesignedButton*>(screen_->stage().element(QStringLiteral("result-button-qr")));
    ASSERT_TRUE(button);
    QTest::mouseClick(screen_->stage().viewport(), Qt::LeftButton, {},
                      screen_->stage().viewCentre(button));
    ASSERT_TRUE(waitFor([&] {
        const auto dialogs = navigator_->dialogs();
        return std::any_of(dialogs.begin(), dialogs.end(), [](QDialog* dialog) {
            return qobject_cast<GuestQrDialog*>(dialog) != nullptr;
        });
    }));
    // Exactly one arming: the tap counts as activity once, and opening the dialog does not add a
    // second.
    EXPECT_EQ(idleArmings(), before + 1);
    EXPECT_EQ(idleTimersRunning(45s), 1);
}

// The retake of a free result starts a new session the way the start button does.
class GuestRetakeTest : public testing::GuestSessionTest {};

TEST_F(GuestRetakeTest, RetakeOnAFreeResultAsksForConsentAndStartsANewSession) {
    createEvent();
    // Consent is switched on before the screen is made, so the first snapshot it loads already
    // asks for it.
    store_.inspect().exec(
        "UPDATE events SET gdpr_enabled = 1, gdpr_text = 'We keep your photos for 30 days.'");
    goodCamera();
    auto* screen = new GuestBoothScreen(environment());
    shell::Navigator navigator(screen);
    navigator.resize(kScreen);
    navigator.show();
    // The fixture gets the state of this test's own screen. It belongs to the local navigator, so
    // the pointer is cleared again before the test ends.
    shown_ = &screen->state();
    settle();
    advance(150ms);
    GuestBoothScreenState& state = screen->state();
    // The retake takes the way of the start button, so a booth that cannot start would make the
    // rest of the test meaningless.
    ASSERT_TRUE(state.canStart()) << guestFlowLog();
    // A plan stands in for the finished session, and its id is kept to tell the new session from
    // the old one.
    state.sessionData().capturePlan = repository_->sessionPhotos().createLayoutCapturePlan({1});
    const QString previousSession = state.session().capturePlan->sessionId;
    state.setPhase(GuestBoothPhase::result, nullptr);

    state.retakeResult();
    settle();
    GdprConsentDialog* consent = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QDialog* dialog : navigator.dialogs()) {
            // The first consent dialog found is kept, and later dialogs in the list do not replace
            // it.
            consent = consent ? consent : qobject_cast<GdprConsentDialog*>(dialog);
        }
        return consent != nullptr;
    }));
    // The countdown is expected only after this click: the retake asks for consent again and does
    // not reuse an earlier answer.
    QTest::mouseClick(consent->findChild<QPushButton*>(QStringLiteral("gdpr-accept")),
                      Qt::LeftButton);
    settle();
    advance(150ms);
    ASSERT_TRUE(waitFor([&] { return state.phase() == GuestBoothPhase::countdown; }))
        << guestFlowLog();
    ASSERT_TRUE(state.session().capturePlan.has_value());
    // A different id proves that a new session was planned and the old one was not taken up again.
    EXPECT_NE(state.session().capturePlan->sessionId, previousSession);
    EXPECT_NE(guestFlowLog().find("gdpr_consent accepted=true"), std::string::npos);
    // The countdown is ended before the screen is torn down, so that it does not run on into a
    // capture.
    state.cancelCountdown();
    shown_ = nullptr;
}

} // namespace
} // namespace mivo::guest
