// The live preview of the gPhoto back end against fake_gphoto2 over real pipes: the worker loop
// as it ships (one "capture-preview" exchange per frame, then up to 15 ms waiting for a request)
// while the fake camera takes 1/30 s or 1/60 s for each frame. A consumer takes frames the way
// the application's preview pump does, through the frame slot.
//
// Figures: frames delivered per second, and the time the core adds to each frame beyond the
// camera's frame time and the 15 ms wait (the pipe exchange, the file read, the slot swap and
// the wait's own lateness), from the frame numbers the fake writes into each frame. The machine's
// wake-up latency (the worker waking for the reply and after its wait, the camera waking for the
// command) is most of that time; the median of three runs is reported.
#include "core/cameras/gphoto_calls.h"
#include "core/cameras/tests/gphoto_test_runtime.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace nativecore::cameras;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto window = 4s;
constexpr int frameBytes = 60000; // about what a DSLR's live view frame weighs

int frameNumber(const nativecore::hardware::CameraPreviewFrame& frame) {
    const std::string bytes(frame.jpeg_bytes.begin(), frame.jpeg_bytes.end());
    const auto at = bytes.find("frame ");
    return at == std::string::npos ? -1 : std::stoi(bytes.substr(at + 6));
}

void PreviewStream(benchmark::State& state) {
    const int fps = static_cast<int>(state.range(0));
    auto runtime = testing::TestRuntime::withFake(
        R"({"auto_detect": {"cameras": [{"model": "Canon EOS 2000D"}]},
            "shell": {"preview": {"fps": )" +
        std::to_string(fps) + R"(, "frame_bytes": )" + std::to_string(frameBytes) + "}}}");
    runtime->context.log = [](std::string_view) {};
    GphotoWorker worker(runtime->context);
    const auto connected = gphoto_connect({}, worker);
    const auto previewing = gphoto_start_preview(connected, worker);
    if (!previewing.previewing) {
        state.SkipWithError(("preview did not start: " + previewing.detail).c_str());
        return;
    }
    // Let the stream settle before measuring.
    std::this_thread::sleep_for(500ms);
    while (gphoto_latest_frame(worker)) {
    }

    std::int64_t delivered = 0;
    int firstNumber = -1;
    int lastNumber = -1;
    Clock::time_point firstAt;
    Clock::time_point lastAt;
    for (auto _ : state) {
        const auto end = Clock::now() + window;
        while (Clock::now() < end) {
            if (auto frame = gphoto_latest_frame(worker)) {
                const auto now = Clock::now();
                const int number = frameNumber(*frame);
                if (firstNumber < 0) {
                    firstNumber = number;
                    firstAt = now;
                }
                lastNumber = number;
                lastAt = now;
                ++delivered;
            }
            std::this_thread::sleep_for(500us);
        }
    }
    gphoto_stop_preview(worker);

    const double seconds = std::chrono::duration<double>(window).count();
    const double produced = lastNumber - firstNumber;
    const double cycleMs =
        produced > 0
            ? std::chrono::duration<double, std::milli>(lastAt - firstAt).count() / produced
            : 0;
    const double cameraMs = 1000.0 / fps;
    const double waitMs =
        std::chrono::duration<double, std::milli>(runtime->context.timings.previewRequestWait)
            .count();
    state.counters["delivered_per_s"] = static_cast<double>(delivered) / seconds;
    state.counters["delivered"] = static_cast<double>(delivered);
    state.counters["cycle_ms"] = cycleMs;
    state.counters["added_ms_per_frame"] = cycleMs - cameraMs - waitMs;
}

BENCHMARK(PreviewStream)
    ->ArgName("camera_fps")
    ->Arg(30)
    ->Arg(60)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
