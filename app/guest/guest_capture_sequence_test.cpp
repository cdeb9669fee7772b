// The capture sequence against the fake native core with scripted capture results, the fake
// background-replacement worker and hand-fired timers: the order of the slots, the automatic
// retries, the capture-failure card, the camera recovery, the photo's post-processing, the stage
// poll and the late result; with the screenshots of the capturing view and the card.
#include "app/devices/background_processor_client.h"
#include "app/guest/capture_error_card.h"
#include "app/guest/guest_capture_sequence.h"
#include "app/guest/guest_countdown.h"
#include "app/guest/guest_message_policy.h"
#include "app/guest/guest_recording_views.h"
#include "app/guest/guest_session_fixture.h"
#include "app/guest/guest_session_upload.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/live_preview.h"
#include "platform/scoped_temp_folder.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using namespace std::chrono_literals;
using mivo::testing::grabScreenshot;
using mivo::testing::sameColour;

// The positions probed in the screenshot tests, such as (200, 600) and (420, 400), are picked for
// this size, so a change here means picking them again.
constexpr QSize kScreen(1280, 720);
// The countdown of the default event: 3 s, the shutter at 2.5 s.
constexpr std::chrono::milliseconds kShutter{2500};

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison
// with real photo bytes fails instead of crashing.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are on disk before the next line runs. A failed write is not reported, and the folder must
// already exist.
void writeFile(const QString& path, const QByteArray& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary).write(bytes.constData(), bytes.size());
}

// Counts overlapping matches too, because the search resumes one character after the last hit:
// "aa" is found twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A layout whose photo slots carry a background picture.
design::NamedPrintLayout layoutWithBackgrounds(const QString& id,
                                               const std::vector<std::int64_t>& numbers,
                                               const std::vector<std::int64_t>& styled) {
    design::NamedPrintLayout plain = photoLayout(id, numbers);
    design::PhotoStyleMap styles;
    // The styles are keyed by photo number, not by slot index. The map is not changed in place:
    // each call of with returns a new one, which has to be assigned back or the earlier numbers
    // are lost.
    for (const std::int64_t number : styled) {
        styles = styles.with(
            number, design::PhotoStyle({.backgroundPath = QStringLiteral("/bg/beach.jpg")}));
    }
    return plain.copyWith({.layout = plain.layout().copyWith({.photoStyles = styles})});
}

// Scenarios are played by scripting the core's next reply and then firing the timer that leads to
// the request. The helpers below keep that order, and the tests read the outcome from the state,
// the flow log and the calls the core recorded.
class CaptureSequenceTest : public GuestSessionTest {
  protected:
    // The event exists before a test sets its layouts. A test that swaps the repository has to
    // create its event again, as the black and white test does.
    CaptureSequenceTest() { createEvent(); }

