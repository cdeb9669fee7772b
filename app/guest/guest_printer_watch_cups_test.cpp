// The guest screen's printer watch and printing against the real native core and a CUPS scheduler
// of the test's own with a DS620 queue: a queue paused through the scheduler raises the printer
// alert after the next poll, and resuming it clears the alert; the guest's copies from the result
// reach the queue.
#include "app/admin/print_copies_dialog.h"
#include "app/devices/native_hardware_client.h"
#include "app/guest/guest_printer_watch.h"
#include "app/guest/guest_real_core_for_test.h"
#include "app/guest/guest_result_fixture_for_test.h"
#include "app/l10n/app_localizations.h"
#include "core/hardware/print_log.h"
#include "testing/private_cupsd.h"
#include "testing/run_task.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <cups/cups.h>
#include <fstream>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Pauses or resumes a queue, as an operator would in the scheduler.
void setQueuePaused(const char* queue, bool paused) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", queue);
    ipp_t* request = ippNewRequest(paused ? IPP_OP_PAUSE_PRINTER : IPP_OP_RESUME_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    ASSERT_LE(cupsLastError(), IPP_STATUS_OK_EVENTS_COMPLETE) << cupsLastErrorString();
}

class PrinterWatchCupsTest : public GuestResultScreenTest {
  protected:
    // Before any store or screen of a test: the core reads its settings from the home it sees.
    static void SetUpTestSuite() { realNativeCore(NATIVECORE_LIBRARY); }

    // Points the device client at the real core with the scheduler's DS620 queue selected.
    void useRealCoreWithTheQueue() {
        hardware_ = std::make_unique<devices::MonitoredHardwareClient>(
            std::make_shared<devices::NativeHardwareClient>(realNativeCore(NATIVECORE_LIBRARY)),
            operations_, printers_);
        EXPECT_EQ(mivo::testing::runTask(hardware_->selectPrinter(QStringLiteral("DP-DS620"))),
                  QStringLiteral("DP-DS620"));
    }
};

TEST_F(PrinterWatchCupsTest, APausedQueueShowsTheProblemBannerUntilItIsResumed) {
    auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()});
    if (!started.cupsd) {
        GTEST_SKIP() << "no private cupsd: " << started.whyNot;
    }
    useRealCoreWithTheQueue();
    createEvent();
    auto state = startedState();
    GuestPrinterWatch& watch = state->printerWatch();
    ASSERT_TRUE(waitFor([&] { return state->snapshotLoaded() && watch.printerStatus(); }));
    EXPECT_EQ(state->printerAlert(), std::nullopt) << watch.printerStatus()->code().toStdString();

    setQueuePaused("DP-DS620", true);
    timers_->fire(GuestPrinterWatch::kPollInterval);
    ASSERT_TRUE(waitFor([&] { return state->printerAlert().has_value(); }))
        << watch.printerStatus()->code().toStdString();
    EXPECT_EQ(state->printerAlert(), state->strings().guestPrinterProblem());

    setQueuePaused("DP-DS620", false);
    timers_->fire(GuestPrinterWatch::kPollInterval);
    ASSERT_TRUE(waitFor([&] { return !state->printerAlert().has_value(); }))
        << watch.printerStatus()->code().toStdString();
    state.reset();
    hardware_.reset();
}

TEST_F(PrinterWatchCupsTest, TheGuestsTwoCopiesFromTheDialogReachTheQueueAsAPng) {
    auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()});
    if (!started.cupsd) {
        GTEST_SKIP() << "no private cupsd: " << started.whyNot;
    }
    useRealCoreWithTheQueue();
    createEvent();
    GuestBoothScreen& screen = showFinished(false);

    tap(screen, QStringLiteral("print"));
    admin::PrintCopiesDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QDialog* shown : navigator_->dialogs()) {
                dialog = dialog ? dialog : qobject_cast<admin::PrintCopiesDialog*>(shown);
            }
            return dialog != nullptr;
        },
        15000))
        << guestBoothPhaseText(screen.state().phase()).toStdString() << "\n"
        << guestFlowLog();
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("printCopiesPlus")),
                      Qt::LeftButton);
    ASSERT_EQ(dialog->findChild<QLabel*>(QStringLiteral("printCopiesCount"))->text(),
              QStringLiteral("2"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("printCopiesConfirm")),
                      Qt::LeftButton);

    const fs::path output = started.cupsd->outputFile("DP-DS620");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return fs::exists(output) && fs::file_size(output) > 8 && !screen.state().printing();
        },
        30000))
        << started.cupsd->errorLog();
    std::ifstream printed(output, std::ios::binary);
    std::string signature(8, '\0');
    printed.read(signature.data(), 8);
    EXPECT_EQ(signature, std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(screen.state().session().printFailed);

    std::ifstream log(nativecore::hardware::printLogPath());
    const std::string lines((std::istreambuf_iterator<char>(log)),
                            std::istreambuf_iterator<char>());
    EXPECT_NE(lines.find("Print submitted for printer 'DP-DS620', document 'Mivobox Print "),
              std::string::npos)
        << lines;
    // Without a camera the screen went on to its camera recovery, which waits on a timer: the
    // timers fire so that it ends (the screen is gone by then), and the fixture waits for the
    // camera calls still running in the core before the device client goes.
    navigator_.reset();
    for (int round = 0; round < 5; ++round) {
        timers_->fireAll();
        QTest::qWait(50);
    }
}

} // namespace
} // namespace mivo::guest
