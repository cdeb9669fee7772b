// The guest screen's live preview: how soon a new camera frame reaches the start view's paint,
// and what one pump tick costs while the camera keeps returning the same frame.
//
// Figures: the time from a new frame appearing at the fake native core's boundary (its reply to
// the next frame fetch) until the start view's live preview has painted it, with the screen's
// real 50 ms pump on Qt's timers (median and worst over the frames, as counters); the target is
// at most one pump interval. And the cost of one frame fetch whose 2 MB frame has the same bytes
// as the one shown: the fetch through the device client and a byte compare, no rebuild.
#include "app/guest/guest_camera.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/shell/live_preview.h"
#include "bench/spin_until.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace mivo;
using namespace mivo::guest;
using namespace mivo::guest::testing;

QByteArray jpegOf(QColor colour, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 85);
    return jpeg;
}

// The guest screen among its fixture's peers, outside a test.
class Booth : public GuestScreenTest {
  public:
    void TestBody() override {}
    using GuestScreenTest::core_;
    using GuestScreenTest::createEvent;
    using GuestScreenTest::environment;
    using GuestScreenTest::timers_;
};

// The moment the preview first paints the awaited frame (the paint event's arrival, when its
// picture already is that frame).
class PaintWatch : public QObject {
  public:
    std::function<bool()> showsAwaited;
    QElapsedTimer clock;
    qint64 paintedAtNs = -1;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && paintedAtNs < 0 && showsAwaited && showsAwaited()) {
            paintedAtNs = clock.nsecsElapsed();
        }
        return false;
    }
};

using mivo::bench::spinUntil;

shell::LivePreview* livePreviewOf(GuestBoothScreen& screen) {
    auto* proxy =
        qobject_cast<QGraphicsProxyWidget*>(screen.stage().element(QStringLiteral("live-preview")));
    return proxy ? qobject_cast<shell::LivePreview*>(proxy->widget()) : nullptr;
}

void readyCamera(Booth& booth, const QByteArray& frame) {
    booth.core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(true));
    booth.core_.ok(kStartPreviewOp, cameraActionReply(true, true, true));
    booth.core_.ok(kStopPreviewOp);
    booth.core_.ok(kLatestPreviewFrameOp, previewFrameReply(frame));
}

void NewFrameToPaint(benchmark::State& state) {
    Booth booth;
    booth.createEvent();
    constexpr int frames = 300;
    std::vector<double> latenciesMs;
    for (auto _ : state) {
        readyCamera(booth, jpegOf(Qt::black, {640, 426}));
        GuestBoothScreenEnvironment env = booth.environment();
        env.timers = std::make_shared<support::QtTimerFactory>();
        env.clock = std::make_shared<support::SystemClock>();
        GuestBoothScreen screen(env);
        screen.resize(1280, 1024);
        screen.show();
        shell::LivePreview* preview = nullptr;
        if (!QTest::qWaitFor([&] { return (preview = livePreviewOf(screen)) != nullptr; }, 10000)) {
            state.SkipWithError("no live preview");
            return;
        }
        PaintWatch watch;
        watch.clock.start();
        preview->installEventFilter(&watch);
        for (int frame = 0; frame < frames; ++frame) {
            const QColor colour = QColor::fromHsv((frame * 37) % 360, 200, 200);
            const QByteArray jpeg = jpegOf(colour, {640, 426});
            QTest::qWait(17 + frame % 23); // arrivals fall anywhere within the pump's interval
            watch.paintedAtNs = -1;
            watch.showsAwaited = [&] {
                const QColor shown = preview->state().image().pixelColor(5, 5);
                const int apart = std::abs(shown.hue() - colour.hue()) % 360;
                return std::min(apart, 360 - apart) < 8;
            };
            const qint64 offeredNs = watch.clock.nsecsElapsed();
            booth.core_.ok(kLatestPreviewFrameOp, previewFrameReply(jpeg));
            if (!spinUntil([&] { return watch.paintedAtNs >= 0; }, std::chrono::seconds(1))) {
                state.SkipWithError("a frame was never painted");
                return;
            }
            latenciesMs.push_back(static_cast<double>(watch.paintedAtNs - offeredNs) / 1e6);
        }
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    state.counters["median_ms"] = latenciesMs[latenciesMs.size() / 2];
    state.counters["worst_ms"] = latenciesMs.back();
    state.counters["frames"] = static_cast<double>(latenciesMs.size());
}
BENCHMARK(NewFrameToPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

void UnchangedFrameTick(benchmark::State& state) {
    Booth booth;
    booth.createEvent();
    // About 2 MB of frame, the same bytes on every fetch.
    QByteArray frame = jpegOf(Qt::darkCyan, {640, 426});
    frame.append(QByteArray(2 * 1024 * 1024 - frame.size(), '\0'));
    readyCamera(booth, frame);
    auto screenState = std::make_unique<GuestBoothScreenState>(booth.environment());
    screenState->start();
    if (!QTest::qWaitFor([&] { return screenState->previewFrame().has_value(); }, 10000)) {
        state.SkipWithError("no first frame");
        return;
    }
    int rebuilds = 0;
    QObject::connect(screenState.get(), &GuestBoothScreenState::changed, [&] { ++rebuilds; });
    GuestCamera& camera = screenState->camera();
    for (auto _ : state) {
        (void)camera.loadPreviewFrame(); // runs on by itself
        spinUntil([&] { return !camera.loadingPreviewFrame(); }, std::chrono::seconds(5));
    }
    state.counters["rebuilds"] = rebuilds;
    screenState.reset();
    for (int round = 0; round < 3; ++round) {
        booth.timers_->fireAll();
        QTest::qWait(10);
    }
}
BENCHMARK(UnchangedFrameTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