    // Valid only while the session has a plan: cancelling the session empties the optional, and
    // reading through it would then be undefined. The reference points into the session, so do not
    // hold it across a new start.
    const storage::LayoutCapturePlan& plan() const { return *state().session().capturePlan; }
    const storage::LayoutPhotoCapturePlan& slot(int index) const {
        return plan().photos[static_cast<std::size_t>(index)];
    }
    // The camera as the native core would: both files written, the final photo in the reply.
    QByteArray photoOf(int index, const QByteArray& bytes) {
        // The two files differ on purpose, so that a test can tell which one a step has read. For
        // the bytes "first" the original holds 9 + 5 = 14 bytes, the input_bytes value that the
        // background test looks for in the log.
        writeFile(slot(index).originalPath, "original " + bytes);
        writeFile(slot(index).finalPath, bytes);
        return captureReply("camera.ready", true, slot(index).finalPath, bytes);
    }
    // The countdown's shutter fires with the camera's next reply scripted.
    void shoot(const QByteArray& reply) {
        // A failed assertion leaves only this helper, not the calling test, which then runs on;
        // the flow log in the message shows where the session stood.
        ASSERT_EQ(state().phase(), GuestBoothPhase::countdown) << guestFlowLog();
        // Scripted before the timer fires, since the core picks its reply when it answers.
        core_.ok(kTakePhotoToPathsOp, reply);
        timers_->fire(kShutter);
        settle();
    }
    // The camera counts as connected here, so the refusal is about the shutter and not about a
    // lost camera.
    void refuse() { shoot(captureReply("camera.capture_refused", true)); }
    void startWith(const std::vector<design::NamedPrintLayout>& layouts, bool signedIn = true) {
        // The layouts must be set before the screen opens and the session starts, since the
        // capture plan is made from them. On return the first slot's countdown is running and
        // plan() and slot() can be used.
        useLayouts(layouts);
        openReady(signedIn);
        pressStart();
        ASSERT_EQ(state().phase(), GuestBoothPhase::countdown) << guestFlowLog();
    }
    // The fake worker, in a folder of its own, answering as the scenario says.
    void useWorker(const char* scenario) {
        const fs::path program = worker_.path() / "install" / "background_processor";
        // A test may call this once per round with the same folder, and creating a symlink that
        // already exists would throw.
        if (!fs::exists(program)) {
            fs::create_directories(program.parent_path());
            fs::create_symlink(FAKE_BACKGROUND_WORKER, program);
        }
        // Both variables are set before the client is built, so that a worker process started by
        // it inherits this round's folder and scenario.
        qputenv("FAKE_WORKER_FOLDER", QByteArray::fromStdString(worker_.path().string()));
        qputenv("FAKE_WORKER_SCENARIO", scenario);
        devices::LocalBackgroundProcessorClient::Options options;
        options.location.installFolder = worker_.path() / "install";
        options.logFolder = worker_.path();
        // The assignment destroys the client of an earlier round, so that one must be stopped
        // first. The fixture's pointer does not own the client and has to be renewed together with
        // it.
        processorHeld_ = std::make_unique<devices::LocalBackgroundProcessorClient>(options);
        processor_ = processorHeld_.get();
    }
    // The worker answers on its own pipes: wait for the capture to move on.
    bool waitForPhase(GuestBoothPhase phase) {
        // Settling inside the condition lets the tasks resumed by the worker's answer run on
        // between checks. The busy check matters as well, because the phase alone can already
        // match while the step that set it is still running.
        return waitFor([&] {
            settle();
            return state().phase() == phase && !state().busy();
        });
    }
    ~CaptureSequenceTest() override {
        // The screen goes first because it uses the processor through a plain pointer. Tests may
        // have closed it already, so closing twice has to stay harmless.
        close();
        if (processorHeld_) {
            mivo::testing::runTask(processorHeld_->stop());
            // The environment belongs to the whole test process; left in place, the variables
            // would reach the tests that follow.
            qunsetenv("FAKE_WORKER_FOLDER");
            qunsetenv("FAKE_WORKER_SCENARIO");
        }
    }

    // Declared before the client, so it is destroyed after it and the worker's folder outlives the
    // client that uses it.
    platform::ScopedTempFolder worker_{"guest-capture-worker"};
    std::unique_ptr<devices::LocalBackgroundProcessorClient> processorHeld_;
};

