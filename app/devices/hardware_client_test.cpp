/*
 * Tests the hardware client against a fake core library. A test sets the reply for an operation
 * number through FakeCoreControl, runs a client coroutine on the Qt event loop, then checks the
 * decoded result, the bytes the core was given, or the error thrown. The helpers at the top build
 * replies field by field in the order the client reads them, so they must change together with the
 * boundary format. The device flags are process-wide, so the fixture puts them in a known state
 * before each test. The second fixture wraps the same client in the monitoring one and checks what
 * reaches the operation registry, the printer tracker and the handled-error log.
 */
#include "app/devices/booth_log.h"
#include "app/devices/booth_operation_registry.h"
#include "app/devices/boundary_bytes_for_test.h"
#include "app/devices/boundary_reader.h"
#include "app/devices/device_flags.h"
#include "app/devices/fake_core_control_for_test.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/devices/native_core_library.h"
#include "app/devices/native_hardware_client.h"
#include "app/devices/printer_status_tracker.h"
#include "core/boundary/nativecore.h"
#include "platform/scoped_temp_folder.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace mivo::devices {
namespace {

using namespace std::chrono_literals;
using mivo::testing::runTask;
using testing::Bytes;
using testing::FakeCoreControl;

// Returns the builder, not the bytes, because this block is also embedded in larger replies: a
// snapshot starts with it and a capture result carries it in the middle.
Bytes cameraStatus(const char* code) {
    return Bytes()
        .boolean(true)
        .boolean(true)
        .boolean(false)
        .text("EOS R50")
        .text(code)
        .text("")
        .text("ok");
}

// The last two booleans are the mirror and the studio flash, in that order. Both have the same
// encoding, so swapping them would still decode but set the wrong flags.
QByteArray snapshot(bool mirrored, bool studioFlash) {
    return cameraStatus("camera.ready")
        .u32(0)
        .text("")
        .boolean(false)
        .text("/opt/gphoto")
        .text("")
        .boolean(mirrored)
        .boolean(studioFlash)
        .data();
}

// The byte 1 before the 120 marks the remaining media as present; mediaRemaining() then yields
// 120.
QByteArray printerStatus() {
    return Bytes()
        .text("DS620")
        .boolean(true)
        .boolean(true)
        .boolean(false)
        .boolean(false)
        .u8(1)
        .u32(120)
        .text("6x8")
        .u8(0)
        .text("SN1")
        .text("printer.ready")
        .text("")
        .text("Printer ready.")
        .data();
}

// A whole reply with its leading status byte, for control_.reply(). control_.ok() is given only
// the payload that follows a success status.
QByteArray errorReply(const char* text) {
    return Bytes().u8(1).text(text).data();
}

class HardwareClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        control_.reset();
        boothPrinterTestMode().set(false);
        boothStudioFlash().set(false);
        boothCameraMirrored().set(false);
        // Sends the log lines to a temporary folder that handledErrors() reads; the null sink
        // means they leave no breadcrumbs.
        previousWriter_ = setBoothLogWriter(std::make_shared<BoothLogWriter>(
            logs_.path(), std::make_shared<support::SystemClock>(), nullptr));
    }
    void TearDown() override {
        control_.reset();
        setBoothLogWriter(previousWriter_);
    }

    // A missing file reads as an empty string, so a check that a text is absent also holds when
    // nothing was logged.
    std::string handledErrors() const {
        std::ifstream in(logs_.path() / "handled-error.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    FakeCoreControl control_;
    // Declared before native_, which is built from it. Both exist before SetUp runs.
    std::shared_ptr<NativeCoreLibrary> core_ = NativeCoreLibrary::load(FAKE_NATIVECORE_LIBRARY);
    std::shared_ptr<NativeHardwareClient> native_ = std::make_shared<NativeHardwareClient>(core_);
    platform::ScopedTempFolder logs_{"hardware-client-logs"};
    std::shared_ptr<BoothLogWriter> previousWriter_;
};

TEST_F(HardwareClientTest, TheLibraryIsLoadedByItsFullPathAndItsVersionChecked) {
    // A bare file name is refused, so the system's library search path cannot decide which core
    // gets loaded.
    EXPECT_THROW(NativeCoreLibrary::load(QStringLiteral("libnativecore.so")), NativeCoreLoadError);
    EXPECT_THROW(NativeCoreLibrary::load(QStringLiteral("/nonexistent/libnativecore.so")),
                 NativeCoreLoadError);
    // The fixture's core is already loaded and is not affected; only a new load sees the wrong
    // version. The version is put back so that later loads succeed.
    control_.setAbiVersion(NATIVECORE_ABI_VERSION + 1);
    EXPECT_THROW(NativeCoreLibrary::load(FAKE_NATIVECORE_LIBRARY), NativeCoreLoadError);
    control_.setAbiVersion(NATIVECORE_ABI_VERSION);
    EXPECT_EQ(BoundaryReader(core_->callSync(7)).readText(), QStringLiteral("core.ready"));
}

TEST_F(HardwareClientTest, RepliesFromCoreThreadsCompleteOnTheCallingThread) {
    control_.ok(9);
    QThread* resumedOn = nullptr;
    auto call = [&]() -> QCoro::Task<> {
        // The line after the co_await runs on whichever thread resumes the coroutine, so it would
        // record a core thread if the reply were not passed back to the caller's.
        co_await core_->initApp();
        resumedOn = QThread::currentThread();
    };
    runTask(call());
    EXPECT_EQ(resumedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(control_.ops(), std::vector<uint32_t>{9});
}

TEST_F(HardwareClientTest, ACallInFlightWhenTheLibraryGoesStillFinishesWithItsReply) {
    // A screen's device call may outlive the client that made it (the console closed while the
    // camera was resetting): its reply must still come back, not reach a deleted dispatcher or
    // leave the caller waiting for ever.
    control_.ok(9);
    // Holds the reply back, so that the library can be released while the call is still in flight.
    control_.hold(9, true);
    bool finished = false;
    // The library comes in as a parameter, so the coroutine owns its reference and can drop it
    // between starting the call and awaiting it.
    auto call = [](std::shared_ptr<NativeCoreLibrary> core, bool& done) -> QCoro::Task<> {
        QCoro::Task<> starting = core->initApp();
        core.reset();
        co_await starting;
        done = true;
    };
    native_.reset();
    // The client's reference is already gone and the fixture's is moved in here. A QCoro task
    // starts at once, so when this returns, the coroutine has dropped its own reference too and is
    // suspended on the reply.
    QCoro::Task<> running = call(std::move(core_), finished);
    EXPECT_FALSE(finished);
    control_.hold(9, false);
    runTask(std::move(running));
    EXPECT_TRUE(finished);
}

TEST_F(HardwareClientTest, ArgumentsAreEncodedForTheCore) {
    control_.ok(30, Bytes()
                        .boolean(true)
                        .text("camera.photo_saved")
                        .text("")
                        .text("Saved.")
                        .append(cameraStatus("camera.ready").data())
                        .u8(0)
                        .data());
    control_.ok(
        19, Bytes().boolean(true).text("DS620").text("printer.submitted").text("").text("").data());
    control_.ok(5, Bytes().text("jpeg").data());
    runTask(native_->takePhotoToPaths(QStringLiteral("/o/1.jpg"), QStringLiteral("/f/1.jpg")));
    runTask(native_->printPhoto(3, QStringLiteral("/f/print.png"), true));
    QList<float> matrix(20, 0.5f);
    EXPECT_EQ(runTask(native_->colorMatrixPhotoJpeg(QStringLiteral("/f/1.jpg"), matrix)), "jpeg");

    // Operations are recorded in call order, and args(0) to args(2) below follow the same order.
    EXPECT_EQ(control_.ops(), (std::vector<uint32_t>{30, 19, 5}));
    // The trailing false is not an argument of takePhotoToPaths; the client adds it.
    EXPECT_EQ(control_.args(0), Bytes().text("/o/1.jpg").text("/f/1.jpg").boolean(false).data());
    // The path goes before the number of copies, the reverse of printPhoto's parameters.
    EXPECT_EQ(control_.args(1), Bytes().text("/f/print.png").u32(3).boolean(true).data());
    // The matrix is sent as its element count and then the bit pattern of each float. For 0.5 the
    // sign is 0, the exponent field 126 and the fraction 0, which gives 0x3F000000.
    Bytes expectedMatrix = Bytes().text("/f/1.jpg").u32(20);
    for (int index = 0; index < 20; ++index) {
        expectedMatrix.u32(0x3F000000); // 0.5f
    }
    EXPECT_EQ(control_.args(2), expectedMatrix.data());
}

TEST_F(HardwareClientTest, TheCoresErrorsReachTheCallerAsTheyCame) {
    control_.reply(23, errorReply("Printer 'X' is not installed."));
    try {
        runTask(native_->selectPrinter(QStringLiteral("X")));
        FAIL() << "no error";
    } catch (const NativeCoreError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("Printer 'X' is not installed."));
    }
    // Status 2 becomes another exception type than status 1, so a caller can tell a failure of the
    // call from an error the core reports about the device.
    control_.reply(23, Bytes().u8(2).text("operation 23 is not available").data());
    EXPECT_THROW(runTask(native_->selectPrinter(QStringLiteral("X"))), NativeCoreFailure);
    // The status is success here, so the error comes from decoding: the length 100 is checked
    // against the bytes left before any are read.
    control_.ok(23, Bytes().u32(100).data()); // a text that claims more bytes than there are
    EXPECT_THROW(runTask(native_->selectPrinter(QStringLiteral("X"))), BoundaryFormatError);
}

TEST_F(HardwareClientTest, TheFlagsFollowWhatTheCoreReportsAndNotifyOnlyOnChange) {
    QSignalSpy studio(&boothStudioFlash(), &DeviceFlag::changed);
    QSignalSpy mirror(&boothCameraMirrored(), &DeviceFlag::changed);
    control_.ok(8, snapshot(false, true));
    runTask(native_->hardwareSnapshot());
    EXPECT_TRUE(boothStudioFlash().value());
    EXPECT_FALSE(boothCameraMirrored().value());
    // The same snapshot again: the flag is set to the value it already has, so no second signal is
    // sent.
    runTask(native_->hardwareSnapshot());
    EXPECT_EQ(studio.count(), 1);
    EXPECT_EQ(mirror.count(), 0);

    // Asked for on, the core answers off: the flag and the result say off.
    control_.ok(26, Bytes().boolean(false).data());
    // The flag goes from on to off because of the core's answer, not the request, and that is the
    // second change.
    EXPECT_FALSE(runTask(native_->setStudioFlash(true)));
    EXPECT_FALSE(boothStudioFlash().value());
    EXPECT_EQ(studio.count(), 2);

    // A failed switch leaves the flag as it was.
    control_.reply(25, errorReply("cannot write the setting"));
    EXPECT_THROW(runTask(native_->setCameraMirror(true)), NativeCoreError);
    EXPECT_FALSE(boothCameraMirrored().value());
    EXPECT_EQ(mirror.count(), 0);
}

TEST_F(HardwareClientTest, PrinterTestModeNeverCallsTheCore) {
    boothPrinterTestMode().set(true);
    const PrinterStatus status = runTask(native_->printerStatus());
    EXPECT_EQ(status.code(), QStringLiteral("printer.fake_ready"));
    EXPECT_EQ(status.message(), QStringLiteral("Fake printer ready."));
    EXPECT_TRUE(status.online() && status.ready());
    // The remaining media is unknown, not zero: the value is absent.
    EXPECT_FALSE(status.mediaRemaining());
    const PrintJobStatus job =
        runTask(native_->printPhoto(2, QStringLiteral("/f/print.png"), false));
    EXPECT_TRUE(job.ok());
    EXPECT_EQ(job.code(), QStringLiteral("printer.fake_submitted"));
    EXPECT_TRUE(control_.ops().empty());

    // The mode is read at each call, so the same client goes to the core as soon as it is switched
    // off.
    boothPrinterTestMode().set(false);
    control_.ok(20, printerStatus());
    EXPECT_EQ(runTask(native_->printerStatus()).mediaRemaining(), 120);
    EXPECT_EQ(control_.ops(), std::vector<uint32_t>{20});
}

TEST_F(HardwareClientTest, NoPreviewFrameStaysNone) {
    // The leading byte tells whether a frame follows: 0 alone means none, 1 is followed by the
    // image, its type and two numbers.
    control_.ok(10, Bytes().u8(0).data());
    EXPECT_FALSE(runTask(native_->latestPreviewFrame()));
    // The bytes FF D8 are not valid UTF-8, so the image survives only if it is read as raw bytes
    // and not decoded as text.
    control_.ok(10, Bytes().u8(1).text("\xFF\xD8jpeg").text("image/jpeg").u32(0).u32(0).data());
    EXPECT_EQ(runTask(native_->latestPreviewFrame())->jpegBytes(), QByteArray("\xFF\xD8jpeg"));
}

TEST(StudioFlashPreviewGain, BrightensDarkFramesWithinItsBounds) {
    // The values fit 110 / luma held between 1 and 8: 55 gives 2, 10 would give 11 and is cut to
    // 8, and 200 would give 0.55 and is raised to 1. Zero and negative luma give the upper bound.
    const std::pair<double, double> cases[] = {{0, 8},  {-3, 8},  {10, 8},
                                               {55, 2}, {110, 1}, {200, 1}};
    for (const auto& [luma, gain] : cases) {
        EXPECT_DOUBLE_EQ(studioFlashPreviewGain(luma), gain) << luma;
    }
}

class MonitoredHardwareClientTest : public HardwareClientTest {
  protected:
    // 1000 h after the epoch is 41 days and 16 hours, hence 1970-02-11T16:00 in the check below.
    std::shared_ptr<support::ManualClock> clock_ =
        std::make_shared<support::ManualClock>(support::Clock::TimePoint(1000h));
    BoothOperationRegistry registry_{clock_};
    PrinterStatusTracker printers_{clock_};
    // Declared last, so it is destroyed before the registry and the tracker it was given.
    MonitoredHardwareClient monitored_{native_, registry_, printers_};
};

TEST_F(MonitoredHardwareClientTest, APreviewFrameCountsOnlyWhenOneCameBack) {
    control_.ok(10, Bytes().u8(0).data());
    runTask(monitored_.latestPreviewFrame());
    // The call itself succeeded, but with no frame it does not count as a sign that the preview
    // works.
    EXPECT_TRUE(registry_.recentSuccesses().isEmpty());
    control_.ok(10, Bytes().u8(1).text("jpeg").text("image/jpeg").u32(0).u32(0).data());
    runTask(monitored_.latestPreviewFrame());
    EXPECT_EQ(registry_.recentSuccesses().keys(),
              QStringList{QStringLiteral("camera.preview_frame")});
    EXPECT_EQ(registry_.recentSuccesses().value(QStringLiteral("camera.preview_frame")),
              QStringLiteral("1970-02-11T16:00:00.000Z"));
}

TEST_F(MonitoredHardwareClientTest, OnlyASuccessfulPrinterStatusIsKept) {
    control_.reply(20, errorReply("spooler down"));
    EXPECT_THROW(runTask(monitored_.printerStatus()), NativeCoreError);
    // The failed query leaves the tracker empty; it stores neither a status nor a time of
    // observation.
    EXPECT_FALSE(printers_.lastStatus());
    EXPECT_FALSE(printers_.observedAt());
    control_.ok(20, printerStatus());
    runTask(monitored_.printerStatus());
    ASSERT_TRUE(printers_.lastStatus());
    EXPECT_EQ(printers_.lastStatus()->printerName(), QStringLiteral("DS620"));
    // The time comes from the manual clock, which has not moved, so exact equality holds.
    EXPECT_EQ(printers_.observedAt(), clock_->now());
}

TEST_F(MonitoredHardwareClientTest, AFailureIsReportedAndTheSameErrorRethrown) {
    control_.reply(30, errorReply("camera.capture_timeout"));
    try {
        runTask(monitored_.takePhotoToPaths(QStringLiteral("/o"), QStringLiteral("/f")));
        FAIL() << "no error";
    } catch (const NativeCoreError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("camera.capture_timeout"));
    }
    EXPECT_NE(handledErrors().find("operation=camera.capture error=\"camera.capture_timeout\""),
              std::string::npos)
        << handledErrors();
    // Asking 1000 h ahead would show an operation still open as overdue. The empty list means that
    // the failure closed it.
    EXPECT_TRUE(registry_.overdue(clock_->now() + 1000h).isEmpty());
    EXPECT_FALSE(registry_.recentSuccesses().contains(QStringLiteral("camera.capture")));

    // The capture stage is neither tracked nor reported.
    control_.reply(4, errorReply("stage unknown"));
    // The caller still gets the error. The log already holds the capture error from above, so the
    // next check looks for this text alone.
    EXPECT_THROW(runTask(monitored_.captureStage()), NativeCoreError);
    EXPECT_EQ(handledErrors().find("stage unknown"), std::string::npos);
}

