#pragma once

// The hardware area's tests: the console over the real native core, loaded by file name as the
// booth loads it, with the fake gphoto2 camera as its camera; a hardware client under the
// monitored one that can hold an operation until the test lets it go, fail it, and counts the
// frame fetches and printer reads; a tour of the test's own whose steps wait for the area's
// signals.

#include "app/admin/admin_console_fixture.h"
#include "app/admin/admin_hardware_area.h"
#include "app/admin/admin_hardware_screen.h"
#include "app/admin/admin_service_screen.h"
#include "app/devices/boundary_reader.h"
#include "app/devices/device_flags.h"
#include "app/devices/native_core_library.h"
#include "app/devices/native_hardware_client.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/support/pending_completion.h"
#include "app/tutorial/tutorial_chapters.h"
#include "app/tutorial/tutorial_controller.h"
#include "app/tutorial/tutorial_step.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace mivo::admin::testsupport {

// The native client with the test's hand on some of its operations.
class HeldHardwareClient final : public devices::HardwareClient {
  public:
    using Gate = support::PendingCompletion<std::monostate>;

    explicit HeldHardwareClient(std::shared_ptr<devices::HardwareClient> inner)
        : inner_(std::move(inner)) {}

    // The next calls of the operation wait until the gate is opened.
    Gate hold(const QString& operation) {
        Gate gate;
        gates_[operation].push_back(gate);
        return gate;
    }
    // The operation fails with the core's error text while set.
    void fail(const QString& operation, std::optional<QString> text) {
        if (text) {
            failures_[operation] = *text;
        } else {
            failures_.erase(operation);
        }
    }
    // While frozen, a frame fetch hands on a copy of the last frame again, as an idle camera's
    // core does.
    void freezeFrames(bool frozen) { frozen_ = frozen; }
    struct Print {
        int copies = 0;
        QString path;
        bool cutPaper = false;
    };
    const std::vector<Print>& prints() const { return prints_; }
    // A snapshot read answers this camera name in place of the core's.
    void nameCamera(std::optional<QString> name) { cameraName_ = std::move(name); }
    int calls(const QString& operation) const {
        const auto found = calls_.find(operation);
        return found == calls_.end() ? 0 : found->second;
    }

