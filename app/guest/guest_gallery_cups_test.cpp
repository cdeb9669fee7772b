// A gallery print through the real native core to a CUPS scheduler of the test's own with a
// DS620 queue: the photo the guest picks in the gallery reaches the queue's output file.
#include "app/devices/native_hardware_client.h"
#include "app/guest/guest_gallery_fixture_for_test.h"
#include "app/guest/guest_real_core_for_test.h"
#include "testing/private_cupsd.h"

#include <fstream>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class GalleryCupsTest : public GuestGalleryTest {
  protected:
    // Before any store or screen of a test: the core reads its settings from the home it sees.
    static void SetUpTestSuite() { realNativeCore(NATIVECORE_LIBRARY); }
};

TEST_F(GalleryCupsTest, AGalleryPhotoReachesTheQueue) {
    auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()});
    if (!started.cupsd) {
        GTEST_SKIP() << "no private cupsd: " << started.whyNot;
    }
    hardware_ = std::make_unique<devices::MonitoredHardwareClient>(
        std::make_shared<devices::NativeHardwareClient>(realNativeCore(NATIVECORE_LIBRARY)),
        operations_, printers_);
    ASSERT_EQ(runTask(hardware_->selectPrinter(QStringLiteral("DP-DS620"))),
              QStringLiteral("DP-DS620"));
    createEvent([](storage::EventSettingsUpdate& u) { u.manualPrintDefaultCopies = 1; });
    const storage::GalleryPhotoRecord photo = storePhoto(QColor(200, 120, 30));
    GuestBoothScreen& screen = showStart();
    GuestGalleryView& view = openGallery(screen);

    QTest::mouseClick(cardPrint(cards(view)[0]), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialog<admin::PrintCopiesDialog>() != nullptr; }, 15000));
    confirmCopies();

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
    // The print told no problem. (A booth without a camera may meanwhile have put the camera's
    // problem on the status line, whenever its recovery gets that far.)
    const GuestStatusValue& status = screen.state().status();
    const QString told = status ? status->text : QString();
    for (const QString& problem : {screen.state().strings().guestPrinterProblem(),
                                   screen.state().strings().guestPrintingUnavailable(),
                                   screen.state().strings().guestExtraCopiesUnavailable()}) {
        EXPECT_NE(told, problem);
    }
    EXPECT_EQ(screen.state().phase(), GuestBoothPhase::gallery);
    // The camera recovery of a booth without a camera waits on timers: they fire so that it
    // ends, and the fixture waits for the core's calls still running.
    navigator_.reset();
    for (int round = 0; round < 5; ++round) {
        timers_->fireAll();
        QTest::qWait(50);
    }
}

} // namespace
} // namespace mivo::guest
