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
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace mivo::devices {
namespace {

using mivo::testing::runTask;
namespace fs = std::filesystem;

// Encodes in memory: the buffer writes straight into the byte array, which therefore holds the
// whole JPEG once save() returns. The encoding is lossy, so tests compare sizes or near colours,
// not exact pixels.
QByteArray jpegOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// The environment, the fake camera and the loaded core are set up once and shared by all tests of
// the suite, so a setting switched in one test is still switched in the next. The logs, the
// registry, the printer tracker and the client are made anew for each test.
class NativeCoreIntegrationTest : public ::testing::Test {
  protected:
    // The variables are set before the library is loaded, so that the core finds the temporary
    // paths from its first look at them and leaves the user's own settings alone.
    static void SetUpTestSuite() {
        settings_ = new platform::ScopedTempFolder("native-core-settings");
        qputenv("MIVOBOX_STUDIO_FLASH_PATH",
                QByteArray::fromStdString((settings_->path() / "studio-flash.txt").string()));
        qputenv("MIVOBOX_CAMERA_MIRROR_PATH",
                QByteArray::fromStdString((settings_->path() / "camera-mirror.txt").string()));
        // Covers the home and data folder variables of both Unix and Windows. Each gets a folder
        // of its own, named after the variable.
        for (const char* name : {"HOME", "USERPROFILE", "LOCALAPPDATA", "APPDATA", "PROGRAMDATA"}) {
            fs::create_directories(settings_->path() / name);
            qputenv(name, QByteArray::fromStdString((settings_->path() / name).string()));
        }
        useFakeCamera(settings_->path() / "gphoto2");
        // The core lives as long as the process, as in the booth.
        core_ = new std::shared_ptr<NativeCoreLibrary>(NativeCoreLibrary::load(NATIVECORE_LIBRARY));
    }

    void SetUp() override {
        // Each test logs to its own folder, so a test that searches a log file finds only its own
        // entries.
        previousWriter_ = setBoothLogWriter(std::make_shared<BoothLogWriter>(
            logs_.path(), std::make_shared<support::SystemClock>(), nullptr));
    }
    // Runs before the fixture's members are destroyed, so the global writer no longer points into
    // logs_ when that goes.
    void TearDown() override { setBoothLogWriter(previousWriter_); }

    // The core's gphoto2 runtime: fake_gphoto2 playing a Canon body with live view.
    static void useFakeCamera(const fs::path& runtime) {
        // Lays out a runtime folder with a bin and two versioned library folders, which stay
        // empty. It can run only once per folder, since create_symlink throws when the link
        // exists.
        fs::create_directories(runtime / "bin");
        fs::create_directories(runtime / "lib" / "libgphoto2" / "2.5.30");
        fs::create_directories(runtime / "lib" / "libgphoto2_port" / "0.12.1");
        fs::create_symlink(MIVO_FAKE_GPHOTO2, runtime / "bin" / "gphoto2");
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QByteArray jpeg = jpegOf(image);
        const fs::path photo = runtime / "camera.jpg";
        // The stream is a temporary that is closed at the end of the statement, so the photo is
        // complete on disk before anything refers to it.
        std::ofstream(photo, std::ios::binary).write(jpeg.constData(), jpeg.size());
        // The settings lie beside the link in bin. The photo's path is pasted into the JSON
        // unescaped, so it must contain no quotes or backslashes.
        std::ofstream(runtime / "bin" / "fake-gphoto2.json")
            << R"({"auto_detect": {"cameras": [{"model": "Canon EOS 2000D"}]},
                   "shell": {"preview": {"fps": 30}, "capture": {"jpeg": ")"
            << photo.string() << R"("}}})";
        qputenv("TARNWELL_GPHOTO_DIR", QByteArray::fromStdString(runtime.string()));
    }

    // Plain pointers, so nothing is built before SetUpTestSuite runs and no destructor runs for
    // them at exit.
    static inline platform::ScopedTempFolder* settings_ = nullptr;
    static inline std::shared_ptr<NativeCoreLibrary>* core_ = nullptr;

    platform::ScopedTempFolder logs_{"native-core-logs"};
    std::shared_ptr<BoothLogWriter> previousWriter_;
    BoothOperationRegistry registry_{std::make_shared<support::SystemClock>()};
    PrinterStatusTracker printers_{std::make_shared<support::SystemClock>()};
    // Declared last because it keeps references to the registry and the tracker: it is built after
    // them and destroyed before them. It also dereferences core_, which works because the suite's
    // set-up runs before the first fixture is constructed.
    MonitoredHardwareClient client_{std::make_shared<NativeHardwareClient>(*core_), registry_,
                                    printers_};
};

