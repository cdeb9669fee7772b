// The device client against the real native core, loaded by file name as the booth loads it.
#include "app/devices/booth_log.h"
#include "app/devices/booth_operation_registry.h"
#include "app/devices/boundary_reader.h"
#include "app/devices/device_flags.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/devices/native_core_library.h"
#include "app/devices/native_hardware_client.h"
#include "app/devices/printer_status_tracker.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"
#include "testing/run_task.h"

#include <QBuffer>
#include <QImage>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace mivo::devices {
namespace {

using mivo::testing::runTask;
namespace fs = std::filesystem;

QByteArray jpegOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

class NativeCoreIntegrationTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        settings_ = new platform::ScopedTempFolder("native-core-settings");
        qputenv("MIVOBOX_STUDIO_FLASH_PATH",
                QByteArray::fromStdString((settings_->path() / "studio-flash.txt").string()));
        qputenv("MIVOBOX_CAMERA_MIRROR_PATH",
                QByteArray::fromStdString((settings_->path() / "camera-mirror.txt").string()));
        // The core lives as long as the process, as in the booth.
        core_ = new std::shared_ptr<NativeCoreLibrary>(NativeCoreLibrary::load(NATIVECORE_LIBRARY));
    }

    void SetUp() override {
        previousWriter_ = setBoothLogWriter(std::make_shared<BoothLogWriter>(
            logs_.path(), std::make_shared<SystemClock>(), nullptr));
    }
    void TearDown() override { setBoothLogWriter(previousWriter_); }

    static inline platform::ScopedTempFolder* settings_ = nullptr;
    static inline std::shared_ptr<NativeCoreLibrary>* core_ = nullptr;

    platform::ScopedTempFolder logs_{"native-core-logs"};
    std::shared_ptr<BoothLogWriter> previousWriter_;
    BoothOperationRegistry registry_{std::make_shared<SystemClock>()};
    PrinterStatusTracker printers_{std::make_shared<SystemClock>()};
    MonitoredHardwareClient client_{std::make_shared<NativeHardwareClient>(*core_), registry_,
                                    printers_};
};

TEST_F(NativeCoreIntegrationTest, StartsAndSwitchesTheSettingsItKeeps) {
    runTask((*core_)->initApp());
    EXPECT_TRUE(runTask(client_.setStudioFlash(true)));
    EXPECT_TRUE(boothStudioFlash().value());
    EXPECT_EQ(mivo::testing::readFileText(settings_->path() / "studio-flash.txt").substr(0, 1),
              "1");
    EXPECT_TRUE(runTask(client_.setCameraMirror(true)));
    EXPECT_TRUE(boothCameraMirrored().value());
    EXPECT_FALSE(runTask(client_.setCameraMirror(false)));
    EXPECT_FALSE(boothCameraMirrored().value());
    EXPECT_TRUE(registry_.recentSuccesses().contains(QStringLiteral("camera.set_studio_flash")));
}

TEST_F(NativeCoreIntegrationTest, ProcessesPhotosThroughTheCore) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    const QByteArray normalized = runTask(client_.normalizePhotoJpeg(jpegOf(image)));
    const QImage decoded = QImage::fromData(normalized, "JPEG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), image.size());

    const fs::path photo = logs_.path() / "photo.jpg";
    ASSERT_TRUE(image.save(QString::fromStdString(photo.string()), "JPEG"));
    const QImage gray = QImage::fromData(
        runTask(client_.blackAndWhitePhotoJpeg(QString::fromStdString(photo.string()))), "JPEG");
    ASSERT_FALSE(gray.isNull());
    const QColor centre = gray.pixelColor(32, 24);
    EXPECT_NEAR(centre.red(), centre.green(), 3);
    EXPECT_NEAR(centre.green(), centre.blue(), 3);
}

TEST_F(NativeCoreIntegrationTest, TheCoresRefusalIsReportedAndRethrown) {
    EXPECT_THROW(runTask(client_.selectPrinter(QString())), NativeCoreError);
    EXPECT_NE(mivo::testing::readFileText(logs_.path() / "handled-error.log")
                  .find("operation=printer.select"),
              std::string::npos);
}

} // namespace
} // namespace mivo::devices
