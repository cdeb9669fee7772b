// The guest path's own cost, the camera's and the printer's time left out: the real guest screen
// offscreen over the fake native core, which answers the capture at once with 24-megapixel photos
// already at the plan's paths and the print at once.
//
// Figures, for a one-photo and a four-photo page (the pages of render_bench):
//   - "shutter_to_result_ms": from the shutter firing for the last photo to the first paint of
//     the result view (the iteration's time is this one); "shutter_to_print_shown_ms" until that
//     paint first shows the composed print;
//   - "confirm_to_print_call_ms": from the guest's confirmed print (the copies dialog's answer)
//     to the print call reaching the core's boundary;
//   - "composition_ms": one composition of the same page from the same photos, as render_bench
//     makes it, under the same load. The first figure should be about one composition plus the
//     fixed steps: the print is composed once per session.
//   - "tap_to_queue_ms" (PrintTapToQueue): a gallery print of a composed 1800 by 1200 page through
//     the real native core, its print-job program and a private CUPS scheduler with a DS620
//     queue: from the guest's confirming tap in the copies dialog to the first job in the queue;
//     "further_copy_ms" the time each further copy adds until it is queued too. From the core's
//     print log: "tap_to_job_start_ms" until the first job's program starts (the app's path, the
//     printer look-up and the sharpening) and "job_program_ms" the first job's program run.
// Each figure is the median over the iterations; "_worst" the largest.
#include "app/admin/print_copies_dialog.h"
#include "app/design/print_layout_renderer.h"
#include "app/devices/boundary_bytes_for_test.h"
#include "app/devices/native_hardware_client.h"
#include "app/guest/ai_result_preview.h"
#include "app/guest/guest_gallery_fixture_for_test.h"
#include "app/guest/guest_real_core_for_test.h"
#include "app/guest/guest_session_fixture.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/shell/navigator.h"
#include "bench/camera_scene.h"
#include "bench/session_pages.h"
#include "bench/spin_until.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "testing/private_cupsd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cups/cups.h>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace mivo;
using namespace mivo::guest;
using namespace mivo::guest::testing;
using namespace std::chrono_literals;

constexpr std::uint32_t kPrintPhotoOp = 19;
// The shutter of a one-second countdown.
constexpr std::chrono::milliseconds kShutter{500};

// A camera JPEG of 6000 by 4000, made once.
const QByteArray& cameraPhoto() {
    static const QByteArray bytes = [] {
        const auto jpeg = nativecore::hardware::testing::encodeCameraJpeg(
            mivo::bench::cameraScene(6000, 4000), 92);
        return QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
    }();
    return bytes;
}

QByteArray printJobReply() {
    return devices::testing::Bytes()
        .boolean(true)
        .text("DP-DS620")
        .text("printer.submitted")
        .text("")
        .text("")
        .data();
}

using mivo::bench::spinUntil;

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

AiResultPreview* resultPreview(GuestBoothScreen& screen) {
    auto* proxy = qobject_cast<QGraphicsProxyWidget*>(
        screen.stage().element(QStringLiteral("result-preview")));
    return proxy ? qobject_cast<AiResultPreview*>(proxy->widget()) : nullptr;
}

// The first paints of the result view: any, and the first that shows the print.
class ResultPaints : public QObject {
  public:
    explicit ResultPaints(GuestBoothScreen& screen) : screen_(screen) {}
    QElapsedTimer clock;
    qint64 resultNs = -1;
    qint64 printShownNs = -1;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint || screen_.state().phase() != GuestBoothPhase::result) {
            return false;
        }
        const qint64 now = clock.nsecsElapsed();
        if (resultNs < 0) {
            resultNs = now;
        }
        AiResultPreview* preview = resultPreview(screen_);
        if (printShownNs < 0 && preview && !preview->shownImage().isNull()) {
            printShownNs = now;
        }
        return false;
    }

  private:
    GuestBoothScreen& screen_;
};

// The guest screen in a navigator among the fixture's peers, outside a test; time moves by hand.
class Booth : public GuestSessionTest {
  public:
    void TestBody() override {}
    using GuestSessionTest::advance;
    using GuestSessionTest::core_;
    using GuestSessionTest::settle;
    using GuestSessionTest::timers_;

