// The guest screen against the real native core, whose gphoto2 is the fake camera sending real
// JPEG frames 30 times a second and real JPEG photos, on Qt's own timers and the system clock:
// the start view's live preview, and a whole two-photo session from the start button.
#include "app/guest/ai_result_preview.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/live_preview.h"
#include "testing/screenshots.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Neighbouring channels lie 80 apart, far more than the tolerance of 12 used below, so a picture
// with swapped channels would not pass.
const QColor kCameraColour(40, 120, 200);

// The core's gphoto2 runtime: the fake camera's frames are a real JPEG of one colour.
void useFakeCamera(const fs::path& runtime) {
    fs::create_directories(runtime / "bin");
    // Both library folders stay empty, as the frames come from the fake program and not from
    // camera drivers.
    fs::create_directories(runtime / "lib" / "libgphoto2" / "2.5.30");
    fs::create_directories(runtime / "lib" / "libgphoto2_port" / "0.12.1");
    // The link gives the fake the name of the real tool, in the same folder as the settings
    // written for it below.
    fs::create_symlink(MIVO_FAKE_GPHOTO2, runtime / "bin" / "gphoto2");
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(kCameraColour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is lossy, so the decoded colour can differ slightly from the one filled in; the checks
    // on it allow for that.
    image.save(&buffer, "JPEG", 90);
    const fs::path frame = runtime / "frame.jpg";
    std::ofstream(frame, std::ios::binary).write(jpeg.constData(), jpeg.size());
    // One file serves as the preview's frame and as the captured photo.
    std::ofstream(runtime / "bin" / "fake-gphoto2.json")
        << R"({"auto_detect": {"cameras": [{"model": "Canon EOS 2000D"}]},
               "shell": {"preview": {"fps": 30, "jpeg_path": ")"
        << frame.string() << R"("}, "capture": {"jpeg": ")" << frame.string() << R"("}}})";
    qputenv("TARNWELL_GPHOTO_DIR", QByteArray::fromStdString(runtime.string()));
}

class GuestLivePreviewTest : public GuestScreenTest {
  protected:
    // Runs once, before the first test. The order matters: the folders and variables come first
    // and the core last, because the core is loaded into this process and shares its environment.
    static void SetUpTestSuite() {
        // Held by a plain pointer and not released, like the core, whose paths lead into this
        // folder.
        settings_ = new platform::ScopedTempFolder("guest-native-core");
        for (const char* name : {"HOME", "USERPROFILE", "LOCALAPPDATA", "APPDATA", "PROGRAMDATA"}) {
            // Takes in the user folder variables of Unix and of Windows, so a lookup through them
            // lands in the temporary folder on either system.
            fs::create_directories(settings_->path() / name);
            qputenv(name, QByteArray::fromStdString((settings_->path() / name).string()));
        }
        qputenv("MIVOBOX_STUDIO_FLASH_PATH",
                QByteArray::fromStdString((settings_->path() / "studio-flash.txt").string()));
        qputenv("MIVOBOX_CAMERA_MIRROR_PATH",
                QByteArray::fromStdString((settings_->path() / "camera-mirror.txt").string()));
        // The fake camera has to be complete, its variable included, before the core is loaded
        // just below.
        useFakeCamera(settings_->path() / "gphoto2");
        // The core lives as long as the process, as in the booth.
        realCore_ = new std::shared_ptr<devices::NativeCoreLibrary>(
            devices::NativeCoreLibrary::load(NATIVECORE_LIBRARY));
    }

    // Static because the suite's setup runs before any test object exists; both tests share the
    // one core.
    static inline platform::ScopedTempFolder* settings_ = nullptr;
    static inline std::shared_ptr<devices::NativeCoreLibrary>* realCore_ = nullptr;
};

