// Camera readiness of the guest screen against the fake native core with scripted replies, the
// manual clock and hand-fired timers: the preparation, the preview pump and readiness, and the
// camera recovery.
#include "app/devices/background_processor_client.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_session_fixture.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/live_preview.h"
#include "platform/scoped_temp_folder.h"
#include "testing/run_task.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace mivo::guest {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The cases script the core's replies, start the screen state or the whole screen, move time by
// hand, and judge the outcome from the state, the posted operations and the flow log. The replies
// are set before the start, because the preparation already runs while open() settles. advance()
// moves the time and lets due timers run, while clock_->advance() with timers_->fire() leaves the
// choice of the tick to the case. Cases with several rounds close the screen at the end of a
// round, so that the next one starts from a new state.
const QByteArray kFrame = testFrame();

// Counts matches that do not overlap: the search goes on behind the last match, so "aa" is found
// twice in "aaaa". The part must not be empty, since its length is what moves the search forward.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

std::size_t countOp(const std::vector<std::uint32_t>& ops, std::uint32_t op) {
    return static_cast<std::size_t>(std::count(ops.begin(), ops.end(), op));
}

class GuestCameraTest : public GuestSessionTest {
  protected:
    // The event exists before a case starts its state, so the preparation finds one.
    GuestCameraTest() { createEvent(); }

    // Starts the state and lets the first work run until nothing is pending. The listener is
    // connected after startedState() has returned, so a text that came and went inside that call
    // is not recorded; the next change records whatever text stands then.
    void open() {
        state_ = startedState();
        QObject::connect(state_.get(), &GuestBoothScreenState::changed, state_.get(), [this] {
            const QString text = state_->statusText();
            // Only neighbours are compared: a change that leaves the text alone adds nothing, yet
            // a text that comes back later is listed again, as the camera problem is in the failed
            // connect case.
            if (statuses_.empty() || statuses_.back() != text) {
                statuses_.push_back(text);
            }
        });
        settle();
    }

    // The texts in the order they were shown. open() does not clear the list, so a case that opens
    // twice would find both runs in it.
    std::vector<QString> statuses_;
};

TEST_F(GuestCameraTest, TheSameBytesKeepThePreviewReadyForTenMinutesWithoutARebuild) {
    goodCamera();
    open();
    advance(150ms);
    ASSERT_TRUE(state_->previewReady());
    EXPECT_EQ(state_->statusText(), texts().guestReady());
    EXPECT_EQ(state_->status()->tone, GuestStatusTone::success);
    EXPECT_TRUE(logged("prepare_hardware preview_ready=true"));
    EXPECT_TRUE(logged("prepare_hardware finish elapsed_ms=150 camera_ready=true "
                       "preview_ready=true"));

    QSignalSpy rebuilds(state_.get(), &GuestBoothScreenState::changed);
    // The address is kept, not the content: the content would compare equal even after a swap for
    // a new frame with the same bytes.
    const QByteArray* const shown = &state_->previewFrame()->jpegBytes();
    for (int minute = 0; minute < 10; ++minute) {
        advance(60s);
        ASSERT_TRUE(state_->previewReady()) << minute;
    }
    EXPECT_EQ(rebuilds.count(), 0);
    EXPECT_EQ(&state_->previewFrame()->jpegBytes(), shown);

    // The frame log: the first 12 fetches, then every 20th.
    const int polls = state_->camera().previewFramePolls();
    // Ten minutes at one tick per 50 ms are 600 s / 0.05 s = 12000 fetches, and those made before
    // the loop come on top.
    EXPECT_GT(polls, 12000);
    const std::string log = guestFlowLog();
    // The logged count starts at 0, so the first twelve lines carry 0 to 11 and the later ones 20,
    // 40 and so on up to polls - 1. With 12003 polls that makes 12 + 12002 / 20 = 612 lines.
    EXPECT_EQ(countOf(log, "preview_frame received"),
              static_cast<std::size_t>(12 + (polls - 1) / 20 - 0));
    EXPECT_TRUE(logged("preview_frame received elapsed_ms=0 count=11 bytes="));
    // The " bytes=" behind the number keeps a line with count=120 from matching.
    EXPECT_FALSE(logged("count=12 bytes="));
    EXPECT_TRUE(logged("count=20 bytes="));
    EXPECT_FALSE(logged("count=21 bytes="));
}