TEST_F(NativeCoreIntegrationTest, StartsAndSwitchesTheSettingsItKeeps) {
    runTask((*core_)->initApp());
    EXPECT_TRUE(runTask(client_.setStudioFlash(true)));
    EXPECT_TRUE(boothStudioFlash().value());
    // Only the first character is compared, so a line end after the digit does not matter.
    EXPECT_EQ(mivo::testing::readFileText(settings_->path() / "studio-flash.txt").substr(0, 1),
              "1");
    EXPECT_TRUE(runTask(client_.setCameraMirror(true)));
    EXPECT_TRUE(boothCameraMirrored().value());
    // The call returns the setting now in force, so false means here that mirroring is off, not
    // that the call failed.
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
    // The black and white operation takes a path, not bytes, so the picture has to be on disk
    // first.
    ASSERT_TRUE(image.save(QString::fromStdString(photo.string()), "JPEG"));
    const QImage gray = QImage::fromData(
        runTask(client_.blackAndWhitePhotoJpeg(QString::fromStdString(photo.string()))), "JPEG");
    ASSERT_FALSE(gray.isNull());
    // The middle of the 64 by 48 picture. In a gray pixel the channels are equal, give or take the
    // JPEG rounding that the tolerance of 3 allows; the red source has 200 against 40, so an
    // unconverted picture would fail clearly.
    const QColor centre = gray.pixelColor(32, 24);
    EXPECT_NEAR(centre.red(), centre.green(), 3);
    EXPECT_NEAR(centre.green(), centre.blue(), 3);
}

TEST_F(NativeCoreIntegrationTest, TheCoresRefusalIsReportedAndRethrown) {
    // An empty printer name makes the core refuse. Expecting NativeCoreError itself also proves
    // that the monitoring layer keeps the exception's type.
    EXPECT_THROW(runTask(client_.selectPrinter(QString())), NativeCoreError);
    EXPECT_NE(mivo::testing::readFileText(logs_.path() / "handled-error.log")
                  .find("operation=printer.select"),
              std::string::npos);
}

// The steps build on each other: connect, start the preview, wait for a frame, capture, stop.
// ASSERT ends the test at the first step that later ones depend on.
TEST_F(NativeCoreIntegrationTest, PreviewsAndCapturesWithTheFakeCamera) {
    const HardwareActionResult connected = runTask(client_.connectCamera());
    ASSERT_TRUE(connected.ok()) << connected.code().toStdString();
    EXPECT_TRUE(connected.camera().connected());
    const HardwareActionResult preview = runTask(client_.startPreview());
    ASSERT_TRUE(preview.ok()) << preview.code().toStdString();
    EXPECT_TRUE(preview.camera().previewing());

    std::optional<CameraPreviewFrame> frame;
    // Frames arrive in the background, so this polls: 600 attempts with pauses of 50 ms give about
    // 30 seconds, plus the time of the calls. It stops at the first frame.
    for (int attempt = 0; attempt < 600 && !frame; ++attempt) {
        frame = runTask(client_.latestPreviewFrame());
        if (!frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(frame.has_value()) << "no preview frame arrived";
    EXPECT_FALSE(frame->jpegBytes().isEmpty());

    // Neither the originals nor the finals folder is created here, so the capture has to create
    // them for the test to pass.
    const fs::path original = logs_.path() / "originals" / "photo-1.jpg";
    const fs::path final = logs_.path() / "finals" / "photo-1.jpg";
    const HardwareActionResult photo = runTask(client_.takePhotoToPaths(
        QString::fromStdString(original.string()), QString::fromStdString(final.string())));
    ASSERT_TRUE(photo.ok()) << photo.code().toStdString() << " " << photo.detail().toStdString();
    ASSERT_TRUE(photo.photo().has_value());
    EXPECT_EQ(photo.photo()->path().toStdString(), final.string());
    EXPECT_TRUE(fs::exists(original));
    EXPECT_TRUE(fs::exists(final));
    runTask(client_.stopPreview());
}

} // namespace
} // namespace mivo::devices