    explicit Booth(int photos) {
        createEvent([](storage::EventSettingsUpdate& update) {
            update.countdownSeconds = 1;
            update.qrEnabled = false;
            update.autoPrintEnabled = false;
            update.manualPrintEnabled = true;
        });
        useLayouts({design::NamedPrintLayout({.id = QStringLiteral("page"),
                                              .name = QStringLiteral("page"),
                                              .layout = mivo::bench::sessionPage(photos)})});
        goodCamera(sceneJpeg());
        core_.ok(kPrintPhotoOp, printJobReply());
        core_.ok(kPrinterStatusOp, printerStatusReply({}));
        auto* screen = new GuestBoothScreen(environment(false));
        guestScreen_ = screen;
        navigator_ = std::make_unique<shell::Navigator>(screen);
        navigator_->resize(1280, 800);
        navigator_->show();
        shown_ = &screen->state();
        settle();
    }
    ~Booth() override {
        navigator_.reset();
        shown_ = nullptr;
        for (int round = 0; round < 3; ++round) {
            timers_->fireAll();
            settle();
        }
    }

    // Time passes until a session can start.
    bool ready() {
        for (int step = 0; step < 100 && !(state().canStart() && state().startEnabled()); ++step) {
            advance(50ms);
        }
        return state().canStart();
    }

    std::size_t printCalls() const { return callsOf(kPrintPhotoOp); }
    shell::Navigator& navigator() { return *navigator_; }
    GuestBoothScreen& screen() { return *guestScreen_; }