// Two limits lie close together here: readiness needs a frame younger than 3 s, while the frame
// itself is dropped once it is older than 3 s. So 2950 ms is ready, 3000 ms is not ready but still
// holds the frame, and 3050 ms holds none.
TEST_F(GuestCameraTest, WithoutFramesThePreviewGoesStaleAfterThreeSecondsAndEmptiesOnTheNextFetch) {
    goodCamera();
    open();
    advance(150ms);
    ASSERT_TRUE(state_->previewReady());
    const auto lastFrame = clock_->now();
    frames(std::nullopt);
    // Small steps let the pump tick and fetch in vain along the way, as it would in real time.
    while (clock_->now() - lastFrame < 2950ms) {
        advance(50ms);
    }
    EXPECT_TRUE(state_->previewReady());
    advance(50ms); // exactly 3 s: no longer fresh, but not yet more than 3 s old
    EXPECT_FALSE(state_->previewReady());
    EXPECT_TRUE(state_->previewFrame().has_value());
    advance(50ms);
    EXPECT_FALSE(state_->previewFrame().has_value());
    EXPECT_TRUE(logged("preview_frame missing elapsed_ms=0 count="));
}

TEST_F(GuestCameraTest, AFailedConnectSkipsThePreviewWaitAndRecoversTwiceTwoSecondsApart) {
    goodCamera(std::nullopt);
    // Snapshot and connect both have to deny the camera; with a connected one the preparation
    // would go on to wait for preview frames.
    core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(false));
    core_.ok(kConnectCameraOp, cameraActionReply(false, false, false, "no camera"));
    open();
    // The first connect belongs to the preparation. The reset and the second connect are the first
    // recovery attempt, which starts without a pause.
    EXPECT_EQ(coreOpsBesidesPrinterPolls(),
              (std::vector<std::uint32_t>{kHardwareSnapshotOp, kConnectCameraOp, kResetCameraUsbOp,
                                          kConnectCameraOp}));
    EXPECT_FALSE(logged("ensure_preview_ready"));
    EXPECT_EQ(state_->statusText(), texts().guestBoothPreparingWait());
    EXPECT_TRUE(logged("camera_recovery start attempt=1 max_attempts=2 detail=\"no camera\""));

    // The second attempt connects, and frames are waited for up to 12 s.
    core_.ok(kConnectCameraOp, cameraActionReply(true, true, false));
    // The second attempt is due 2 s after the first: at 1950 ms there is still one reset, 50 ms
    // later there are two.
    advance(1950ms);
    EXPECT_EQ(countOp(coreOps(), kResetCameraUsbOp), 1U);
    advance(50ms);
    EXPECT_EQ(countOp(coreOps(), kResetCameraUsbOp), 2U);
    EXPECT_TRUE(logged("ensure_preview_ready start timeout_ms=12000"));
    // 50 ms short of the 12 s limit the wait must still be open; the next step carries the time
    // past it.
    advance(11950ms);
    EXPECT_FALSE(logged("camera_recovery preview_ready="));
    advance(150ms);
    EXPECT_TRUE(logged("camera_recovery preview_ready=false attempt=2"));
    EXPECT_TRUE(logged("prepare_hardware recovery_result=false"));
    EXPECT_TRUE(logged("prepare_hardware finish"));
    EXPECT_EQ(state_->statusText(), texts().guestCameraProblem());
    // Still two resets after the recovery has given up, so no third attempt was made.
    EXPECT_EQ(countOp(coreOps(), kResetCameraUsbOp), 2U);
    // The camera problem is listed twice: once for the failed connect, before the recovery
    // replaces it with the wait text, and once more when the recovery has failed.
    EXPECT_EQ(statuses_, (std::vector<QString>{
                             texts().guestPreparingHardware(), texts().guestCameraProblem(),
                             texts().guestBoothPreparingWait(), texts().guestCameraProblem()}));
}

} // namespace
} // namespace mivo::guest

