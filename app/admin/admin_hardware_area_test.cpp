// The hardware area in the console over the real native core with the fake gphoto2 camera (and,
// for printing, a CUPS scheduler of the test's own with a file printer), manual timers: the
// operator's scenario, the two pumps and their rules, the wrapper's count, the fallbacks of the
// test print, the snapshot of an overtaken load, the pumps around a guest session, a failing
// frame fetch, the area in local mode, the entry-codes dialog and the layout at 860 and 859.
#include "app/admin/admin_entry_codes_dialog.h"
#include "app/admin/admin_hardware_fixture.h"
#include "app/admin/admin_hardware_panels.h"
#include "app/devices/hardware_messages.h"
#include "app/shell/captured_photo_preview.h"
#include "app/shell/live_preview.h"
#include "app/storage/local_booth_repository.h"
#include "platform/folder_opener.h"
#include "testing/file_text.h"
#include "testing/private_cupsd.h"
#include "testing/screenshots.h"
#include "testing/settle_events.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <sstream>

namespace mivo::admin {
namespace {

using namespace testsupport;
using namespace std::chrono_literals;
using mivo::testing::runTask;
namespace fs = std::filesystem;

// The tests' timers are manual, so this names the delay to fire and is not time spent waiting. It
// has to match the delay the tour registers its timer with.
constexpr auto kTourDelay = 700ms;
// Shared by the first window size and the later resizing in the layout test, so that only the
// width changes between them.
constexpr int kShotHeight = 2600;

// Adds helpers for driving the pumps and the tour by hand. A timer runs only when a test fires it,
// while the answers still arrive through the event loop, which is why most steps fire first and
// then wait for a state.
class HardwareAreaTest : public HardwareAreaFixture {
  protected:
    // The camera connected with its live view on, as a booth left it.
    void previewingCamera() {
        // Called on the client directly and before the console opens, so the area can learn of the
        // live view only from a snapshot and not from its own actions.
        ASSERT_TRUE(runTask(client_.connectCamera()).camera().connected());
        ASSERT_TRUE(runTask(client_.startPreview()).camera().previewing());
    }
    // Ticks the preview pump until the area shows a frame.
    bool frameShown() {
        // Fires a tick on every round. A tick that meets a running fetch is dropped by the area's
        // loading flag, so firing too often does no harm here.
        return waitFor([&] {
            timers_->fire(AdminHardwareArea::kPreviewInterval);
            QTest::qWait(20);
            return area().previewFrame().has_value();
        });
    }
    // Ticks of the preview pump, each waiting for the fetch before and counting its own.
    bool pumpTicks(int count) {
        // Unlike frameShown this needs exact counts. A tick fired during a fetch would be dropped
        // and its call would never be counted, so each round first waits for the loading flag to
        // clear. The last fetch may still be running when this returns.
        for (int tick = 1; tick <= count; ++tick) {
            if (!waitFor([&] { return !area().previewFrameLoading(); })) {
                return false;
            }
            const int before = held_->calls(QStringLiteral("latestPreviewFrame"));
            timers_->fire(AdminHardwareArea::kPreviewInterval);
            if (!waitFor([&] {
                    return held_->calls(QStringLiteral("latestPreviewFrame")) == before + 1;
                })) {
                return false;
            }
            QCoreApplication::processEvents();
        }
        return true;
    }
    QString statusText() const { return console_->state().status(); }
    // One photo of a session of the current event, as the guest screen records it.
    storage::LayoutCapturePlan recordSessionPhoto() {
        // Plans one shot, writes a small real JPEG to the planned path and then records it. The
        // console knows nothing of it until it next loads its snapshot.
        const storage::LayoutCapturePlan plan = repo_->sessionPhotos().createLayoutCapturePlan({1});
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(plan.photos[0].finalPath, "JPEG");
        repo_->sessionPhotos().recordLayoutCapturedPhoto(plan, {}, QStringLiteral("layout-primary"),
                                         QStringLiteral("image/png"));
        return plan;
    }
    // The tour moves on once a signal came, after its delay; the signal may come after the
    // action's own busy count (the refresh reads the driver and the printer after it).
    QString tourAfterDelay() {
        // Fires the tour's timer, then tells the step it is on. Without a signal before it, the
        // step stays the same, which lets a test show that something did not signal.
        tourTimers_->fire(kTourDelay);
        return tourStep();
    }
    bool tourReaches(const QString& step) {
        // Fires the delay anew on every try, as one firing before the signal arrived would have no
        // effect.
        return waitFor([&] { return tourAfterDelay() == step; }, 10000);
    }
    // The core's print log's job lines ("Print requested: ..."), in order.
    static std::vector<std::string> printRequests() {
        std::vector<std::string> lines;
        // No log yet means no job yet, so a count taken before the first print is 0.
        if (!fs::exists(printLog())) {
            return lines;
        }
        std::istringstream log(mivo::testing::readFileText(printLog()));
        for (std::string line; std::getline(log, line);) {
            if (line.find("Print requested: ") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

// Walks through the area as the operator does, with the tour running beside it: each action must
// change the reading, set its status text and move the tour one step.
TEST_F(HardwareAreaTest, TheOperatorTestsCameraAndPrinterUpToAPrintedPhoto) {
    auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()});
    // Without a scheduler of its own the test could only print on the machine's real queues, so it
    // is skipped.
    if (!started.cupsd) {
        GTEST_SKIP() << "no private cupsd: " << started.whyNot;
    }
    // Starts from a camera without live view, so that a running pump later can only come from the
    // preview button.
    runTask(client_.stopPreview());
    openConsole({1280, 900});
    hardwareTour_.start({tutorial::TutorialChapter::settings});
    ASSERT_EQ(tourStep(), "refresh");
    enterHardware();
    ASSERT_TRUE(
        waitFor([&] { return area().hardware() && area().printerStatus() && !area().busy(); }));
    EXPECT_TRUE(timerRuns(AdminHardwareArea::kPrinterStatusInterval));
    EXPECT_EQ(statusText(), devices::hardwareMessage(en(), area().hardware()->camera()));
    // Entering the area reads the hardware through the console's hooks. Only the refresh button's
    // method sends the signal that moves the tour from "refresh" to "connect".
    EXPECT_EQ(tourAfterDelay(), "refresh") << "entering the area signals nothing";
    tap(QStringLiteral("hwRefresh"));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(tourReaches(QStringLiteral("connect"))) << tourStep().toStdString();

    // The printer of the list.
    QCoreApplication::processEvents();
    ASSERT_FALSE(area().hardware()->printers().isEmpty()) << started.cupsd->errorLog();
    auto* picker = find<QComboBox>(QStringLiteral("hwPrinterPicker"));
    ASSERT_NE(picker, nullptr);
    ASSERT_GE(picker->findData(QStringLiteral("DP-DS620")), 0);
    // The scheduler is started with a single queue, so there is no other row to step from. From
    // index -1 the Down key lands on row 0, which counts as a change by the user and stores the
    // printer.
    picker->setCurrentIndex(-1);
    QTest::keyClick(picker, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return statusText() == en().adminStatusPrinterSaved("DP-DS620"); }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(area().hardware()->selectedPrinter(), QStringLiteral("DP-DS620"));

    tap(QStringLiteral("hwConnectCamera"));
    ASSERT_TRUE(waitFor([&] { return !area().busy() && area().hardware()->camera().connected(); }));
    EXPECT_EQ(statusText(), en().hwCameraSessionOpened());
    EXPECT_TRUE(tourReaches(QStringLiteral("preview"))) << tourStep().toStdString();

    tap(QStringLiteral("hwStartPreview"));
    ASSERT_TRUE(
        waitFor([&] { return !area().busy() && area().hardware()->camera().previewing(); }));
    // The start action switches the pump on itself; the area has not changed since, so no hook of
    // the console did it.
    EXPECT_TRUE(area().previewPumpRunning());
    EXPECT_EQ(statusText(), en().hwCameraPreviewStarted());
    EXPECT_TRUE(tourReaches(QStringLiteral("photo"))) << tourStep().toStdString();
    ASSERT_TRUE(frameShown());

    tap(QStringLiteral("hwTestPhoto"));
    ASSERT_TRUE(waitFor([&] { return !area().busy() && area().lastTestPhoto().has_value(); }))
        << statusText().toStdString();
    const QString photo = area().lastTestPhoto()->path();
    EXPECT_TRUE(photo.contains(QStringLiteral("_camera-test"))) << photo.toStdString();
    EXPECT_TRUE(fs::exists(photo.toStdString()));
    EXPECT_EQ(statusText(), en().hwPhotoDownloaded());
    EXPECT_TRUE(tourReaches(QStringLiteral("print"))) << tourStep().toStdString();
    QCoreApplication::processEvents();
    // The label's text has line breaks put into the path, so they are taken out before comparing.
    EXPECT_EQ(find<QLabel>(QStringLiteral("hwTestPhotoPath"))->text().remove(QLatin1Char('\n')),
              photo);

    // The log may already hold lines, so the check is for one job more than before and not for a
    // total of 1.
    const std::size_t jobsBefore = printRequests().size();
    tap(QStringLiteral("hwTestPrint"));
    ASSERT_TRUE(waitFor([&] { return !area().busy() && area().lastPrintJob().has_value(); }));
    EXPECT_TRUE(area().lastPrintJob()->ok()) << area().lastPrintJob()->code().toStdString();
    // The test photo, once, one copy, uncut: as asked, and as the core ran it.
    ASSERT_EQ(held_->prints().size(), 1U);
    EXPECT_EQ(held_->prints()[0].path, photo);
    EXPECT_EQ(held_->prints()[0].copies, 1);
    EXPECT_FALSE(held_->prints()[0].cutPaper);
    const std::vector<std::string> jobs = printRequests();
    ASSERT_EQ(jobs.size(), jobsBefore + 1);
    EXPECT_NE(jobs.back().find("printer='DP-DS620' cut_paper=false"), std::string::npos)
        << jobs.back();
    EXPECT_EQ(statusText(), devices::hardwareMessage(en(), *area().lastPrintJob()));
    EXPECT_TRUE(tourReaches(QStringLiteral("done"))) << tourStep().toStdString();
    const fs::path printed = started.cupsd->outputFile("DP-DS620");
    // The job is only handed over when the action ends. The scheduler writes the output later, and
    // the file may exist for a moment with nothing in it, hence the test for its size.
    EXPECT_TRUE(waitFor([&] { return fs::exists(printed) && fs::file_size(printed) > 0; }))
        << started.cupsd->errorLog();
    QCoreApplication::processEvents();
    EXPECT_EQ(find<QLabel>(QStringLiteral("hwPrintJobLine"))->text(), statusText());
    // Leaves the camera without a live view at the end, as the other tests that start one do where
    // they can.
    runTask(client_.stopPreview());
}

// Covers both conditions of the preview pump and its treatment of frames: camera previewing but
// wrong area, right area, equal frames, new frames, and leaving the area.
TEST_F(HardwareAreaTest, ThePumpsRunOnTheAreaOnlyAndAnEqualFrameIsNotRedrawn) {
    previewingCamera();
    openConsole({1280, 900});
    ASSERT_TRUE(waitFor([&] { return area().hardware().has_value(); }));
    ASSERT_TRUE(area().hardware()->camera().previewing());
    EXPECT_FALSE(area().previewPumpRunning()) << "the event list is on show";
    EXPECT_FALSE(area().printerPumpRunning());

    // Counted before the area is entered, so that the fetch made at once can be told from the ones
    // a tick brings. No timer has been fired when the counts are compared.
    const int fetches = held_->calls(QStringLiteral("latestPreviewFrame"));
    const int reads = held_->calls(QStringLiteral("printerStatus"));
    runTask(console_->state().goToArea(AdminArea::hardware));
    EXPECT_TRUE(timerRuns(AdminHardwareArea::kPreviewInterval));
    EXPECT_TRUE(timerRuns(AdminHardwareArea::kPrinterStatusInterval));
    // At least one more and not exactly one, since other reads may fall into the same moment.
    EXPECT_GE(held_->calls(QStringLiteral("latestPreviewFrame")), fetches + 1) << "one at once";
    EXPECT_GE(held_->calls(QStringLiteral("printerStatus")), reads + 1) << "one at once";
    ASSERT_TRUE(idle());
    ASSERT_TRUE(frameShown());

    // Every tick one fetch; an equal picture draws nothing.
    ASSERT_TRUE(waitFor([&] { return !area().previewFrameLoading(); }));
    held_->freezeFrames(true);
    QSignalSpy redraws(&area(), &AdminHardwareArea::frameChanged);
    ASSERT_TRUE(pumpTicks(3));
    // Gives the last tick's fetch time to end; a wrong redraw would otherwise come after the check
    // and go unnoticed.
    QTest::qWait(10);
    EXPECT_EQ(redraws.count(), 0);
    held_->freezeFrames(false);
    // Ticks until a redraw comes, as a single tick may meet a fetch still running and be dropped.
    ASSERT_TRUE(waitFor([&] {
        timers_->fire(AdminHardwareArea::kPreviewInterval);
        QTest::qWait(40);
        return redraws.count() > 0;
    })) << "a new picture is drawn";

    const int printerReads = held_->calls(QStringLiteral("printerStatus"));
    timers_->fire(AdminHardwareArea::kPrinterStatusInterval);
    // Exactly one read for one tick: this pump has a manual timer too, so nothing else asks in
    // between.
    EXPECT_TRUE(
        waitFor([&] { return held_->calls(QStringLiteral("printerStatus")) == printerReads + 1; }));

    runTask(console_->state().goToArea(AdminArea::security));
    // Checked without waiting: once the change of area has ended, both timers must already be
    // gone.
    EXPECT_FALSE(area().previewPumpRunning());
    EXPECT_FALSE(area().printerPumpRunning());
    runTask(client_.stopPreview());
}

// First holds two actions open at the same time to follow the count from 2 to 1 to 0, then lets
// one fail and checks that nothing but the status text is left of it.
TEST_F(HardwareAreaTest, OverlappingActionsKeepTheBusyBarAndAFailureLeavesItsText) {
    openConsole({1280, 900});
    enterHardware();
    ASSERT_TRUE(idle());
    // A gate keeps its call unanswered until it is completed, so both actions are certain to
    // overlap whatever the speed of the camera.
    HeldHardwareClient::Gate connect = held_->hold(QStringLiteral("connectCamera"));
    HeldHardwareClient::Gate preview = held_->hold(QStringLiteral("startPreview"));
    tap(QStringLiteral("hwConnectCamera"));
    tap(QStringLiteral("hwStartPreview"));
    ASSERT_TRUE(waitFor([&] { return area().actionsRunning() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(QStringLiteral("hwBusyBar")));
    EXPECT_TRUE(find(QStringLiteral("hwConnectCamera"))->isEnabled()) << "actions never wait";
    // The switches behave differently from the buttons: they are shut while any action runs.
    EXPECT_FALSE(find(QStringLiteral("hwMirror"))
                     ->findChild<QCheckBox*>(QStringLiteral("adminSettingSwitchToggle"))
                     ->isEnabled());
    connect.complete({});
    ASSERT_TRUE(waitFor([&] { return area().actionsRunning() == 1; }));
    QCoreApplication::processEvents();
    // One action has ended, yet the bar must stay. A plain flag in place of the count would have
    // hidden it here.
    EXPECT_TRUE(shown(QStringLiteral("hwBusyBar")));
    preview.complete({});
    ASSERT_TRUE(idle());
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown(QStringLiteral("hwBusyBar")));

    // A failing action with an odd text of its own: the console's words for it (never the
    // text), the old state, the count back.
    const devices::CameraStatus before = area().hardware()->camera();
    held_->fail(QStringLiteral("connectCamera"),
                QStringLiteral("\x01<b>odd</b> /dev/bus/usb/001/004: The camera port is gone."));
    tap(QStringLiteral("hwConnectCamera"));
    ASSERT_TRUE(waitFor([&] { return statusText() == en().adminStatusHardwareActionFailed(); }))
        << statusText().toStdString();
    ASSERT_TRUE(idle());
    EXPECT_EQ(area().actionsRunning(), 0);
    EXPECT_EQ(area().hardware()->camera().code(), before.code());
    EXPECT_EQ(area().hardware()->camera().connected(), before.connected());
    // The operator sees only the general text, so the error report is where the failed operation
    // can be found.
    bool reported = false;
    for (const std::string& line : handledErrors()) {
        reported = reported || line.find("operation=admin.hardware_action") != std::string::npos;
    }
    EXPECT_TRUE(reported);
    QCoreApplication::processEvents();
    EXPECT_EQ(find<QLabel>(QStringLiteral("hwStatusText"))->text(), statusText());
    runTask(client_.stopPreview());
}

// Goes through the order in which the test print looks for its file: nothing at all, then a photo
// from the snapshot. The case with a test photo belongs to the operator's scenario.
TEST_F(HardwareAreaTest, TheTestPrintFallsBackToTheLastPhotoAndElseAsksForOne) {
    addEvent(QStringLiteral("Svatba"));
    openConsole({1280, 900});
    enterHardware();
    ASSERT_TRUE(idle());
    tap(QStringLiteral("hwTestPrint"));
    // Checked straight after the tap, without waiting: with no file the method sets its text and
    // returns before it starts anything.
    EXPECT_EQ(statusText(), en().adminStatusTestPhotoFirst());
    EXPECT_TRUE(held_->prints().empty());

    // A session's photo: the snapshot's last photo.
    const storage::LayoutCapturePlan plan = recordSessionPhoto();
    // The photo was written to the repository directly, so the console has to load again before
    // its snapshot names it.
    runTask(console_->state().loadAdminData());
    ASSERT_EQ(console_->state().snapshot()->lastPhotoPath, plan.photos[0].finalPath);
    // This test starts no print scheduler of its own, so the printer's test mode is switched on
    // before the print. What counts here is which file is asked for, not how the job ends.
    devices::boothPrinterTestMode().set(true);
    tap(QStringLiteral("hwTestPrint"));
    ASSERT_TRUE(waitFor([&] { return !area().busy() && area().lastPrintJob().has_value(); }));
    ASSERT_EQ(held_->prints().size(), 1U);
    EXPECT_EQ(held_->prints()[0].path, plan.photos[0].finalPath);
    EXPECT_EQ(held_->prints()[0].copies, 1);
    EXPECT_FALSE(held_->prints()[0].cutPaper);
}

// Two loads each start a snapshot read, and the older read answers last. Its ticket has expired by
// then, so its camera must not replace the newer one.
TEST_F(HardwareAreaTest, ASnapshotOfAnOvertakenLoadIsDropped) {
    openConsole({1280, 900});
    ASSERT_TRUE(waitFor([&] { return area().hardware().has_value(); }));
    held_->nameCamera(QStringLiteral("Overtaken"));
    // Holds the first load's read. The second load's read must get through, or the wait for
    // "Newer" below would never end.
    HeldHardwareClient::Gate first = held_->hold(QStringLiteral("hardwareSnapshot"));
    // The load ends without waiting for its hardware read.
    runTask(console_->state().loadAdminData());
    held_->nameCamera(QStringLiteral("Newer"));
    runTask(console_->state().loadAdminData());
    ASSERT_TRUE(waitFor([&] { return area().hardware()->camera().name() == "Newer"; }));
    first.complete({});
    // A wrong result would arrive a little after the gate opens, so the test waits before it
    // looks; checking at once would prove nothing.
    QTest::qWait(200);
    EXPECT_EQ(area().hardware()->camera().name(), QStringLiteral("Newer"));
}

// Both pumps run on the area, stop while another page lies over the console, and come back without
// the operator doing anything.
TEST_F(HardwareAreaTest, AStartedGuestPageStopsBothPumpsUntilItCloses) {
    addEvent(QStringLiteral("Svatba"));
    previewingCamera();
    // An empty widget serves as the guest page: only its being opened and closed matters to the
    // pumps.
    openConsole({1280, 900}, false, [] { return new QWidget; });
    enterHardware();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(area().previewPumpRunning());
    ASSERT_TRUE(area().printerPumpRunning());

    console_->state().startEvent();
    // Two pages mean that the guest page lies over the console.
    ASSERT_TRUE(waitFor([&] { return navigator_->pageCount() == 2; }));
    EXPECT_FALSE(area().previewPumpRunning());
    EXPECT_FALSE(area().printerPumpRunning());

    navigator_->pop();
    ASSERT_TRUE(waitFor([&] { return navigator_->pageCount() == 1; }));
    // Waited for, since the console may restart the pumps only after the page count has dropped.
    // The live view was never stopped, so the preview pump is wanted again.
    EXPECT_TRUE(
        waitFor([&] { return area().previewPumpRunning() && area().printerPumpRunning(); }));
    runTask(client_.stopPreview());
}

// A failing fetch must leave three things as they were: the running timer, the picture on show and
// the cleared loading flag that lets the next tick fetch.
TEST_F(HardwareAreaTest, AFailingFrameFetchKeepsThePumpAndTheFrame) {
    previewingCamera();
    openConsole({1280, 900});
    enterHardware();
    ASSERT_TRUE(frameShown());
    held_->fail(QStringLiteral("latestPreviewFrame"), QStringLiteral("The live view stopped."));
    // A fetch that began before may still bring its frame.
    ASSERT_TRUE(waitFor([&] { return !area().previewFrameLoading(); }));
    // Remembered only after the running fetch has ended, as that one could still have changed the
    // picture.
    const QByteArray onShow = area().previewFrame()->jpegBytes();
    // Also proves that the loading flag is cleared after a failure: if it stayed set, the second
    // tick would never get its fetch and the helper would return false.
    ASSERT_TRUE(pumpTicks(3));
    EXPECT_TRUE(area().previewPumpRunning());
    EXPECT_EQ(area().previewFrame()->jpegBytes(), onShow);
    bool reported = false;
    for (const std::string& line : handledErrors()) {
        reported = reported || line.find("operation=camera.preview_frame") != std::string::npos;
    }
    EXPECT_TRUE(reported) << "the client's own report";

    // Takes the failure away again. The pump was not restarted, so the new picture has to come
    // through the same timer.
    held_->fail(QStringLiteral("latestPreviewFrame"), std::nullopt);
    EXPECT_TRUE(waitFor([&] {
        timers_->fire(AdminHardwareArea::kPreviewInterval);
        QTest::qWait(40);
        return area().previewFrame()->jpegBytes() != onShow;
    })) << "the pump runs on";
    runTask(client_.stopPreview());
}

// No event is added and the console is opened without its sign-in argument. Folder and entry codes
// have nothing to refer to, while the test print stays open because it answers with a text of its
// own when it finds no photo.
TEST_F(HardwareAreaTest, WithoutAnEventOrASignInSomeControlsStayShut) {
    openConsole({1280, 900});
    enterHardware();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(find(QStringLiteral("hwOpenEventFolder"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("hwEntryCodes"))->isEnabled());
    EXPECT_TRUE(find(QStringLiteral("hwTestPrint"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("qrBoothPanel"))
                     ->findChild<QCheckBox*>(QStringLiteral("adminSettingSwitchToggle"))
                     ->isEnabled())
        << "local mode: read-only";
    EXPECT_TRUE(shown(QStringLiteral("paymentPanel")));
}

// The counterpart of the test before: with an event and a sign-in, the payment switch and the
// entry codes open up.
TEST_F(HardwareAreaTest, TheEntryCodesOpenForTheCurrentEvent) {
    addEvent(QStringLiteral("Svatba"));
    openConsole({1280, 900}, true);
    enterHardware();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(find(QStringLiteral("qrBoothPanel"))
                    ->findChild<QCheckBox*>(QStringLiteral("adminSettingSwitchToggle"))
                    ->isEnabled());
    tap(QStringLiteral("hwEntryCodes"));
    ASSERT_TRUE(waitFor([&] { return !navigator_->dialogs().empty(); }));
    QDialog* dialog = navigator_->dialogs().back();
    EXPECT_EQ(dialog->objectName(), QStringLiteral("entryCodesDialog"));
    // Expected in Czech, although the status texts in these tests are compared with the English
    // ones.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("entryCodesTitle"))->text(),
              QStringLiteral("Vstupní kódy"));
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("entryCodesScroll"))->width(),
              AdminEntryCodesDialog::kPanelWidth);
    // The title and the frame are there as soon as the dialog opens; the panel's actions may
    // follow later and are waited for.
    ASSERT_TRUE(waitFor([&] {
        QWidget* generate = dialog->findChild<QWidget*>(QStringLiteral("sessionCodesGenerate"));
        return generate && generate->isVisibleTo(dialog);
    })) << "the full panel, with its actions";
    EXPECT_NE(dialog->findChild<QWidget*>(QStringLiteral("sessionCodesGlobal")), nullptr);
    QTest::qWait(100);
    mivo::testing::grabScreenshot(*navigator_, {1280, 900}, QStringLiteral("admin"),
                                  QStringLiteral("entry-codes-dialog"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("entryCodesClose")),
                      Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return navigator_->dialogs().empty(); }));
}

// Follows three controls to their effect outside the area: the mirror flag, the folder program
// that is really run, and the stored payment setting.
TEST_F(HardwareAreaTest, TheCameraSwitchesTheFolderAndTheBoothPayment) {
    addEvent(QStringLiteral("Svatba"));
    const platform::ScopedTempFolder folder("hw-folder-opener");
    const fs::path script = folder.path() / "opener";
    {
        std::ofstream out(script);
        // The script writes each of its arguments on a line of its own. One path therefore gives
        // that path and a newline, and a second argument would add a line and fail the comparison
        // below.
        out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << folder.path().string() << "/opened\"\n";
    }
    // The opener is run as a program, so the file needs its execute permission.
    fs::permissions(script, fs::perms::owner_all);
    repo_->events().setFolderOpener(
        std::make_shared<platform::DesktopFolderOpener>(script.string()));
    openConsole({1280, 900}, true);
    enterHardware();
    ASSERT_TRUE(idle());

    // Mirroring: the value now in force, and the switch follows the flag.
    const bool mirrored = devices::boothCameraMirrored().value();
    tap(QStringLiteral("adminSettingSwitchToggle"), QStringLiteral("hwMirror"));
    ASSERT_TRUE(waitFor([&] { return devices::boothCameraMirrored().value() != mirrored; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(statusText(),
              mirrored ? en().adminStatusCameraMirrorOff() : en().adminStatusCameraMirrorOn());
    // Ends with mirroring off whichever way the tap switched it.
    runTask(client_.setCameraMirror(false));

    tap(QStringLiteral("hwOpenEventFolder"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(statusText(), en().adminStatusEventFolderOpened());
    ASSERT_TRUE(fs::exists(folder.path() / "opened"));
    EXPECT_EQ(mivo::testing::readFileText(folder.path() / "opened"),
              console_->state().snapshot()->eventFolderPath.toStdString() + "\n");

    // The booth's paid photos: stored, and the snapshot read again.
    tap(QStringLiteral("adminSettingSwitchToggle"), QStringLiteral("qrBoothPanel"));
    ASSERT_TRUE(
        waitFor([&] { return console_->state().snapshot()->settings.boothQrPayment.enabled(); }));
    // Read afresh from the repository: the check before it sees only the console's copy, which
    // alone would not prove that the setting was stored.
    EXPECT_TRUE(repo_->events().loadAdminSnapshot().settings.boothQrPayment.enabled());
}

// Shows the order inside the reset: the pump goes first, then the reset runs, then the old picture
// is dropped.
TEST_F(HardwareAreaTest, AUsbResetStopsThePreviewPumpFirst) {
    previewingCamera();
    openConsole({1280, 900});
    enterHardware();
    ASSERT_TRUE(frameShown());
    tap(QStringLiteral("hwResetCameraUsb"));
    // Asked directly after the tap, with no wait between them. It holds because the method stops
    // the pump before its first wait.
    EXPECT_FALSE(area().previewPumpRunning()) << "before the reset runs";
    // A reset may take far longer than the other actions, so the limit here is two minutes.
    ASSERT_TRUE(waitFor([&] { return !area().busy(); }, 120000));
    EXPECT_FALSE(area().previewFrame().has_value());
    EXPECT_FALSE(area().previewPumpRunning()) << "and it stays off";
    EXPECT_FALSE(statusText().isEmpty());
}

// The operator opens the printer list and reads it while the 8 s printer reads come: an equal
// status changes nothing on screen, a new one changes its line in place; the list stays open.
TEST_F(HardwareAreaTest, AnOpenPrinterListStaysOpenAcrossThreePrinterReads) {
    auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()});
    if (!started.cupsd) {
        GTEST_SKIP() << "no private cupsd: " << started.whyNot;
    }
    runTask(client_.stopPreview());
    openConsole({1280, 900});
    enterHardware();
    // Waits for every reading of the entry, the camera driver included. A late one would send
    // changed() during the rounds below and spoil their counts.
    ASSERT_TRUE(waitFor([&] {
        return area().hardware() && area().printerStatus() && !area().busy() &&
               !area().printerStatusLoading() && area().cameraDriverStatus();
    }));
    ASSERT_FALSE(area().hardware()->printers().isEmpty()) << started.cupsd->errorLog();
    QTest::qWait(50);
    mivo::testing::settleEvents(1);
    // These pointers turn null when their widget is destroyed. A view that rebuilt its cards on a
    // redraw would be caught by that, even if a new list looked the same.
    const QPointer<QComboBox> picker = find<QComboBox>(QStringLiteral("hwPrinterPicker"));
    const QPointer<QLabel> statusLine = find<QLabel>(QStringLiteral("hwPrinterStatusLine"));
    ASSERT_TRUE(picker && statusLine);
    picker->showPopup();
    ASSERT_TRUE(waitFor([&] { return picker->view()->isVisible(); }));
    // Builds the expected line from the current status at each call, so that it follows the three
    // reads.
    const auto lineOfTheStatus = [&] {
        return en().hwPrinterStatusLine(devices::hardwareMessage(en(), *area().printerStatus()));
    };
    EXPECT_EQ(statusLine->text(), lineOfTheStatus());

    // The first read answers as before; the second one finds the printer in test mode (a
    // status of its own); the third one finds the real printer again.
    QStringList shownLines;
    for (const int read : {1, 2, 3}) {
        SCOPED_TRACE(read);
        // Off, on, off over the three reads.
        devices::boothPrinterTestMode().set(read == 2);
        // A new spy for each round, so every count starts at 0. The expected counts are 0, 1 and
        // 1: the first status equals the one held, the second differs, and the third differs from
        // the second.
        QSignalSpy redraws(&area(), &AdminHardwareArea::changed);
        const int reads = held_->calls(QStringLiteral("printerStatus"));
        timers_->fire(AdminHardwareArea::kPrinterStatusInterval);
        // Both conditions are needed: the call is counted when the read starts, but the status is
        // applied only when it has ended.
        ASSERT_TRUE(waitFor([&] {
            return held_->calls(QStringLiteral("printerStatus")) == reads + 1 &&
                   !area().printerStatusLoading();
        }));
        QTest::qWait(20);
        mivo::testing::settleEvents(1);
        EXPECT_EQ(redraws.count(), read == 1 ? 0 : 1) << "an equal status draws nothing";
        ASSERT_FALSE(picker.isNull()) << "the list is the one the operator opened";
        EXPECT_TRUE(picker->view()->isVisible()) << "and it is still open";
        ASSERT_FALSE(statusLine.isNull());
        EXPECT_EQ(statusLine->text(), lineOfTheStatus()) << "the line follows in place";
        shownLines << statusLine->text();
    }
    EXPECT_EQ(shownLines[0], shownLines[2]);
    EXPECT_NE(shownLines[1], shownLines[0]) << "the test mode's status is a new one";

    // The window with the open list over it, as the operator sees it.
    const QImage page =
        mivo::testing::grabScreenshot(*navigator_, {1280, 900}, QStringLiteral("admin"),
                                      QStringLiteral("hardware-area-printer-list-open"));
    // The open list is a window of its own and so not part of the page's picture. It is drawn in
    // at its place on the screen, and the result is saved over the page's own file.
    QWidget* popup = picker->view()->window();
    QImage shot = page;
    {
        QPainter painter(&shot);
        painter.drawPixmap(navigator_->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))),
                           popup->grab());
    }
    ASSERT_TRUE(shot.save(QString::fromStdString(
        mivo::testing::screenshotPath(QStringLiteral("admin"),
                                      QStringLiteral("hardware-area-printer-list-open"))
            .string())));
    EXPECT_TRUE(picker->view()->isVisible());
    picker->hidePopup();
}

// The paper-cut line says what a print on the chosen printer does. Two DS620 queues: the driver
// of one offers the cutter, the other's does not. The operator picks each in the printer list;
// the line follows the driver, and a test print on each shows in the core's print log the cut it
// was given, or that it left the cut to the driver.
TEST_F(HardwareAreaTest, ThePaperCutLineIsWhatAPrintOnThePrinterReports) {
    // Driver description lines for a cutter option with a default and two choices. Only the first
    // queue gets them, which makes the two otherwise similar printers differ in what they can cut.
    const std::string cutter = "*OpenUI *CutterControl/Cutter: PickOne\n"
                               "*DefaultCutterControl: CUT_STANDARD\n"
                               "*CutterControl CUT_STANDARD/Standard: \"\"\n"
                               "*CutterControl CUT_2INCH/2 inch: \"\"\n"
                               "*CloseUI: *CutterControl\n";
    auto started = mivo_testing::PrivateCupsd::start(
        {mivo_testing::ds620Queue(), {"DS620-Plain", "DNP DS620", false}},
        std::map<std::string, std::string>{{"DP-DS620", cutter}});
    if (!started.cupsd) {
        GTEST_SKIP() << "no private cupsd: " << started.whyNot;
    }
    runTask(client_.stopPreview());
    // In test mode the printer has a status of its own, and the aim here is the real driver's
    // answer.
    devices::boothPrinterTestMode().set(false);
    // A session's photo, which the test print falls back to.
    addEvent(QStringLiteral("Svatba"));
    // Recorded before the console opens, so its first snapshot already names the photo and no
    // second load is needed.
    recordSessionPhoto();
    openConsole({1280, 900});
    enterHardware();
    ASSERT_TRUE(idle());
    ASSERT_EQ(area().hardware()->printers().size(), 2) << started.cupsd->errorLog();

    // Three steps over two queues: every step changes the printer, and the plain queue comes both
    // before and after the one with a cutter, so the line is seen changing in both directions.
    const struct {
        const char* queue;
        bool cuts;
        const char* printed; // what the print-job program said of the cut
    } cases[] = {
        {"DS620-Plain", false, "cutter-skip: the printer driver exposes no 2inch-cut feature"},
        {"DP-DS620", true, "cutter=CUT_STANDARD"},
        {"DS620-Plain", false, "cutter-skip: the printer driver exposes no 2inch-cut feature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        const QString queue = QString::fromLatin1(c.queue);
        // The operator steps the printer list to the printer (the other of the two), on the
        // cards drawn after the last change.
        ASSERT_TRUE(waitFor([&] {
            return area().printerStatus() && !area().busy() && !area().printerStatusLoading();
        }));
        QTest::qWait(50);
        mivo::testing::settleEvents(1);
        auto* picker = find<QComboBox>(QStringLiteral("hwPrinterPicker"));
        ASSERT_NE(picker, nullptr);
        const int row = picker->findData(queue);
        ASSERT_GE(row, 0);
        // If the printer were already chosen, the key would step away from it. For the first case
        // this means the list must start on the other queue.
        ASSERT_NE(picker->currentIndex(), row);
        // With two rows, one key press towards the wanted row is enough.
        QTest::keyClick(picker, row > picker->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_TRUE(waitFor([&] {
            return !area().busy() && area().hardware()->selectedPrinter() == queue;
        })) << statusText().toStdString();
        EXPECT_EQ(statusText(), en().adminStatusPrinterSaved(queue));
        QCoreApplication::processEvents();
        EXPECT_EQ(area().hardware()->printerSupportsCut(), c.cuts);
        EXPECT_EQ(find<QLabel>(QStringLiteral("hwPaperCutLine"))->text(),
                  c.cuts ? en().hwPaperCutLineSupported() : en().hwPaperCutLineUnsupported());

        // From the second case on, a print job is already held, so its presence says nothing. The
        // number of recorded prints tells that the new one was asked for.
        const std::size_t printsBefore = held_->prints().size();
        tap(QStringLiteral("hwTestPrint"));
        ASSERT_TRUE(waitFor([&] {
            return held_->prints().size() == printsBefore + 1 && !area().busy() &&
                   area().lastPrintJob().has_value();
        }));
        EXPECT_TRUE(area().lastPrintJob()->ok()) << area().lastPrintJob()->code().toStdString();
        std::string submitted;
        std::istringstream log(mivo::testing::readFileText(printLog()));
        for (std::string line; std::getline(log, line);) {
            if (line.find("Print submitted for printer '" + std::string(c.queue) + "'") !=
                std::string::npos) {
                // Keeps the last matching line. The plain queue prints in the first and the third
                // case, and the third must be judged by its own line and not by the earlier one.
                submitted = line;
            }
        }
        // With no matching line the text is empty and the search fails, so a job that was never
        // submitted fails here as well.
        EXPECT_NE(submitted.find(c.printed), std::string::npos) << submitted;
    }
}

// The area at exactly 860 pixels: two columns, the preview 560 high; at 859 one column with the
// preview 440 high.
TEST_F(HardwareAreaTest, TwoColumnsFrom860PixelsOnward) {
    previewingCamera();
    // Tall enough to show the whole area, the payment sections included.
    openConsole({1280, kShotHeight});
    enterHardware();
    ASSERT_TRUE(idle());
    // Gives the panel its second picture, so that both the live view and the test photo are in the
    // screenshots.
    tap(QStringLiteral("hwTestPhoto"));
    ASSERT_TRUE(waitFor([&] { return !area().busy() && area().lastTestPhoto().has_value(); }));
    ASSERT_TRUE(frameShown());
    // The pictures are decoded off the UI thread: both are on show before any grab.
    ASSERT_TRUE(waitFor([&] {
        AdminHardwarePreviewPanel* preview = screen()->previewPanel();
        return !preview->livePreview()->state().image().isNull() &&
               !preview->testPhotoPreview()->shownImage().isNull();
    }));
    for (const int width : {860, 859}) {
        SCOPED_TRACE(width);
        // The console's scroll bar comes and goes with the content's height: resized until the
        // area has the width.
        QSize window = navigator_->size();
        for (int attempt = 0; attempt < 4 && screen()->width() != width; ++attempt) {
            // Adds what the window needs beyond the area itself. With a window of 1280 and an area
            // of 1000, the next width for 860 is 860 + 280 = 1140. If the scroll bar then comes or
            // goes, the difference has changed and another round corrects it.
            window = QSize(width + navigator_->width() - screen()->width(), kShotHeight);
            navigator_->resize(window);
            QTest::qWait(30);
        }
        ASSERT_EQ(screen()->width(), width);
        // Taken from the screen's own limit, so 860 gives true and 859 false as long as that limit
        // is 860.
        const bool wide = width >= AdminHardwareScreen::kTwoColumnWidth;
        EXPECT_EQ(screen()->wide(), wide);
        EXPECT_EQ(screen()->previewPanel()->height(),
                  wide ? AdminHardwareScreen::kWidePreviewHeight
                       : AdminHardwareScreen::kNarrowPreviewHeight);
        EXPECT_EQ(shown(QStringLiteral("hwRightColumn")), wide);
        // Lets the new layout settle and the pictures be scaled to it before the grab.
        QTest::qWait(150);
        QCoreApplication::processEvents();
        const QImage shot = mivo::testing::grabScreenshot(
            *navigator_, window, QStringLiteral("admin"), QStringLiteral("hardware-%1").arg(width));
        EXPECT_EQ(shot.size(), window);
    }
    runTask(client_.stopPreview());
}

} // namespace
} // namespace mivo::admin