  private:
    std::unique_ptr<shell::Navigator> navigator_;
    GuestBoothScreen* guestScreen_ = nullptr;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

admin::PrintCopiesDialog* copiesDialog(shell::Navigator& navigator) {
    for (QDialog* dialog : navigator.dialogs()) {
        if (auto* copies = qobject_cast<admin::PrintCopiesDialog*>(dialog)) {
            return copies;
        }
    }
    return nullptr;
}

void tap(GuestBoothScreen& screen, const QString& name) {
    QGraphicsObject* element = screen.stage().element(name);
    if (!element) {
        throw std::runtime_error("no " + name.toStdString() + " on the screen");
    }
    QTest::mouseClick(screen.stage().viewport(), Qt::LeftButton, {},
                      screen.stage().viewCentre(element));
}

void GuestSession(benchmark::State& state) {
    const int photos = static_cast<int>(state.range(0));
    Booth booth(photos);
    GuestBoothScreen& screen = booth.screen();
    GuestBoothScreenState& guest = screen.state();
    const QByteArray& photo = cameraPhoto();
    std::vector<double> toResult;
    std::vector<double> toPrintShown;
    std::vector<double> toPrintCall;
    std::vector<double> composition;
    for (auto _ : state) {
        if (!booth.ready()) {
            state.SkipWithError("the booth did not become ready");
            return;
        }
        tap(screen, QStringLiteral("guest-start-button"));
        booth.settle();
        booth.advance(150ms);
        if (guest.phase() != GuestBoothPhase::countdown || !guest.session().capturePlan) {
            state.SkipWithError(
                ("the session did not start: " + guestBoothPhaseText(guest.phase()).toStdString() +
                 " " + guest.statusText().toStdString())
                    .c_str());
            return;
        }
        const storage::LayoutCapturePlan plan = *guest.session().capturePlan;
        // The camera has left its photos where the plan says before the shutters fire.
        for (const storage::LayoutPhotoCapturePlan& slot : plan.photos) {
            write(slot.originalPath, photo);
            write(slot.finalPath, photo);
        }
        ResultPaints paints(screen);
        for (std::size_t index = 0; index < plan.photos.size(); ++index) {
            const storage::LayoutPhotoCapturePlan& slot = plan.photos[index];
            booth.core_.ok(kTakePhotoToPathsOp,
                           captureReply("camera.ready", true, slot.finalPath, photo));
            if (index + 1 == plan.photos.size()) {
                screen.stage().viewport()->installEventFilter(&paints);
                paints.clock.start();
            }
            booth.timers_->fire(kShutter);
            if (index + 1 < plan.photos.size()) {
                booth.settle();
            }
        }
        if (!spinUntil([&] { return paints.printShownNs >= 0 && !guest.busy(); }, 120s)) {
            state.SkipWithError("the result never showed the print");
            return;
        }
        screen.stage().viewport()->removeEventFilter(&paints);
        state.SetIterationTime(double(paints.resultNs) / 1e9);
        toResult.push_back(double(paints.resultNs) / 1e6);
        toPrintShown.push_back(double(paints.printShownNs) / 1e6);

        tap(screen, QStringLiteral("result-button-print"));
        admin::PrintCopiesDialog* dialog = nullptr;
        if (!spinUntil([&] { return (dialog = copiesDialog(booth.navigator())) != nullptr; },
                       10s)) {
            state.SkipWithError("no copies dialog");
            return;
        }
        auto* confirm = dialog->findChild<QAbstractButton*>(QStringLiteral("printCopiesConfirm"));
        const std::size_t callsBefore = booth.printCalls();
        QElapsedTimer confirmed;
        confirmed.start();
        QTest::mouseClick(confirm, Qt::LeftButton);
        if (!spinUntil([&] { return booth.printCalls() > callsBefore; }, 30s)) {
            state.SkipWithError("the print call never reached the core");
            return;
        }
        toPrintCall.push_back(double(confirmed.nsecsElapsed()) / 1e6);
        spinUntil([&] { return !guest.printing(); }, 30s);

        // One composition of the same page from the same files, beside the session's figures.
        design::PhotoPaths paths;
        for (const storage::LayoutPhotoCapturePlan& slot : plan.photos) {
            paths[slot.photoNumber] = slot.finalPath;
        }
        QElapsedTimer composing;
        composing.start();
        benchmark::DoNotOptimize(design::PrintLayoutRenderer().renderPngNow(
            {.layout = mivo::bench::sessionPage(photos), .photoPaths = paths}));
        composition.push_back(double(composing.nsecsElapsed()) / 1e6);

        tap(screen, QStringLiteral("result-button-done"));
        booth.settle();
    }
    state.counters["shutter_to_result_ms"] = median(toResult);
    state.counters["shutter_to_result_worst_ms"] = worst(toResult);
    state.counters["shutter_to_print_shown_ms"] = median(toPrintShown);
    state.counters["confirm_to_print_call_ms"] = median(toPrintCall);
    state.counters["confirm_to_print_call_worst_ms"] = worst(toPrintCall);
    state.counters["composition_ms"] = median(composition);
}
BENCHMARK(GuestSession)
    ->ArgName("photos")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The gallery among the screen's real peers, printing through the real native core.
class CupsBooth : public GuestGalleryTest {
  public:
    void TestBody() override {}
    using GuestGalleryTest::confirmCopies;
    using GuestGalleryTest::dialog;

    CupsBooth(int copies) {
        hardware_ = std::make_unique<devices::MonitoredHardwareClient>(
            std::make_shared<devices::NativeHardwareClient>(realNativeCore(NATIVECORE_LIBRARY)),
            operations_, printers_);
        createEvent([copies](storage::EventSettingsUpdate& u) {
            u.manualPrintDefaultCopies = copies;
            u.manualPrintMaxCopies = 20;
        });
        const storage::GalleryPhotoRecord photo = storePhoto(Qt::gray);
        const std::vector<std::uint8_t> png =
            nativecore::hardware::testing::encodePng(mivo::bench::cameraScene(1800, 1200));
        write(photo.path,
              QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));
    }
    ~CupsBooth() override {
        navigator_.reset();
        for (int round = 0; round < 5; ++round) {
            timers_->fireAll();
            QTest::qWait(20);
        }
    }
    bool selectPrinter() {
        return runTask(hardware_->selectPrinter(QStringLiteral("DP-DS620"))) ==
               QStringLiteral("DP-DS620");
    }
    GuestBoothScreen& start() { return showStart(); }
    GuestGalleryView& gallery(GuestBoothScreen& screen) { return openGallery(screen); }
    static QAbstractButton* printOn(GuestGalleryView& view) { return cardPrint(cards(view)[0]); }
};