    QCoro::Task<devices::HardwareSnapshot> hardwareSnapshot() override {
        const std::optional<QString> name = cameraName_;
        QCoro::Task<> entering = enter(QStringLiteral("hardwareSnapshot"));
        co_await entering;
        QCoro::Task<devices::HardwareSnapshot> reading = inner_->hardwareSnapshot();
        devices::HardwareSnapshot snapshot = co_await reading;
        if (!name) {
            co_return snapshot;
        }
        const devices::CameraStatus& camera = snapshot.camera();
        co_return snapshot.withCamera(
            devices::CameraStatus({camera.connected(), camera.previewing(), *name, camera.code(),
                                   camera.detail(), camera.message()}));
    }
    QCoro::Task<devices::HardwareActionResult> connectCamera() override {
        QCoro::Task<> entering = enter(QStringLiteral("connectCamera"));
        co_await entering;
        QCoro::Task<devices::HardwareActionResult> running = inner_->connectCamera();
        co_return co_await running;
    }
    QCoro::Task<devices::HardwareActionResult> startPreview() override {
        QCoro::Task<> entering = enter(QStringLiteral("startPreview"));
        co_await entering;
        QCoro::Task<devices::HardwareActionResult> running = inner_->startPreview();
        co_return co_await running;
    }
    QCoro::Task<> stopPreview() override { return inner_->stopPreview(); }
    QCoro::Task<> autofocusPreview() override { return inner_->autofocusPreview(); }
    QCoro::Task<std::optional<devices::CameraPreviewFrame>> latestPreviewFrame() override {
        QCoro::Task<> entering = enter(QStringLiteral("latestPreviewFrame"));
        co_await entering;
        if (frozen_ && lastFrame_) {
            co_return devices::CameraPreviewFrame(
                QByteArray(lastFrame_->constData(), lastFrame_->size()));
        }
        QCoro::Task<std::optional<devices::CameraPreviewFrame>> fetching =
            inner_->latestPreviewFrame();
        std::optional<devices::CameraPreviewFrame> frame = co_await fetching;
        if (frame) {
            lastFrame_ = frame->jpegBytes();
        }
        co_return frame;
    }
    QCoro::Task<QString> captureStage() override { return inner_->captureStage(); }
    QCoro::Task<devices::HardwareActionResult> takePhotoToPaths(QString original,
                                                                QString final) override {
        QCoro::Task<> entering = enter(QStringLiteral("takePhotoToPaths"));
        co_await entering;
        QCoro::Task<devices::HardwareActionResult> running =
            inner_->takePhotoToPaths(original, final);
        co_return co_await running;
    }
    QCoro::Task<devices::HardwareActionResult> resetCameraUsb() override {
        return inner_->resetCameraUsb();
    }
    QCoro::Task<devices::HardwareActionResult> setCameraDriver(QString code) override {
        return inner_->setCameraDriver(code);
    }
    QCoro::Task<QString> cameraDriverStatus() override { return inner_->cameraDriverStatus(); }
    QCoro::Task<bool> setStudioFlash(bool on) override { return inner_->setStudioFlash(on); }
    QCoro::Task<bool> setCameraMirror(bool on) override { return inner_->setCameraMirror(on); }
    QCoro::Task<devices::PrinterStatus> printerStatus() override {
        QCoro::Task<> entering = enter(QStringLiteral("printerStatus"));
        co_await entering;
        QCoro::Task<devices::PrinterStatus> reading = inner_->printerStatus();
        co_return co_await reading;
    }
    QCoro::Task<QString> selectPrinter(QString name) override {
        return inner_->selectPrinter(name);
    }
    QCoro::Task<devices::PrintJobStatus> printPhoto(int copies, QString path,
                                                    bool cutPaper) override {
        prints_.push_back({copies, path, cutPaper});
        QCoro::Task<> entering = enter(QStringLiteral("printPhoto"));
        co_await entering;
        QCoro::Task<devices::PrintJobStatus> printing = inner_->printPhoto(copies, path, cutPaper);
        co_return co_await printing;
    }
    QCoro::Task<QByteArray> normalizePhotoJpeg(QByteArray bytes) override {
        return inner_->normalizePhotoJpeg(bytes);
    }
    QCoro::Task<QByteArray> blackAndWhitePhotoJpeg(QString path) override {
        return inner_->blackAndWhitePhotoJpeg(path);
    }
    QCoro::Task<QByteArray> colorMatrixPhotoJpeg(QString path, QList<float> matrix) override {
        return inner_->colorMatrixPhotoJpeg(path, matrix);
    }

  private:
    QCoro::Task<> enter(QString operation) {
        ++calls_[operation];
        auto gates = gates_.find(operation);
        if (gates != gates_.end() && !gates->second.empty()) {
            const Gate gate = gates->second.front();
            gates->second.erase(gates->second.begin());
            QCoro::Task<std::optional<std::monostate>> waiting =
                gate.wait(std::chrono::milliseconds{-1});
            co_await waiting;
        }
        const auto failure = failures_.find(operation);
        if (failure != failures_.end()) {
            throw devices::NativeCoreError(failure->second);
        }
    }

    std::shared_ptr<devices::HardwareClient> inner_;
    std::map<QString, std::vector<Gate>> gates_;
    std::map<QString, QString> failures_;
    std::map<QString, int> calls_;
    std::optional<QString> cameraName_;
    bool frozen_ = false;
    std::optional<QByteArray> lastFrame_;
    std::vector<Print> prints_;
};

inline QByteArray jpegOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// One chapter whose steps wait, in this order, for the signals of the operator's scenario:
// connect, preview, test photo, test print; then a last step.
inline tutorial::TutorialChapters scenarioChapters() {
    std::vector<tutorial::TutorialStepPtr> steps;
    const auto step = [&](const char* name, std::optional<tutorial::TutorialSignal> signal) {
        tutorial::TutorialStep made;
        made.title = [name](const l10n::AppLocalizations&) { return QString::fromUtf8(name); };
        made.body = made.title;
        made.advanceSignal = signal;
        steps.push_back(std::make_shared<const tutorial::TutorialStep>(std::move(made)));
    };
    using S = tutorial::TutorialSignal;
    step("refresh", S::hardwareRefreshed);
    step("connect", S::cameraConnected);
    step("preview", S::previewStarted);
    step("photo", S::testPhotoTaken);
    step("print", S::testPrintSent);
    step("done", std::nullopt);
    return {{tutorial::TutorialChapter::settings, steps}};
}