// A repeated number is shot once and the slots run in ascending order, so {3, 1, 1} becomes slot 0
// for photo 1 and slot 1 for photo 3.
TEST_F(CaptureSequenceTest, PhotoNumbersThreeOneOneAreShotAsTwoSlotsOneThenThree) {
    startWith({photoLayout(QStringLiteral("trio"), {3, 1, 1})});
    ASSERT_EQ(plan().photos.size(), 2U);
    EXPECT_EQ(slot(0).photoNumber, 1);
    EXPECT_EQ(slot(1).photoNumber, 3);

    // A decodable JPEG and not plain text, because this session reaches the finish, where the
    // print is composed from the photos.
    const QByteArray first = jpegOf(Qt::green);
    shoot(photoOf(0, first));
    EXPECT_EQ(state().phase(), GuestBoothPhase::countdown);
    // The index moves on as soon as the photo is kept, so during the countdown it already names
    // the slot to be shot next.
    EXPECT_EQ(state().session().currentPhotoIndex, 1);
    EXPECT_EQ(state().resultPhoto()->bytes(), first);
    EXPECT_TRUE(logged("capture complete scheduling_next elapsed_ms=0 next_photo_index=1"));
    // The last photo hands over to the finish, which shows the result once the print is composed.
    const QByteArray second = jpegOf(Qt::red);
    shoot(photoOf(1, second));
    // Settling is not enough after the last photo: composing the print goes on beyond it, so the
    // test waits until the state is no longer busy.
    ASSERT_TRUE(waitFor([&] { return !state().busy(); }));

    EXPECT_EQ(state().phase(), GuestBoothPhase::result) << guestFlowLog();
    EXPECT_TRUE(logged("finish_layout photo_recorded"));
    const auto& photos = state().session().capturedPhotos;
    ASSERT_EQ(photos.size(), 2U);
    // Captured photos are keyed by photo number while the plan is indexed by slot: key 3 belongs
    // to slot(1).
    EXPECT_EQ(photos.at(1).path(), slot(0).finalPath);
    EXPECT_EQ(photos.at(3).path(), slot(1).finalPath);
    EXPECT_TRUE(logged("capture start current_photo_index=0 photo_number=1 "
                       "recovery_attempted=false original_path=\"" +
                       slot(0).originalPath.toStdString() + "\" final_path=\"" +
                       slot(0).finalPath.toStdString() + "\""));
    EXPECT_TRUE(logged("capture start current_photo_index=1 photo_number=3"));
    EXPECT_TRUE(logged("capture complete finishing_session"));
    // After the last photo the index equals the number of slots, here 2, one past the last valid
    // slot index.
    EXPECT_TRUE(logged("capture finish elapsed_ms=0 current_photo_index=2 "
                       "phase=GuestBoothPhase.result"));
    // The camera was asked for the plan's own paths, slot by slot.
    std::vector<QByteArray> shots;
    const std::vector<std::uint32_t> ops = coreOps();
    // The recorded operations and their arguments share one index, so the position of a shot in
    // the list also finds what was sent with it.
    for (std::size_t index = 0; index < ops.size(); ++index) {
        if (ops[index] == kTakePhotoToPathsOp) {
            shots.push_back(core_.args(index));
        }
    }
    ASSERT_EQ(shots.size(), 2U);
    for (int index = 0; index < 2; ++index) {
        // The arguments hold both paths in one encoded block, so each is searched for instead of
        // comparing the whole block.
        EXPECT_TRUE(shots[std::size_t(index)].contains(slot(index).originalPath.toUtf8()));
        EXPECT_TRUE(shots[std::size_t(index)].contains(slot(index).finalPath.toUtf8()));
    }
}

// A missing download gets two new countdowns while the camera is still connected, and none when it
// is gone. Both rounds then use the slot's single recovery, after which a further failure ends the
// session.
TEST_F(CaptureSequenceTest, MissingDownloadsAreRetriedTwiceThenTheCameraIsRecoveredOnce) {
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        core_.reset();
        startWith({photoLayout(QStringLiteral("single"), {1})});
        // Counted after the session has started, so that resets made while opening the screen do
        // not enter the comparison.
        const std::size_t resetsBefore = callsOf(kResetCameraUsbOp);
        if (connected) {
            for (int retry = 1; retry <= 2; ++retry) {
                // Every retry passes through a fresh countdown, which is why shoot, with its check
                // of the phase, can be used for each attempt.
                shoot(captureReply("camera.no_download", true));
                EXPECT_EQ(state().phase(), GuestBoothPhase::countdown);
                EXPECT_TRUE(logged("capture missing_download scheduling_retry retry=" +
                                   std::to_string(retry)));
            }
            EXPECT_EQ(callsOf(kResetCameraUsbOp), resetsBefore);
        }
        // The third (or, with the camera gone, the first) goes to the recovery, which works.
        shoot(captureReply("camera.no_download", connected));
        EXPECT_EQ(callsOf(kResetCameraUsbOp), resetsBefore + 1);
        // The reset has been sent but the recovery is still waiting, so the guest stays in the
        // capturing phase until the clock has moved on by 150 ms.
        EXPECT_EQ(state().phase(), GuestBoothPhase::capturing);
        advance(150ms);
        EXPECT_EQ(state().phase(), GuestBoothPhase::countdown) << guestFlowLog();
        EXPECT_TRUE(logged("capture recovered scheduling_retry"));
        // The slot's one recovery is used: the next failure ends at start.
        shoot(captureReply("camera.failed", true));
        EXPECT_EQ(callsOf(kResetCameraUsbOp), resetsBefore + 1);
        EXPECT_EQ(state().phase(), GuestBoothPhase::start);
        EXPECT_EQ(state().statusText(), GuestMessagePolicy::cameraProblem(texts()));
        EXPECT_FALSE(state().busy());
        // Each round opens a screen of its own, so the old one has to be closed before the next
        // start.
        close();
    }
}