namespace mivo::guest {
namespace {

TEST_F(GuestCameraTest, AResetThatAsksForARestartEndsTheRecoveryAfterTheFirstReset) {
    struct Row {
        const char* message;
        bool restart;
    };
    // The rows cover different wordings and both letter cases. The last one is an ordinary
    // failure, which must leave the recovery free to try again.
    for (const Row& row :
         {Row{"usbreset: Pending System Reboot", true}, Row{"PENDING SYSTEM REBOOT", true},
          Row{"pnputil result=reboot-required", true}, Row{"a system reboot is needed", true},
          Row{"device busy", false}}) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(GuestCamera::needsComputerRestart(QString::fromUtf8(row.message)), row.restart);
    }
    goodCamera(std::nullopt);
    core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(false));
    core_.ok(kConnectCameraOp, cameraActionReply(false, false, false, "no camera"));
    core_.ok(kResetCameraUsbOp, cameraActionReply(false, false, false, "Pending System Reboot"));
    open();
    // No second connect follows the reset, unlike in a recovery whose reset does not ask for a
    // restart.
    EXPECT_EQ(
        coreOpsBesidesPrinterPolls(),
        (std::vector<std::uint32_t>{kHardwareSnapshotOp, kConnectCameraOp, kResetCameraUsbOp}));
    EXPECT_EQ(state_->statusText(), texts().guestCameraProblem());
    EXPECT_EQ(state_->status()->tone, GuestStatusTone::warning);
    EXPECT_TRUE(logged("camera_recovery reset finish attempt=1 elapsed_ms=0 ok=false "
                       "camera_connected=false camera_previewing=false "
                       "message=\"Pending System Reboot\""));
    EXPECT_TRUE(logged("prepare_hardware recovery_result=false"));
    // 4 s is twice the pause between two attempts, so a second attempt would have shown up by now.
    advance(4000ms);
    EXPECT_EQ(countOp(coreOps(), kResetCameraUsbOp), 1U);
}

TEST_F(GuestCameraTest, AStartOfPreviewThatIsNotOkStartsThePumpOnlyWhileTheCameraPreviews) {
    for (const bool previewing : {true, false}) {
        SCOPED_TRACE(previewing);
        // The second round expects no fetch at all, so the operations posted in the first must not
        // be counted again. The replies have to be scripted anew afterwards.
        core_.reset();
        goodCamera();
        core_.ok(kStartPreviewOp, cameraActionReply(false, true, previewing, "already running"));
        // The restart message makes the recovery give up after one reset. Without it the round
        // with no preview would still be in its attempts when the status is checked.
        core_.ok(kResetCameraUsbOp,
                 cameraActionReply(false, false, false, "result=reboot-required"));
        open();
        advance(150ms);
        EXPECT_EQ(state_->camera().pumpRunning(), previewing);
        EXPECT_EQ(countOp(coreOps(), kLatestPreviewFrameOp) > 0, previewing);
        EXPECT_EQ(state_->previewReady(), previewing);
        EXPECT_EQ(state_->statusText(),
                  previewing ? texts().guestReady() : texts().guestCameraProblem());
        close();
    }
}