// Time is real here, so each stage polls up to a limit: 20 seconds until the booth reports ready,
// 10 until the preview has a first image and 10 more until its colour shows in a grab.
TEST_F(GuestLivePreviewTest, TheStartViewShowsTheCamerasFramesOnceTheBoothIsReady) {
    createEvent();
    // The client over the real core is in place before the fixture makes the environment and the
    // screen is built from it.
    hardware_ = std::make_unique<devices::MonitoredHardwareClient>(
        std::make_shared<devices::NativeHardwareClient>(*realCore_), operations_, printers_);
    GuestBoothScreenEnvironment env = environment();
    env.timers = std::make_shared<support::QtTimerFactory>();
    env.clock = std::make_shared<support::SystemClock>();
    const QSize size(1280, 1024);
    GuestBoothScreen screen(env);
    screen.resize(size);
    screen.show();

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen.state().statusText() == screen.state().strings().guestReady(); },
        20000))
        << screen.state().statusText().toStdString() << "\n"
        << guestFlowLog();
    // The preview as the stage holds it now (a rebuild may replace it).
    const auto shownPreview = [&]() -> shell::LivePreview* {
        // The stage holds widgets inside graphics proxies, so it takes two casts to reach the
        // preview. A missing element or another kind of widget gives null, which the waits below
        // read as not there yet.
        auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
            screen.stage().element(QStringLiteral("live-preview")));
        return proxy ? qobject_cast<shell::LivePreview*>(proxy->widget()) : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shell::LivePreview* preview = shownPreview();
            return preview && !preview->state().image().isNull();
        },
        10000));

    // Grabbed once the preview's box shows a picture: frames keep being decoded off the UI thread
    // while the screen is grabbed.
    QImage image;
    // Declared outside the wait, so the failure message and the checks after it see the colour of
    // the last grab.
    QColor centre;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shell::LivePreview* preview = shownPreview();
            if (!preview || preview->state().image().isNull()) {
                return false;
            }
            image = mivo::testing::grabScreenshot(screen, size, QStringLiteral("guest"),
                                                  QStringLiteral("start-live-preview"));
            // The preview's box as the screen shows it.
            DesignedScreenStage& stage = screen.stage();
            // The preview's box is known in scene coordinates but the grab covers the whole
            // screen. It is mapped to the stage's viewport first and then moved by the viewport's
            // place on the screen: with a viewport 10 pixels down, y 100 in it becomes y 110 in
            // the grab.
            const QRect inView =
                stage.mapFromScene(preview->graphicsProxyWidget()->sceneBoundingRect())
                    .boundingRect();
            const QRect box = inView.translated(stage.viewport()->mapTo(&screen, QPoint(0, 0)));
            centre = image.pixelColor(box.center());
            return mivo::testing::sameColour(centre, kCameraColour, 12);
        },
        10000))
        << centre.name().toStdString();
    // Channel by channel a failure names the one that is off. Red, for example, may lie between 28
    // and 52.
    EXPECT_NEAR(centre.red(), kCameraColour.red(), 12);
    EXPECT_NEAR(centre.green(), kCameraColour.green(), 12);
    EXPECT_NEAR(centre.blue(), kCameraColour.blue(), 12);
    // The log has to show as well that a frame had arrived when the preview was being made ready.
    EXPECT_NE(guestFlowLog().find("ensure_preview_ready frame_received"), std::string::npos);
}