TEST_F(CaptureSequenceTest, ARefusalIsRetriedOnceThenTheGuestDecidesOnTheCard) {
    tourAtStartButton();
    startWith({photoLayout(QStringLiteral("pair"), {1, 2})});
    // Plain text will do as a photo here, because the session never gets as far as composing a
    // print. The kept photo makes the refusals happen at index 1 with one photo completed.
    shoot(photoOf(0, "first"));

    refuse();
    EXPECT_EQ(state().phase(), GuestBoothPhase::capturing);
    EXPECT_EQ(state().statusText(), texts().guestCaptureRetrying());
    // The wait before the automatic retry does not count as busy, although the phase is still
    // capturing.
    EXPECT_FALSE(state().busy());
    EXPECT_TRUE(logged("capture refused scheduling_retry retry=1 elapsed_ms=0 "
                       "current_photo_index=1 completed_photos=1"));
    // Firing the one-second timer must not bring the retry forward; the two-second wait does that.
    timers_->fire(1000ms);
    EXPECT_EQ(state().phase(), GuestBoothPhase::capturing);
    timers_->fire(GuestCaptureSequence::kRefusedRetryWait);
    settle();
    EXPECT_EQ(state().phase(), GuestBoothPhase::countdown);

    refuse();
    EXPECT_EQ(state().phase(), GuestBoothPhase::captureError);
    EXPECT_EQ(state().statusText(), GuestMessagePolicy::captureRefused(texts()));
    EXPECT_TRUE(logged("capture refused awaiting_guest_retry elapsed_ms=0 current_photo_index=1 "
                       "completed_photos=1"));
    timers_->fire(700ms);
    EXPECT_NE(tour_.detour(), nullptr);
    tour_.stop();
    // Reaching the card does not cost the guest the photos already taken.
    EXPECT_EQ(state().session().capturedPhotos.size(), 1U);

    // The guest retries: a further refusal comes back to the card at once.
    state().retryFailedCapture();
    EXPECT_TRUE(logged("capture guest_retry current_photo_index=1 completed_photos=1"));
    refuse();
    EXPECT_EQ(state().phase(), GuestBoothPhase::captureError);
    // Still one after three refusals: the guest's own retry does not renew the automatic one, so
    // the slot went straight back to the card.
    EXPECT_EQ(countOf(guestFlowLog(), "capture refused scheduling_retry"), 1U);

    state().cancelFailedCaptureSession();
    EXPECT_TRUE(logged("capture session_cancelled current_photo_index=1 completed_photos=1"));
    EXPECT_EQ(state().phase(), GuestBoothPhase::start);
    EXPECT_EQ(state().statusText(), texts().guestReady());
    // The plan is gone from here on, so slot() and plan() must not be used in the rest of this
    // test.
    EXPECT_FALSE(state().session().capturePlan.has_value());
    EXPECT_TRUE(state().session().capturedPhotos.empty());
    EXPECT_EQ(state().session().currentPhotoIndex, 0);
    // A tap on the card's buttons outside its phase does nothing.
    state().retryFailedCapture();
    EXPECT_EQ(state().phase(), GuestBoothPhase::start);
}