TEST_F(GuestCameraTest, ATickDuringAFetchIsDroppedAndAFailedFetchKeepsFrameAndCount) {
    goodCamera();
    open();
    advance(150ms);
    ASSERT_TRUE(state_->previewReady());

    // The reply is held back, so the fetch posted by the next tick stays open while further ticks
    // arrive.
    core_.hold(kLatestPreviewFrameOp, true);
    timers_->fire(50ms);
    // Read after the tick that posted the open fetch, so the five ticks below must leave this
    // number as it is.
    const std::size_t posted = countOp(coreOps(), kLatestPreviewFrameOp);
    for (int tick = 0; tick < 5; ++tick) {
        timers_->fire(50ms);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(countOp(coreOps(), kLatestPreviewFrameOp), posted);
    EXPECT_TRUE(state_->camera().loadingPreviewFrame());
    core_.hold(kLatestPreviewFrameOp, false);
    settle();

    const int polls = state_->camera().previewFramePolls();
    const auto frameAt = clock_->now();
    // The length is given because the reply contains zero bytes, at which a plain C string would
    // end: five bytes and the four letters make 9.
    core_.reply(kLatestPreviewFrameOp, QByteArray("\x02\x04\x00\x00\x00gone", 9));
    // Moves the clock alone, so exactly one tick follows. One second also stays below the 3 s age
    // at which a fetch without a frame would empty the preview.
    clock_->advance(1s);
    timers_->fire(50ms);
    settle();
    EXPECT_EQ(state_->camera().previewFramePolls(), polls);
    ASSERT_TRUE(state_->previewFrame().has_value());
    EXPECT_EQ(state_->previewFrame()->jpegBytes(), kFrame);
    EXPECT_TRUE(state_->camera().pumpRunning());
    // The next tick tries again.
    frames(QByteArray("\xFF\xD8 frame two \xFF\xD9"));
    timers_->fire(50ms);
    settle();
    // One more than before the failure: the failed fetch in between was not counted.
    EXPECT_EQ(state_->camera().previewFramePolls(), polls + 1);
    EXPECT_EQ(state_->previewFrame()->jpegBytes(), QByteArray("\xFF\xD8 frame two \xFF\xD9"));
    EXPECT_GT(clock_->now(), frameAt);
}

TEST_F(GuestCameraTest, AConnectedCameraWithoutFramesShowsThePreviewProblemThenRecovers) {
    goodCamera(std::nullopt);
    open();
    EXPECT_EQ(state_->statusText(), texts().guestPreparingHardware());
    // The wait is still open at 7950 ms and over at 8100 ms, the elapsed time that its finish line
    // carries.
    advance(7950ms);
    EXPECT_FALSE(logged("prepare_hardware preview_ready="));
    advance(150ms);
    EXPECT_TRUE(logged("ensure_preview_ready finish elapsed_ms=8100 ready=false"));
    EXPECT_TRUE(logged("prepare_hardware preview_ready=false"));
    // The recovery brings frames.
    frames(kFrame);
    // 300 ms is far less than the 2 s between attempts, so the success belongs to the first one.
    advance(300ms);
    EXPECT_TRUE(logged("camera_recovery success"));
    EXPECT_TRUE(logged("prepare_hardware recovery_result=true"));
    EXPECT_TRUE(logged("prepare_hardware finish"));
    EXPECT_EQ(state_->statusText(), texts().guestReady());
    // A connected camera that sends nothing gets the text about the preview, not the camera
    // problem that a failed connect shows.
    EXPECT_EQ(statuses_, (std::vector<QString>{
                             texts().guestPreparingHardware(), texts().guestPreviewNotStarted(),
                             texts().guestBoothPreparingWait(), texts().guestReady()}));
}

TEST_F(GuestCameraTest, ARecoveryForThePhotoKeepsTheCapturingPhaseAndCountsItsAttempt) {
    goodCamera();
    open();
    advance(150ms);
    ASSERT_TRUE(state_->previewReady());
    std::vector<GuestBoothPhase> phases;
    QObject::connect(state_.get(), &GuestBoothScreenState::changed, state_.get(),
                     [&] { phases.push_back(state_->phase()); });
    bool recovered = false;
    bool done = false;
    // The lambda takes references as parameters and captures nothing: captures would live in the
    // temporary lambda, which is gone after this statement while the coroutine is still suspended.
    // The parameters refer to the camera and to locals of the case.
    [](GuestCamera& camera, bool& result, bool& finished) -> QCoro::Task<> {
        auto recovering = camera.recoverCameraForCurrentPhoto(QStringLiteral("capture failed"));
        result = co_await recovering;
        finished = true;
    }(state_->camera(), recovered, done);
    // Checked before any event runs, so the recovery must have set phase, readiness and text
    // before its first suspension.
    EXPECT_EQ(state_->phase(), GuestBoothPhase::capturing);
    EXPECT_FALSE(state_->previewReady());
    EXPECT_EQ(state_->statusText(), texts().guestRetryingPhotoWait());
    settle();
    advance(150ms);
    // A separate flag tells a recovery that failed from one that has not finished, as both leave
    // recovered at false.
    ASSERT_TRUE(done);
    EXPECT_TRUE(recovered);
    // The capture sequence reads this count: recoverOnce() refuses another recovery while it is
    // not 0.
    EXPECT_EQ(state_->camera().photoRecoveryAttempts(), 1);
    EXPECT_EQ(state_->statusText(), texts().guestRetryingThisPhoto());
    EXPECT_TRUE(logged("camera_recovery start attempt=1 max_attempts=1 detail=\"capture failed\""));
    // all_of also holds for an empty list, so the direct check of the phase above is needed beside
    // it.
    EXPECT_TRUE(std::all_of(phases.begin(), phases.end(), [](GuestBoothPhase phase) {
        return phase == GuestBoothPhase::capturing;
    }));
}

} // namespace
} // namespace mivo::guest