// One click starts the session and everything after it runs by itself. The phases are recorded on
// the way, and the files, the print in memory and the image on the stage are compared at the end.
TEST_F(GuestLivePreviewTest, ATwoPhotoSessionFromTheStartButtonEndsOnTheComposedPrint) {
    // The countdown runs in real time and once for each photo, so one second keeps the test short.
    createEvent([](storage::EventSettingsUpdate& update) { update.countdownSeconds = 1; });
    std::vector<design::PrintLayoutElement> photos;
    // Numbers 1 and 2 make two photo slots and so two captures; apart from id and number both keep
    // the values of the default element.
    for (const std::int64_t number : {1, 2}) {
        photos.push_back(design::PrintLayout::defaultPhotoElement().copyWith(
            {.id = QStringLiteral("photo-%1").arg(number), .photoNumber = number}));
    }
    // The layout is current before the screen exists, so the session it starts plans both photos.
    repository_->events().updateCurrentLayoutSet(design::PrintLayoutSet(
        {design::NamedPrintLayout({.id = QStringLiteral("pair"),
                                   .name = QStringLiteral("pair"),
                                   .layout = design::PrintLayout({.elements = photos})})},
        QStringLiteral("pair")));
    hardware_ = std::make_unique<devices::MonitoredHardwareClient>(
        std::make_shared<devices::NativeHardwareClient>(*realCore_), operations_, printers_);
    GuestBoothScreenEnvironment env = environment();
    env.timers = std::make_shared<support::QtTimerFactory>();
    env.clock = std::make_shared<support::SystemClock>();
    GuestBoothScreen screen(env);
    screen.resize(1280, 720);
    screen.show();
    GuestBoothScreenState& state = screen.state();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.startEnabled(); }, 20000)) << guestFlowLog();

    std::vector<GuestBoothPhase> phases;
    QObject::connect(&state, &GuestBoothScreenState::changed, &state, [&] {
        // The signal also comes while the phase stays the same. Recording only real changes keeps
        // one countdown from filling several places in the list.
        if (phases.empty() || phases.back() != state.phase()) {
            phases.push_back(state.phase());
        }
    });
    QGraphicsObject* start = screen.stage().element(QStringLiteral("guest-start-button"));
    ASSERT_NE(start, nullptr);
    // A graphics view takes its mouse events on the viewport, so the click goes there, at the
    // button's centre in the view's coordinates.
    QTest::mouseClick(screen.stage().viewport(), Qt::LeftButton, {},
                      screen.stage().viewCentre(start));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state.phase() == GuestBoothPhase::result && !state.busy(); }, 40000))
        << guestFlowLog();

    // A countdown and a capture for each of the two photos, then one processing step and the
    // result.
    const std::vector<GuestBoothPhase> expected{
        GuestBoothPhase::countdown, GuestBoothPhase::capturing,  GuestBoothPhase::countdown,
        GuestBoothPhase::capturing, GuestBoothPhase::processing, GuestBoothPhase::result};
    // Looks for the six phases as one unbroken run: anything recorded before the first countdown
    // is allowed, but another phase in between fails.
    EXPECT_TRUE(std::search(phases.begin(), phases.end(), expected.begin(), expected.end()) !=
                phases.end());
    const auto& taken = state.session().capturedPhotos;
    ASSERT_EQ(taken.size(), 2U);
    for (const storage::LayoutPhotoCapturePlan& slot : state.session().capturePlan->photos) {
        SCOPED_TRACE(slot.photoNumber);
        for (const QString& path : {slot.originalPath, slot.finalPath}) {
            std::ifstream file(path.toStdString(), std::ios::binary);
            // Starts as zeros, so a file that is missing or shorter than two bytes fails the
            // comparison.
            char marker[2] = {};
            file.read(marker, 2);
            // FF D8 are the bytes every JPEG file begins with.
            EXPECT_EQ(QByteArray(marker, 2), QByteArray("\xFF\xD8")) << path.toStdString();
        }
        // Looked up by photo number, 1 and 2, and not by position.
        EXPECT_EQ(taken.at(slot.photoNumber).path(), slot.finalPath);
    }

    // The result shows the print the finish composed from both photos and wrote.
    const QString print = state.session().capturePlan->layoutPath;
    ASSERT_TRUE(state.resultPhoto().has_value());
    EXPECT_EQ(state.resultPhoto()->path(), print);
    QFile written(print);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The print on disk and the one held for the result have to match byte for byte.
    EXPECT_EQ(written.readAll(), state.resultPhoto()->bytes());
    EXPECT_EQ(QImage::fromData(state.resultPhoto()->bytes(), "PNG").size(), QSize(1800, 1200));
    AiResultPreview* preview = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up again on each poll, so a preview that appears or is replaced during the
            // wait is still found.
            auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
                screen.stage().element(QStringLiteral("result-preview")));
            preview = proxy ? qobject_cast<AiResultPreview*>(proxy->widget()) : nullptr;
            // The widget can be there before it has an image to show, so both are waited for.
            return preview && !preview->shownImage().isNull();
        },
        10000));
    mivo::testing::grabScreenshot(screen, QSize(1280, 720), QStringLiteral("guest"),
                                  QStringLiteral("result-after-capture"));
    // The finish step has to have logged its end, in addition to the result being shown.
    EXPECT_NE(guestFlowLog().find("finish_layout finish"), std::string::npos);
}

} // namespace
} // namespace mivo::guest