TEST_F(CaptureSequenceTest, AFailedRecoveryEndsAtStartWithTheBackgroundFallbackWhenThereWasOne) {
    for (const char* scenario : {"", "fail_error"}) {
        SCOPED_TRACE(scenario);
        const bool fallsBack = std::string(scenario) == "fail_error";
        core_.reset();
        useWorker(scenario);
        // Both photos are in the layout but just number 1 has a background, so the worker is
        // needed for the first slot alone.
        startWith({layoutWithBackgrounds(QStringLiteral("beach"), {1, 2}, {1})});
        shoot(photoOf(0, "first"));
        // The worker is a separate process answering in real time, so the settling inside shoot
        // cannot be relied on to bring the next countdown.
        ASSERT_TRUE(waitForPhase(GuestBoothPhase::countdown)) << guestFlowLog();
        const devices::CapturedPhoto& first = state().session().capturedPhotos.at(1);
        EXPECT_EQ(first.path(), slot(0).finalPath);
        if (fallsBack) {
            // The fallback keeps the bytes of the final photo, not those of the original, which
            // would begin with "original ".
            EXPECT_EQ(first.bytes(), QByteArray("first"));
            EXPECT_EQ(state().capture().captureWarning(), texts().guestBackgroundFallback());
            EXPECT_TRUE(logged("post_process_background failed elapsed_ms=0 error="));
        } else {
            // The fake worker's answer names the background and its input, which proves that the
            // replacement starts from the original file while the result is kept under the final
            // path.
            EXPECT_EQ(first.bytes(), "replaced:/bg/beach.jpg:" + slot(0).originalPath.toUtf8());
            // The times are 0 although the worker takes real time, because the stopwatch follows
            // the test's clock.
            EXPECT_TRUE(logged("post_process_background output_read elapsed_ms=0 read_ms=0"));
        }
        // The background file does not exist, which the log shows as a size of -1; the request is
        // sent to the worker all the same.
        EXPECT_TRUE(logged("post_process_background start photo_number=1 input=\"" +
                           slot(0).originalPath.toStdString() +
                           "\" input_exists=true input_bytes=14 background=\"/bg/beach.jpg\" "
                           "background_exists=false background_bytes=-1"));
        EXPECT_TRUE(logged("post_process_background finish"));

        // The camera fails and its recovery does not bring it back.
        core_.ok(kConnectCameraOp, cameraActionReply(false, false, false, "gone"));
        shoot(captureReply("camera.failed", false));
        EXPECT_EQ(state().phase(), GuestBoothPhase::start) << guestFlowLog();
        // A background warning from the earlier photo takes precedence over the camera message
        // when the session stops.
        EXPECT_EQ(state().statusText(), fallsBack ? texts().guestBackgroundFallback()
                                                  : GuestMessagePolicy::cameraProblem(texts()));
        EXPECT_EQ(state().status()->tone, GuestStatusTone::warning);
        // The screen is closed before its processor is stopped, and the processor is stopped
        // before the next round replaces it.
        close();
        mivo::testing::runTask(processorHeld_->stop());
    }
}