namespace mivo::guest {
namespace {

// A layout whose photo carries a background image.
design::NamedPrintLayout layoutWithBackground(const QString& id, std::int64_t photoNumber) {
    // The blanks around the path are deliberate input: a padded path still has to count as a
    // background.
    const design::PrintLayout page = design::PrintLayout::defaultPage().copyWith(
        {.photoStyles = design::PhotoStyleMap{
             {photoNumber,
              design::PhotoStyle({.backgroundPath = QStringLiteral(" /bg/beach.jpg ")})}}});
    return design::NamedPrintLayout({.id = id, .name = id, .layout = page});
}

TEST_F(GuestCameraTest, OnlyABackgroundOnARequiredPhotoWarmsTheWorker) {
    namespace fs = std::filesystem;
    struct Row {
        std::int64_t photoNumber;
        int starts;
    };
    // The same background is put on photo 7, which no layout here requires, and on photo 1, which
    // is required. It sits on the styled layout although the set names the plain one.
    for (const Row& row : {Row{7, 0}, Row{1, 1}}) {
        SCOPED_TRACE(row.photoNumber);
        platform::ScopedTempFolder worker{"guest-worker"};
        fs::create_directories(worker.path() / "install");
        fs::create_symlink(FAKE_BACKGROUND_WORKER,
                           worker.path() / "install" / "background_processor");
        // Set before the client exists, so that the worker process inherits it when it is started.
        qputenv("FAKE_WORKER_FOLDER", QByteArray::fromStdString(worker.path().string()));
        qputenv("FAKE_WORKER_SCENARIO", "");
        devices::LocalBackgroundProcessorClient::Options options;
        options.location.installFolder = worker.path() / "install";
        options.logFolder = worker.path();
        devices::LocalBackgroundProcessorClient processor(options);

        repository_->events().updateCurrentLayoutSet(design::PrintLayoutSet(
            {design::NamedPrintLayout({.id = QStringLiteral("plain"),
                                       .name = QStringLiteral("plain"),
                                       .layout = design::PrintLayout::defaultPage()}),
             layoutWithBackground(QStringLiteral("styled"), row.photoNumber)},
            QStringLiteral("plain")));
        goodCamera();
        GuestBoothScreenEnvironment env = environment();
        env.backgroundProcessor = &processor;
        auto state = std::make_unique<GuestBoothScreenState>(env);
        state->start();
        ASSERT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
        if (row.starts > 0) {
            // The worker is a real process that takes real time, so its trace is waited for. In
            // the other row there is nothing to wait for, and settling has to do.
            ASSERT_TRUE(waitFor([&] { return fs::exists(worker.path() / "starts"); }));
        } else {
            settle();
        }
        // Stays 0 when the file does not exist, because reading from a stream that failed to open
        // leaves the variable alone.
        int starts = 0;
        std::ifstream(worker.path() / "starts") >> starts;
        EXPECT_EQ(starts, row.starts);
        // The state holds a plain pointer to the processor, so it goes first; then the processor
        // is stopped while its folder still exists.
        state.reset();
        close();
        mivo::testing::runTask(processor.stop());
        qunsetenv("FAKE_WORKER_FOLDER");
    }
}

// Neither round delivers a frame, so the start stays disabled in both; the missing camera alone
// must set off the detour.
TEST_F(GuestCameraTest, TouchingTheDisabledStartWithoutACameraTellsTheTour) {
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        core_.reset();
        goodCamera(std::nullopt);
        core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(connected));
        core_.ok(kConnectCameraOp, cameraActionReply(false, connected, false));
        core_.ok(kResetCameraUsbOp,
                 cameraActionReply(false, connected, false, "result=reboot-required"));
        tour_.start({tutorial::TutorialChapter::running});
        // Skips ahead to the step that points at the start button. The check below catches a tour
        // that ended without reaching it.
        while (tour_.active() &&
               tour_.step()->target != tutorial::TutorialTarget::guestStartButton) {
            tour_.next();
        }
        ASSERT_TRUE(tour_.active());
        auto screen = shownScreen();
        ASSERT_TRUE(waitFor([&] { return screen->state().hardwareSnapshot().has_value(); }));
        settle();
        QGraphicsObject* start = screen->stage().element(QStringLiteral("guest-start-button"));
        ASSERT_NE(start, nullptr);
        QTest::mouseClick(screen->stage().viewport(), Qt::LeftButton, {},
                          screen->stage().viewCentre(start));
        // The button hands its tap on through the event loop.
        QCoreApplication::processEvents();
        timers_->fire(700ms);
        EXPECT_EQ(tour_.detour() != nullptr, !connected);
        screen.reset();
        tour_.stop();
        close();
    }
}

} // namespace
} // namespace mivo::guest