// The times (milliseconds since 1970) of the print log's lines that begin with the text, written
// at or after the moment.
std::vector<qint64> printLogTimes(const QString& text, qint64 since) {
    QFile log(QString::fromLocal8Bit(qgetenv("PROGRAMDATA")) +
              QStringLiteral("/Mivobox/print.log"));
    std::vector<qint64> times;
    if (!log.open(QIODevice::ReadOnly)) {
        return times;
    }
    for (const QByteArray& line : log.readAll().split('\n')) {
        const qsizetype close = line.indexOf("] ");
        if (!line.startsWith('[') || close < 0 || !line.mid(close + 2).startsWith(text.toUtf8())) {
            continue;
        }
        const qint64 at = line.mid(1, close - 1).toLongLong();
        if (at >= since) {
            times.push_back(at);
        }
    }
    return times;
}

int queuedJobs() {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "DP-DS620", 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    return std::max(count, 0);
}

void PrintTapToQueue(benchmark::State& state) {
    const int copies = int(state.range(0));
    std::vector<double> toQueue;
    std::vector<double> furtherCopy;
    std::vector<double> toJobStart;
    std::vector<double> jobProgram;
    for (auto _ : state) {
        auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()});
        if (!started.cupsd) {
            state.SkipWithError(("no private cupsd: " + started.whyNot).c_str());
            return;
        }
        CupsBooth booth(copies);
        if (!booth.selectPrinter()) {
            state.SkipWithError("the queue could not be selected");
            return;
        }
        GuestBoothScreen& screen = booth.start();
        GuestGalleryView& view = booth.gallery(screen);
        QTest::mouseClick(CupsBooth::printOn(view), Qt::LeftButton);
        if (!spinUntil([&] { return booth.dialog<admin::PrintCopiesDialog>() != nullptr; }, 30s)) {
            state.SkipWithError("the copies dialog never opened");
            return;
        }
        const int before = queuedJobs();
        QElapsedTimer clock;
        clock.start();
        const qint64 tapped = QDateTime::currentMSecsSinceEpoch();
        booth.confirmCopies();
        double first = -1;
        double last = -1;
        double looked = -1;
        spinUntil(
            [&] {
                // The scheduler is asked every 5 ms, so that the asking does not load it.
                const double now = double(clock.nsecsElapsed()) / 1e6;
                if (now - looked < 5) {
                    return false;
                }
                looked = now;
                const int queued = queuedJobs() - before;
                if (queued >= 1 && first < 0) {
                    first = now;
                }
                if (queued >= copies && last < 0) {
                    last = now;
                }
                return last >= 0;
            },
            120s);
        spinUntil([&] { return !screen.state().printing(); }, 120s);
        if (last < 0) {
            state.SkipWithError("the copies never reached the queue");
            return;
        }
        state.SetIterationTime(first / 1e3);
        toQueue.push_back(first);
        const std::vector<qint64> requested =
            printLogTimes(QStringLiteral("Print requested"), tapped);
        const std::vector<qint64> submitted =
            printLogTimes(QStringLiteral("Print submitted"), tapped);
        if (!requested.empty() && !submitted.empty()) {
            toJobStart.push_back(double(requested.front() - tapped));
            jobProgram.push_back(double(submitted.front() - requested.front()));
        }
        if (copies > 1) {
            furtherCopy.push_back((last - first) / (copies - 1));
        }
    }
    state.counters["tap_to_queue_ms"] = median(toQueue);
    state.counters["tap_to_queue_worst_ms"] = worst(toQueue);
    state.counters["tap_to_job_start_ms"] = median(toJobStart);
    state.counters["job_program_ms"] = median(jobProgram);
    if (copies > 1) {
        state.counters["further_copy_ms"] = median(furtherCopy);
    }
}
BENCHMARK(PrintTapToQueue)
    ->ArgName("copies")
    ->Arg(1)
    ->Arg(3)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Before any store: the core reads its settings from the home it sees.
    mivo::guest::testing::realNativeCore(NATIVECORE_LIBRARY);
    ::testing::InitGoogleTest(&argc, argv);
    benchmark::Initialize(&argc, argv);
    cameraPhoto();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