TEST_F(CaptureSequenceTest, BlackAndWhiteRewritesTheFinalUnlessTheSessionGoesToTheAi) {
    struct Row {
        const char* name;
        std::vector<std::int64_t> aiNumbers;
        bool converted;
        GuestBoothPhase phase;
    };
    for (const Row& row : {Row{"plain", {}, true, GuestBoothPhase::result},
                           Row{"ai", {1}, false, GuestBoothPhase::result}}) {
        SCOPED_TRACE(row.name);
        // Every row gets a store of its own, destroyed at the end of the loop body. That is why
        // the row has to wait for work still using the store before it ends.
        storage::testing::StoreFixture fresh;
        repository_ = fresh.open();
        // The event made by the fixture's constructor lives in the earlier repository, so the new
        // one needs its own, here with black and white turned on.
        createEvent([](storage::EventSettingsUpdate& update) { update.bwEnabled = true; });
        const QString style = repository_->promptLibrary()
                                  .createPrompt(QStringLiteral("Comic"), QStringLiteral("p"), true)
                                  .id;
        core_.reset();
        const QByteArray grey = jpegOf(Qt::gray);
        const QByteArray colour = jpegOf(Qt::red);
        // The reply is the length of the picture as a 32-bit number followed by its bytes. It is
        // scripted in the AI row too, so the missing conversion there is the sequence's decision
        // and not the lack of an answer.
        core_.ok(kBlackAndWhiteOp, devices::testing::Bytes()
                                       .u32(static_cast<std::uint32_t>(grey.size()))
                                       .append(grey)
                                       .data());
        startWith({photoLayout(QStringLiteral("one"), {1}, row.aiNumbers, QStringList{style})});
        shoot(photoOf(0, colour));
        // The finish composes the print from the photo and shows the result.
        ASSERT_TRUE(waitFor([&] { return !state().busy(); }));
        EXPECT_EQ(state().phase(), row.phase) << guestFlowLog();
        EXPECT_EQ(callsOf(kBlackAndWhiteOp), row.converted ? 1U : 0U);
        // The file is checked besides the photo in memory, since the conversion must replace the
        // final file as well; in the AI row both stay in colour.
        EXPECT_EQ(fileBytes(slot(0).finalPath), row.converted ? grey : colour);
        EXPECT_EQ(state().session().capturedPhotos.at(1).bytes(), row.converted ? grey : colour);
        EXPECT_EQ(state().session().aiProcessing, !row.converted);
        if (!row.converted) {
            EXPECT_EQ(state().statusText(), texts().guestAiEditingPhotos());
        }
        EXPECT_TRUE(logged("capture processing finish elapsed_ms=0 photo_number=1 bytes=" +
                           std::to_string(row.converted ? grey.size() : colour.size())));
        // The session's upload (an AI session's up to its AI step, which the closing ends) is
        // over before its store goes with the row.
        ASSERT_TRUE(waitFor([&] {
            return !state().session().uploading ||
                   state().session().aiStage == AiProcessingStage::transforming;
        }));
        close();
        // Closing ends the AI step, but its task may need a moment to unwind; the count of running
        // steps tells when none is left.
        ASSERT_TRUE(waitFor([] { return GuestSessionUpload::runningSteps() == 0; }));
    }
}

TEST_F(CaptureSequenceTest, TheStageDownloadingTellsTheGuestAndEndsThePoll) {
    startWith({photoLayout(QStringLiteral("single"), {1})});
    core_.ok(kCaptureStageOp, devices::testing::Bytes().text("exposing").data());
    // Holding the photo's reply keeps the sequence in the capturing phase, the time in which the
    // stage is polled.
    core_.hold(kTakePhotoToPathsOp, true);
    const QByteArray reply = photoOf(0, jpegOf(Qt::blue));
    core_.ok(kTakePhotoToPathsOp, reply);
    timers_->fire(kShutter);
    ASSERT_TRUE(waitFor([&] { return state().phase() == GuestBoothPhase::capturing; }));
    EXPECT_TRUE(state().capture().captureStagePolling());
    const auto polls = [&] { return callsOf(kCaptureStageOp); };
    // One poll at a time: a tick while the camera has not answered asks nothing.
    core_.hold(kCaptureStageOp, true);
    timers_->fire(GuestCaptureSequence::kStagePoll);
    ASSERT_TRUE(waitFor([&] { return polls() == 1; }));
    timers_->fire(GuestCaptureSequence::kStagePoll);
    // A call that should not happen cannot be waited for, so a short real wait gives a wrong
    // second poll time to show up.
    QTest::qWait(20);
    EXPECT_EQ(polls(), 1U);
    core_.hold(kCaptureStageOp, false);
    // Answered before the next reply is scripted: the core picks a reply when it answers.
    ASSERT_TRUE(waitFor([&] { return !state().capture().captureStagePollRunning(); }));
    // The stage "exposing" changes nothing for the guest, and polling goes on.
    EXPECT_EQ(state().statusText(), texts().guestCapturing());

    core_.ok(kCaptureStageOp, devices::testing::Bytes().text("downloading").data());
    timers_->fire(GuestCaptureSequence::kStagePoll);
    ASSERT_TRUE(waitFor([&] { return state().statusText() == texts().guestDownloadingPhoto(); }));
    // Polling stops at this stage, before the photo itself has arrived.
    EXPECT_FALSE(state().capture().captureStagePolling());
    timers_->fire(GuestCaptureSequence::kStagePoll);
    QTest::qWait(20);
    // Two in all: the one answered "exposing" and the one answered "downloading". The ticks during
    // the held answer and after the end added none.
    EXPECT_EQ(polls(), 2U);

    core_.hold(kTakePhotoToPathsOp, false);
    ASSERT_TRUE(waitFor([&] {
        settle();
        return !state().busy();
    }));
    EXPECT_EQ(state().phase(), GuestBoothPhase::result);
}

