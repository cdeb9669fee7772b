// The result's idle time, the still-here countdown and the return to start, with hand-fired
// timers: the screen is shown in a navigator so that the overlay lies over it as on the booth.
#include "app/guest/guest_result_idle.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/guest/guest_session_finish.h"
#include "app/guest/guest_session_upload.h"
#include "app/guest/still_here_overlay.h"
#include "app/l10n/localizations.h"
#include "app/shell/navigator.h"
#include "testing/screenshots.h"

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
        auto screen = std::make_unique<GuestBoothScreen>(std::move(env));
        screen_ = screen.get();
        navigator_ = std::make_unique<shell::Navigator>(screen.release());
        navigator_->resize(1280, 800);
        navigator_->show();
        ASSERT_TRUE(waitFor([&] { return state().snapshotLoaded(); }));
        if (withEvent) {
            state().sessionData().capturePlan = repository_->createLayoutCapturePlan({1});
        }
        state().setPhase(GuestBoothPhase::result, nullptr);
    }

    GuestBoothScreenState& state() { return screen_->state(); }
    GuestResultIdle& idle() { return state().resultIdle(); }

    // The timers of the idle period that are running now.
    int idleTimersRunning(std::chrono::seconds period) const {
        const auto running = timers_->runningIntervals();
        return int(std::count(running.begin(), running.end(), std::chrono::milliseconds(period)));
    }

    QString overlaySeconds() const {
        StillHereOverlay* overlay = screen_->state().resultIdle().overlay();
        return overlay ? overlay->findChild<QLabel*>(QStringLiteral("stillHereSeconds"))->text()
                       : QString();
    }

    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            timers_->fire(GuestResultIdle::kTick);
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
    for (const Row& row : {Row{std::nullopt, 45s}, Row{0, 1s}, Row{100000, 86400s}}) {
        SCOPED_TRACE(row.seconds.value_or(-1));
        showResultScreen({}, row.seconds.has_value());
        if (row.seconds) {
            // Stored as it is, past what the event form lets an operator enter.
            store_.inspect().exec("update events set sharing_inactivity_seconds = " +
                                  std::to_string(*row.seconds));
            runTask(state().loadAdminSnapshot());
        } else {
            ASSERT_FALSE(state().adminSnapshot()->currentEvent.has_value());
        }
        EXPECT_EQ(idle().idlePeriod(), row.armed);
        idle().scheduleResultInactivity();
        EXPECT_EQ(idleTimersRunning(row.armed), 1);
        navigator_.reset();
    }
}

TEST_F(GuestResultIdleTest, AnUntouchedResultAsksFor15SecondsAndReturnsToStart) {
    for (const bool cameraReady : {true, false}) {
        SCOPED_TRACE(cameraReady);
        core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(cameraReady));
        showResultScreen();
        if (cameraReady) {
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
        EXPECT_TRUE(waitFor([&] { return idle().overlay()->isVisible(); }));
        EXPECT_EQ(navigator_->topmostRoute(), idle().overlay());
        EXPECT_EQ(overlaySeconds(), QStringLiteral("15"));
        if (cameraReady) {
            const QImage image = mivo::testing::grabScreenshot(*navigator_, QSize(1280, 800),
                                                               QStringLiteral("guest"),
                                                               QStringLiteral("still-here"));
            // The window darkened around the card.
            EXPECT_LT(mivo::testing::colourAt(image, QPoint(20, 20)).lightness(), 100);
        }
        for (int left = 14; left >= 1; --left) {
            tick();
            ASSERT_EQ(overlaySeconds(), QString::number(left));
        }
        EXPECT_EQ(state().phase(), GuestBoothPhase::result);
        tick();
        EXPECT_EQ(state().phase(), GuestBoothPhase::start);
        EXPECT_FALSE(idle().stillHereVisible());
        EXPECT_TRUE(waitFor([&] { return !idle().overlay() && navigator_->dialogs().empty(); }));
        const l10n::AppLocalizations& cs = state().strings();
        EXPECT_EQ(state().statusText(),
                  cameraReady ? cs.guestReady() : cs.guestPreparingHardware());
        EXPECT_EQ(state().status()->tone,
                  cameraReady ? GuestStatusTone::success : GuestStatusTone::neutral);
        // Nothing runs on after the return.
        EXPECT_EQ(idleTimersRunning(45s), 0);
        tick();
        EXPECT_EQ(state().phase(), GuestBoothPhase::start);
        navigator_.reset();
    }
}

TEST_F(GuestResultIdleTest, INeedMoreTimeWaitsAFullPeriodAgain) {
    showResultScreen();
    idle().scheduleResultInactivity();
    timers_->fire(45s);
    tick(12);
    ASSERT_EQ(overlaySeconds(), QStringLiteral("3"));
    QTest::mouseClick(idle().overlay()->stayButton(), Qt::LeftButton);
    EXPECT_FALSE(idle().stillHereVisible());
    EXPECT_TRUE(waitFor([&] { return navigator_->dialogs().empty(); }));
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
    const storage::CapturedPhotoRecord record = repository_->recordLayoutCapturedPhoto(
        plan, {}, QStringLiteral("layout-primary"), QStringLiteral("image/png"));
    state().sessionData().resultRecord = record;
    state().sessionData().downloadCode = QStringLiteral("idlecode1");
    state().upload().showUploadProgress(true, false);
    cloud_.delayNext("POST", "uploadBoothPhoto", 1500ms);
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
    EXPECT_EQ(idleTimersRunning(45s), 1);
    uploading.finish();
    ASSERT_FALSE(state().session().uploading);

    tour_.start({tutorial::TutorialChapter::running});
    ASSERT_TRUE(tour_.active());
    timers_->fire(45s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(idle().stillHereVisible());
    EXPECT_EQ(idleTimersRunning(45s), 1);
    tour_.stop();
    timers_->fire(45s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(idle().stillHereVisible());
}

TEST_F(GuestResultIdleTest, GuestActivityRearmsThePeriodOnlyOnTheResult) {
    showResultScreen();
    idle().scheduleResultInactivity();
    const std::size_t armed = timers_->startedIntervals().size();
    idle().noteResultActivity();
    EXPECT_EQ(timers_->startedIntervals().size(), armed + 1);
    EXPECT_EQ(idleTimersRunning(45s), 1);

    state().returnToStart();
    EXPECT_EQ(idleTimersRunning(45s), 0);
    idle().noteResultActivity();
    EXPECT_EQ(idleTimersRunning(45s), 0);
}

} // namespace
} // namespace mivo::guest
