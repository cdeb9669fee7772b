// The guest screen's printer watch against the real native core and a CUPS scheduler of the
// test's own with a DS620 queue: a queue paused through the scheduler raises the printer alert
// after the next poll, and resuming it clears the alert.
#include "app/devices/native_hardware_client.h"
#include "app/guest/guest_printer_watch.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/l10n/app_localizations.h"
#include "testing/private_cupsd.h"
#include "testing/run_task.h"

#include <cups/cups.h>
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

class PrinterWatchCupsTest : public GuestScreenTest {
  protected:
    static void SetUpTestSuite() {
        settings_ = new platform::ScopedTempFolder("guest-core-settings");
        for (const char* name : {"HOME", "USERPROFILE", "LOCALAPPDATA", "APPDATA", "PROGRAMDATA"}) {
            fs::create_directories(settings_->path() / name);
            qputenv(name, QByteArray::fromStdString((settings_->path() / name).string()));
        }
        // The core lives as long as the process, as in the booth.
        core_ = new std::shared_ptr<devices::NativeCoreLibrary>(
            devices::NativeCoreLibrary::load(NATIVECORE_LIBRARY));
    }

    static inline platform::ScopedTempFolder* settings_ = nullptr;
    static inline std::shared_ptr<devices::NativeCoreLibrary>* core_ = nullptr;
};

TEST_F(PrinterWatchCupsTest, APausedQueueShowsTheProblemBannerUntilItIsResumed) {
    auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()});
    if (!started.cupsd) {
        GTEST_SKIP() << "no private cupsd: " << started.whyNot;
    }
    hardware_ = std::make_unique<devices::MonitoredHardwareClient>(
        std::make_shared<devices::NativeHardwareClient>(*core_), operations_, printers_);
    EXPECT_EQ(mivo::testing::runTask(hardware_->selectPrinter(QStringLiteral("DP-DS620"))),
              QStringLiteral("DP-DS620"));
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

} // namespace
} // namespace mivo::guest