class HardwareAreaFixture : public AdminConsoleFixture {
  protected:
    static void SetUpTestSuite() {
        namespace fs = std::filesystem;
        settings_ = new platform::ScopedTempFolder("admin-hardware-core");
        qputenv("MIVOBOX_STUDIO_FLASH_PATH",
                QByteArray::fromStdString((settings_->path() / "studio-flash.txt").string()));
        qputenv("MIVOBOX_CAMERA_MIRROR_PATH",
                QByteArray::fromStdString((settings_->path() / "camera-mirror.txt").string()));
        for (const char* name : {"LOCALAPPDATA", "PROGRAMDATA"}) {
            fs::create_directories(settings_->path() / name);
            qputenv(name, QByteArray::fromStdString((settings_->path() / name).string()));
        }
        // The core keeps its gphoto2 shell in the system temporary folder under a fixed name:
        // a folder of this process's own, so that test programs running side by side do not
        // end each other's shell.
        fs::create_directories(settings_->path() / "tmp");
        // The private CUPS scheduler makes its folder in there too, and runs its filters as
        // another user when started as root: they must be able to pass through.
        for (const fs::path& folder : {settings_->path(), settings_->path() / "tmp"}) {
            fs::permissions(folder,
                            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        }
        // Put back when the suite's folder goes: the cases after this suite in the same run
        // make their temporary files in the system's folder again.
        savedTmpdir_ = qEnvironmentVariableIsSet("TMPDIR")
                           ? std::optional<QByteArray>(qgetenv("TMPDIR"))
                           : std::nullopt;
        qputenv("TMPDIR", QByteArray::fromStdString((settings_->path() / "tmp").string()));
        // The core's gphoto2 runtime: fake_gphoto2 playing a Canon body with live view.
        const fs::path runtime = settings_->path() / "gphoto2";
        fs::create_directories(runtime / "bin");
        fs::create_directories(runtime / "lib" / "libgphoto2" / "2.5.30");
        fs::create_directories(runtime / "lib" / "libgphoto2_port" / "0.12.1");
        fs::create_symlink(MIVO_FAKE_GPHOTO2, runtime / "bin" / "gphoto2");
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        const QByteArray jpeg = jpegOf(picture);
        const fs::path photo = runtime / "camera.jpg";
        std::ofstream(photo, std::ios::binary).write(jpeg.constData(), jpeg.size());
        std::ofstream(runtime / "bin" / "fake-gphoto2.json")
            << R"({"auto_detect": {"cameras": [{"model": "Canon EOS 2000D"}]},
                   "shell": {"preview": {"fps": 30, "jpeg_path": ")"
            << photo.string() << R"("}, "capture": {"jpeg": ")" << photo.string() << R"("}}})";
        qputenv("TARNWELL_GPHOTO_DIR", QByteArray::fromStdString(runtime.string()));
        // The core lives as long as the process, as in the booth.
        core_ = new std::shared_ptr<devices::NativeCoreLibrary>(
            devices::NativeCoreLibrary::load(NATIVECORE_LIBRARY));
    }

    // The core stays loaded for the process; its folders go with the suite.
    static void TearDownTestSuite() {
        delete settings_;
        settings_ = nullptr;
        if (savedTmpdir_) {
            qputenv("TMPDIR", *savedTmpdir_);
        } else {
            qunsetenv("TMPDIR");
        }
        savedTmpdir_.reset();
    }

    void SetUp() override { shell::applyTheme(*qApp); }
    void TearDown() override {
        // No device call may outlive the test's client and registry: the pumps stop, and what
        // runs ends first.
        if (console_) {
            AdminHardwareArea& hardware = area();
            hardware.updatePreviewPump(false);
            hardware.updatePrinterStatusPump(false);
            [[maybe_unused]] const bool settled = QTest::qWaitFor(
                [&] {
                    return registry_.overdue(clock_->now() + std::chrono::hours(24)).isEmpty() &&
                           !hardware.busy() && !hardware.previewFrameLoading() &&
                           !hardware.printerStatusLoading();
                },
                30000);
            QTest::qWait(50);
        }
        navigator_.reset();
        devices::boothPrinterTestMode().set(false);
    }

    static std::filesystem::path printLog() {
        return settings_->path() / "PROGRAMDATA" / "Mivobox" / "print.log";
    }

    // The console in a window of this size, signed in or in local mode, on the hardware area.
    AdminServiceScreen& openConsole(QSize window, bool signedInOperator = false,
                                    std::function<QWidget*()> guestScreen = {}) {
        AdminConsoleInputs consoleInputs{repo_->settings(),
                                         repo_->events(),
                                         repo_->promptLibrary(),
                                         repo_->sessionPhotos(),
                                         repo_->galleries(),
                                         client_,
                                         upload_,
                                         signedInOperator ? signedIn() : nullptr,
                                         *payments_,
                                         QStringLiteral("Jana Nováková"),
                                         QStringLiteral("jana@example.com"),
                                         AdminInitialView::events,
                                         std::move(guestScreen),
                                         {}};
        AdminServiceScreenEnvironment around;
        around.localeController = &locale_;
        around.tutorial = &hardwareTour_;
        around.timers = timers_;
        console_ = new AdminServiceScreen(std::move(consoleInputs), std::move(around));
        AdminHardwareOptions options;
        options.printerPagesOpener = printerPagesOpener_;
        console_->setContentBuilder(AdminArea::hardware,
                                    installHardwareArea(*console_, options, &hardwareTour_));
        navigator_ = std::make_unique<shell::Navigator>(console_);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, window));
        EXPECT_TRUE(QTest::qWaitFor([&] { return console_->state().loadedOnce(); }, 10000));
        return *console_;
    }
    AdminHardwareArea& area() const { return *console_->findChild<AdminHardwareArea*>(); }
    AdminHardwareScreen* screen() const { return navigator_->findChild<AdminHardwareScreen*>(); }
    // The tour's step now, by its title.
    QString tourStep() const {
        const tutorial::TutorialStep* step = hardwareTour_.step();
        return step ? step->title(en()) : QStringLiteral("<none>");
    }
    void enterHardware() {
        mivo::testing::runTask(console_->state().goToArea(AdminArea::hardware));
        QCoreApplication::processEvents();
    }
    bool waitFor(const std::function<bool()>& condition, int ms = 20000) {
        return QTest::qWaitFor(condition, ms);
    }
    bool idle() {
        return waitFor([&] { return !area().busy(); });
    }
    bool timerRuns(std::chrono::milliseconds interval) const {
        const auto running = timers_->runningIntervals();
        return std::find(running.begin(), running.end(), interval) != running.end();
    }
    template <typename W = QWidget>
    W* find(const QString& name) const {
        // The cards are made anew after a change: the one on show.
        if (W* found = mivo::testing::shownChild<W>(*navigator_, name)) {
            return found;
        }
        ADD_FAILURE() << "nothing shown named " << name.toStdString();
        return nullptr;
    }
    bool shown(const QString& name) const {
        return mivo::testing::shownChild(*navigator_, name) != nullptr;
    }
    // Taps a control once the cards on show are the ones of the last change; with a holder, the
    // control of that name inside it.
    void tap(const QString& name, const QString& holder = QString()) {
        QCoreApplication::processEvents();
        QWidget* widget = find(holder.isEmpty() ? name : holder);
        ASSERT_NE(widget, nullptr);
        if (!holder.isEmpty()) {
            widget = widget->findChild<QWidget*>(name);
            ASSERT_NE(widget, nullptr) << name.toStdString();
        }
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    static inline platform::ScopedTempFolder* settings_ = nullptr;
    static inline std::optional<QByteArray> savedTmpdir_;
    static inline std::shared_ptr<devices::NativeCoreLibrary>* core_ = nullptr;

    std::shared_ptr<HeldHardwareClient> held_ = std::make_shared<HeldHardwareClient>(
        std::make_shared<devices::NativeHardwareClient>(*core_));
    devices::MonitoredHardwareClient client_{held_, registry_, printers_};
    std::shared_ptr<support::ManualTimerFactory> tourTimers_ =
        std::make_shared<support::ManualTimerFactory>();
    tutorial::TutorialController hardwareTour_{*tourTimers_, scenarioChapters()};
    QString printerPagesOpener_ = QStringLiteral("xdg-open");
    AdminServiceScreen* console_ = nullptr;
    std::unique_ptr<shell::Navigator> navigator_;
};

} // namespace mivo::admin::testsupport