TEST_F(CaptureSequenceTest, AReplyAfterTheScreenClosedChangesNothingAndIsLogged) {
    startWith({photoLayout(QStringLiteral("single"), {1})});
    const QString finalPath = slot(0).finalPath;
    core_.hold(kTakePhotoToPathsOp, true);
    core_.ok(kTakePhotoToPathsOp, photoOf(0, "late"));
    timers_->fire(kShutter);
    // The screen may only be disposed of once the camera has the request; earlier, the test would
    // not cover a reply that comes in late.
    ASSERT_TRUE(waitFor([&] { return callsOf(kTakePhotoToPathsOp) == 1; }));
    state_->dispose();
    core_.hold(kTakePhotoToPathsOp, false);
    settle();
    EXPECT_TRUE(logged("capture result discarded operator_opened_admin elapsed_ms=0"));
    // Disposing ends the tasks' right to change the state but does not destroy the object, so it
    // can still be read here.
    EXPECT_TRUE(state_->session().capturedPhotos.empty());
    // The phase stays as it was at the moment of closing, because the resumed task stops before it
    // touches the state.
    EXPECT_EQ(state_->phase(), GuestBoothPhase::capturing);
    EXPECT_EQ(callsOf(kBlackAndWhiteOp), 0U);
    EXPECT_TRUE(logged("capture finish elapsed_ms=0 current_photo_index=0 screen_closed=true"));
}

TEST_F(CaptureSequenceTest, TheCapturingViewShowsItsTextOverTheLivePreview) {
    useLayouts({photoLayout(QStringLiteral("single"), {1})});
    goodCamera(sceneJpeg());
    screen_ = shownScreen(kScreen);
    settle();
    advance(150ms);
    pressStart();
    ASSERT_EQ(state().phase(), GuestBoothPhase::countdown);
    core_.hold(kTakePhotoToPathsOp, true);
    // A failed shot is enough, since the picture is taken while the reply is held; releasing it
    // later then leads to no print being composed.
    core_.ok(kTakePhotoToPathsOp, captureReply("camera.failed", true));
    core_.ok(kCaptureStageOp, devices::testing::Bytes().text("downloading").data());
    timers_->fire(kShutter);
    ASSERT_TRUE(waitFor([&] { return state().phase() == GuestBoothPhase::capturing; }));
    EXPECT_EQ(state().statusText(), texts().guestCapturing());
    timers_->fire(GuestCaptureSequence::kStagePoll);
    ASSERT_TRUE(waitFor([&] { return state().statusText() == texts().guestDownloadingPhoto(); }));
    // The preview is decoded in its own time. Until the element exists and has a picture the
    // condition is false, so the screenshot cannot be taken too early.
    ASSERT_TRUE(waitFor([&] {
        auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
            screen_->stage().element(QStringLiteral("live-preview")));
        return proxy && previewDecoded(proxy->widget());
    }));
    QTest::qWait(100);
    const QImage image =
        grabScreenshot(*screen_, kScreen, QStringLiteral("guest"), QStringLiteral("capturing"));
    QGraphicsObject* display = screen_->stage().element(QStringLiteral("countdown-display"));
    ASSERT_NE(display, nullptr);
    // The preview's picture shows around the display: neither black nor the display's colour.
    const QColor corner = image.pixelColor(200, 600);
    // The point lies outside the countdown display, near the lower left corner. The tolerance of
    // 30 keeps a nearly black picture from passing as a preview.
    EXPECT_FALSE(sameColour(corner, Qt::black, 30));
    core_.hold(kTakePhotoToPathsOp, false);
    settle();
}