namespace mivo::guest {
namespace {

// The stage holds widgets inside proxies, so two casts are needed. The result is null when there
// is no such element, when it is no proxy, or when it wraps another widget; the stage keeps the
// ownership.
shell::LivePreview* livePreviewOf(GuestBoothScreen& screen) {
    auto* proxy =
        qobject_cast<QGraphicsProxyWidget*>(screen.stage().element(QStringLiteral("live-preview")));
    return proxy ? qobject_cast<shell::LivePreview*>(proxy->widget()) : nullptr;
}

TEST_F(GuestCameraTest, ANewFrameRepaintsOnlyThePreviewAndTheSameBytesNothing) {
    goodCamera(jpegOf(Qt::darkGreen));
    auto screen = shownScreen();
    ASSERT_TRUE(waitFor([&] { return screen->state().hardwareSnapshot().has_value(); }));
    ASSERT_TRUE(waitFor([&] {
        // The timers do not run by themselves, so each round of the wait has to fire a tick.
        timers_->fire(50ms);
        shell::LivePreview* preview = livePreviewOf(*screen);
        return preview && !preview->state().image().isNull();
    }));
    shell::LivePreview* preview = livePreviewOf(*screen);
    // The spies start after the first picture has arrived, so its signals are not counted.
    QSignalSpy rebuilds(&screen->state(), &GuestBoothScreenState::changed);
    QSignalSpy repaints(&screen->state(), &GuestBoothScreenState::previewFrameChanged);

    frames(jpegOf(Qt::red));
    ASSERT_TRUE(waitFor([&] {
        timers_->fire(50ms);
        const QColor shown = preview->state().image().pixelColor(10, 10);
        // JPEG is lossy, so the red is recognised by thresholds instead of by an exact colour.
        return shown.red() > 200 && shown.green() < 60;
    }));
    EXPECT_EQ(livePreviewOf(*screen), preview);
    EXPECT_EQ(rebuilds.count(), 0);
    const int newFrames = repaints.count();
    // The wait may have fetched the red frame several times; only the first fetch brought new
    // bytes.
    EXPECT_EQ(newFrames, 1);
    for (int tick = 0; tick < 10; ++tick) {
        timers_->fire(50ms);
        // Waits for the fetch to end, because a tick during an open fetch is dropped and would
        // test nothing.
        waitFor([&] { return !screen->state().camera().loadingPreviewFrame(); });
    }
    EXPECT_EQ(repaints.count(), newFrames);
    EXPECT_EQ(rebuilds.count(), 0);
    screen.reset();
    close();
}

} // namespace
} // namespace mivo::guest