TEST_F(MonitoredHardwareClientTest, OverlappingCapturesAreTrackedApartAndOverdueAfterTheirTime) {
    const QByteArray captured = Bytes()
                                    .boolean(true)
                                    .text("camera.photo_saved")
                                    .text("")
                                    .text("")
                                    .append(cameraStatus("camera.ready").data())
                                    .u8(0)
                                    .data();
    control_.ok(30, captured);
    control_.hold(30, true);
    bool firstDone = false;
    bool secondDone = false;
    // The lambda captures by reference, and the captures live in the lambda object, not in the
    // coroutine. It therefore has a name and stays in scope until both captures are done.
    auto first = [&]() -> QCoro::Task<> {
        co_await monitored_.takePhotoToPaths(QStringLiteral("/o/1"), QStringLiteral("/f/1"));
        firstDone = true;
    };
    // The task starts at once and runs until the held reply, so the operation is registered at the
    // current clock time.
    auto one = first();
    clock_->advance(10s);
    auto second = [&]() -> QCoro::Task<> {
        co_await monitored_.takePhotoToPaths(QStringLiteral("/o/2"), QStringLiteral("/f/2"));
        secondDone = true;
    };
    auto two = second();

    // The first started 90 s ago: not yet overdue; at 91 s it is, the second (81 s) not.
    clock_->advance(80s);
    // The limit is 90 s and is itself still in time; an operation is overdue only beyond it.
    EXPECT_TRUE(registry_.overdue(clock_->now()).isEmpty());
    clock_->advance(1s);
    const auto late = registry_.overdue(clock_->now());
    ASSERT_EQ(late.size(), 1);
    // Both captures have the same name, yet each keeps its own start time. With one entry per
    // name, the second start would have replaced the first and the age would be 81 s.
    EXPECT_EQ(late[0], (DiagnosticOperationSnapshot{QStringLiteral("camera.capture"), 91s}));
    // The captures are now 101 s and 91 s old, so both are past the limit.
    clock_->advance(10s);
    EXPECT_EQ(registry_.overdue(clock_->now()).size(), 2);

    control_.hold(30, false);
    // Waiting runs the event loop, on which both coroutines resume and set the local flags.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone && secondDone; }, 30000));
    // Each completion closed its own entry, so nothing is left open even far in the future.
    EXPECT_TRUE(registry_.overdue(clock_->now() + 1000h).isEmpty());
    EXPECT_TRUE(registry_.recentSuccesses().contains(QStringLiteral("camera.capture")));
}

} // namespace
} // namespace mivo::devices