TEST_F(CaptureSequenceTest, TheCaptureFailureCardLiesAboveEveryDesignedElement) {
    // A designed banner at zIndex 9999 across the middle of the recording screen.
    design::Json json = design::ScreenDesignConfig::defaults().json();
    // Replaces the whole element list of the recording screen, so the banner is its one designed
    // element. At the scale of 1280 to 1920 its box covers y from about 227 to 493, where both
    // probed points lie.
    json["recording"]["elements"] = design::Json::array({{
        {"id", "banner"},
        {"type", "text"},
        {"text", "Smile!"},
        {"box", {{"x", 0}, {"y", 340}, {"w", 1920}, {"h", 400}, {"zIndex", 9999}}},
        {"style", {{"background_color", "#00A050"}, {"text_color", "#FFFFFF"}}},
    }});
    // Stored before the screen is shown, so that the stage is built with the banner.
    repository_->events().updateScreenDesignJson(QString::fromStdString(json.dump()));
    useLayouts({photoLayout(QStringLiteral("pair"), {1, 2})});
    goodCamera();
    screen_ = shownScreen(kScreen);
    settle();
    advance(150ms);
    pressStart();
    refuse();
    // The first refusal leads to the automatic retry, so the card needs this wait, a new countdown
    // and a second refusal.
    timers_->fire(GuestCaptureSequence::kRefusedRetryWait);
    settle();
    refuse();
    ASSERT_EQ(state().phase(), GuestBoothPhase::captureError);
    QTest::qWait(100);

    const QImage image =
        grabScreenshot(*screen_, kScreen, QStringLiteral("guest"), QStringLiteral("capture-error"));
    auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
        screen_->stage().element(QStringLiteral("capture-error")));
    ASSERT_NE(proxy, nullptr);
    QGraphicsObject* banner = screen_->stage().element(QStringLiteral("custom-element-banner"));
    ASSERT_NE(banner, nullptr);
    // The comparison is with the banner's actual stacking value, so it holds however the stage
    // turns zIndex into a z value.
    EXPECT_GT(proxy->zValue(), banner->zValue());
    auto* card = qobject_cast<CaptureErrorCard*>(proxy->widget());
    ASSERT_NE(card, nullptr);
    EXPECT_LE(card->card()->width(), CaptureErrorCard::kMaxCardWidth);
    // The banner shows darkened beside the card; the card covers it in the middle.
    EXPECT_TRUE(sameColour(image.pixelColor(140, 360), QColor(0, 0x50, 0x28), 16));
    EXPECT_TRUE(sameColour(image.pixelColor(420, 400), QColor(28, 28, 32), 16));

    // Its buttons answer through the stage like any tap.
    auto* retry = card->findChild<QPushButton*>(QStringLiteral("capture-error-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), texts().guestCaptureRetryAction());
    // The button's centre is first taken into the card's coordinates, which the stage then maps
    // through the proxy to a point in its viewport.
    const QPointF inCard = retry->mapTo(card, retry->rect().center());
    // The click goes to the viewport and not to the button, so it has to find its way through the
    // scene; an element lying over the card would take it.
    QTest::mouseClick(screen_->stage().viewport(), Qt::LeftButton, {},
                      screen_->stage().viewPoint(proxy, inCard));
    ASSERT_TRUE(waitFor([&] { return state().phase() == GuestBoothPhase::countdown; }));
    // Index 0 with no photos completed: the retry repeats the very first slot instead of moving
    // on.
    EXPECT_TRUE(logged("capture guest_retry current_photo_index=0 completed_photos=0"));
}

} // namespace
} // namespace mivo::guest
