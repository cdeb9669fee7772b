// Rendering a session's final print: an 1800 by 1200 page with four photo cells, each filled from
// its own 24-megapixel camera JPEG, and the page with one photo cell beside it. Every photo is
// read and decoded at full resolution for its slot, one slot after another, and the page is
// encoded as PNG.
//
// Those decodes are the floor of the work. Each iteration also reads and decodes the page's
// files one after another with plain TurboJPEG, twice: "floor_ms" into a buffer made for the
// page's photos, as the print's decode frame is made for its page, and "warm_floor_ms" into one
// buffer kept from iteration to iteration, which never pays for fresh memory. The three take turns
// at going first, so that other work on the machine weighs on all alike. The time reported is the
// print's; "floor_ratio" and "warm_floor_ratio" are the print's time over each floor's, summed over
// the same iterations.
//
// The context line "first four-photo print" gives the process's peak resident memory over its
// first print (the high-water mark reset just before it) and what it held before.
//
// --cpus=N keeps the whole process on N of the processors it may use (the first N, as
// `taskset -c` with N of them would), so that a booth PC of N cores can be stood in for.
// Repetitions come from --benchmark_repetitions. --write_png=FOLDER writes the prints
// ("four-photo-print.png", "four-photo-print-vivid.png") there and runs no benchmark, so that
// renderer versions can be compared byte for byte.
#include "app/design/photo_filter.h"
#include "app/design/print_layout_renderer.h"
#include "bench/camera_scene.h"
#include "bench/peak_memory.h"
#include "bench/session_pages.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "platform/scoped_temp_folder.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <turbojpeg.h>
#include <vector>

namespace {

using namespace mivo::design;
using Clock = std::chrono::steady_clock;

platform::ScopedTempFolder& benchFolder() {
    static platform::ScopedTempFolder folder("render-bench");
    return folder;
}

// Four camera JPEGs of 6000 by 4000, written once.
const PhotoPaths& cameraPhotos() {
    static const PhotoPaths paths = [] {
        using namespace nativecore::hardware::testing;
        const auto jpeg = encodeCameraJpeg(mivo::bench::cameraScene(6000, 4000), 92);
        PhotoPaths result;
        for (std::int64_t n = 1; n <= 4; ++n) {
            const auto file = benchFolder().path() / ("photo-" + std::to_string(n) + ".jpg");
            writeBytes(file, jpeg);
            result[n] = QString::fromStdString(file.string());
        }
        return result;
    }();
    return paths;
}

PrintLayoutRenderer::Request printRequest(const std::optional<ColorMatrix>& matrix,
                                          int photos = 4) {
    return {.layout = mivo::bench::sessionPage(photos),
            .photoPaths = cameraPhotos(),
            .photoColorMatrix = matrix};
}

std::optional<ColorMatrix> vivid() {
    return PhotoFilter::byId(QStringLiteral("vivid"))->matrix();
}

// The floor: each file read whole and decoded at full size with plain TurboJPEG into RGB, as
// djpeg would, one after another. Like the print's decode frame, its pixel buffer serves the four
// pictures of one run and is made anew for the next, as nothing may be kept between prints; the
// warm floor keeps it from run to run, so that it never pays for fresh memory.
class DecodeFloor {
  public:
    // Over the first `photos` files, those of the page.
    DecodeFloor(bool keepBuffer, int photos)
        : keepBuffer_(keepBuffer), photos_(photos), handle_(tjInitDecompress(), tjDestroy) {
        if (!handle_) {
            throw std::runtime_error("TurboJPEG does not start");
        }
    }

    void decodeAll() {
        for (const auto& [number, path] : cameraPhotos()) {
            if (number > photos_) {
                break;
            }
            readFile(path.toStdString());
            decode();
        }
        if (!keepBuffer_) {
            pixels_.reset();
            capacity_ = 0;
        }
    }

  private:
    void readFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        bytes_.resize(static_cast<std::size_t>(file.tellg()));
        file.seekg(0);
        file.read(reinterpret_cast<char*>(bytes_.data()),
                  static_cast<std::streamsize>(bytes_.size()));
        if (!file) {
            throw std::runtime_error("cannot read " + path);
        }
    }

    void decode() {
        int width = 0;
        int height = 0;
        int subsampling = 0;
        int colorspace = 0;
        const auto size = static_cast<unsigned long>(bytes_.size());
        if (tjDecompressHeader3(handle_.get(), bytes_.data(), size, &width, &height, &subsampling,
                                &colorspace) != 0) {
            throw std::runtime_error(tjGetErrorStr2(handle_.get()));
        }
        const std::size_t needed = static_cast<std::size_t>(width) * height * 3;
        if (needed != capacity_) {
            pixels_.reset();
            // Not value-initialised: the decoder writes every byte.
            pixels_.reset(new unsigned char[needed]);
            capacity_ = needed;
        }
        if (tjDecompress2(handle_.get(), bytes_.data(), size, pixels_.get(), width, 0, height,
                          TJPF_RGB, 0) != 0) {
            throw std::runtime_error(tjGetErrorStr2(handle_.get()));
        }
        benchmark::DoNotOptimize(pixels_.get());
    }

    bool keepBuffer_;
    int photos_;
    std::unique_ptr<void, int (*)(tjhandle)> handle_;
    std::vector<unsigned char> bytes_;
    std::unique_ptr<unsigned char[]> pixels_;
    std::size_t capacity_ = 0;
};

// The process's peak resident memory over its first print, the high-water mark reset just
// before it, beside what the process held before it.
std::string firstPrintMemory() {
    return mivo::bench::peakResidentOver([] {
        benchmark::DoNotOptimize(PrintLayoutRenderer().renderPngNow(printRequest(std::nullopt)));
    });
}

// Keeps the process on the first `count` of the processors it may use, as `taskset -c` would:
// a booth PC has four cores or fewer, and the print's extra work beside its decodes then has
// fewer places to go. Called before any thread starts, so that every thread inherits it.
std::string limitProcessors(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        throw std::runtime_error("the processors this process may use are unknown");
    }
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    std::string names;
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            names += (taken++ == 0 ? "" : ",") + std::to_string(cpu);
        }
    }
    if (taken < count || sched_setaffinity(0, sizeof chosen, &chosen) != 0) {
        throw std::runtime_error("cannot keep the process on " + std::to_string(count) +
                                 " processors");
    }
    return names;
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void render(benchmark::State& state, const std::optional<ColorMatrix>& matrix, int photos = 4) {
    const PrintLayoutRenderer renderer;
    const PrintLayoutRenderer::Request request = printRequest(matrix, photos);
    DecodeFloor floor(false, photos);
    DecodeFloor warmFloor(true, photos);
    std::size_t pngBytes = 0;
    Clock::duration composing{};
    Clock::duration decoding{};
    Clock::duration warmDecoding{};
    const auto timed = [](Clock::duration& total, const auto& work) {
        const Clock::time_point start = Clock::now();
        work();
        const Clock::duration took = Clock::now() - start;
        total += took;
        return took;
    };
    std::size_t turn = 0;
    for (auto _ : state) {
        // Each of the three goes first in turn.
        for (std::size_t step = 0; step < 3; ++step) {
            switch ((turn + step) % 3) {
            case 0:
                state.SetIterationTime(std::chrono::duration<double>(timed(composing, [&] {
                                           const QByteArray png = renderer.renderPngNow(request);
                                           pngBytes = static_cast<std::size_t>(png.size());
                                           benchmark::DoNotOptimize(png.constData());
                                       })).count());
                break;
            case 1:
                timed(decoding, [&] { floor.decodeAll(); });
                break;
            default:
                timed(warmDecoding, [&] { warmFloor.decodeAll(); });
                break;
            }
        }
        ++turn;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = milliseconds(decoding) / iterations;
    state.counters["floor_ratio"] = milliseconds(composing) / milliseconds(decoding);
    state.counters["warm_floor_ms"] = milliseconds(warmDecoding) / iterations;
    state.counters["warm_floor_ratio"] = milliseconds(composing) / milliseconds(warmDecoding);
    state.counters["png_bytes"] = static_cast<double>(pngBytes);
}

void fourPhotoPrint(benchmark::State& state) {
    render(state, std::nullopt);
}

void fourPhotoPrintFiltered(benchmark::State& state) {
    render(state, vivid());
}

// The one-photo page of the guest session benchmark, beside its four-photo one.
void onePhotoPrint(benchmark::State& state) {
    render(state, std::nullopt, 1);
}

BENCHMARK(onePhotoPrint)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(fourPhotoPrint)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(fourPhotoPrintFiltered)->Unit(benchmark::kMillisecond)->UseManualTime();

void writePrints(const std::string& folder) {
    const PrintLayoutRenderer renderer;
    const std::pair<const char*, std::optional<ColorMatrix>> prints[] = {
        {"four-photo-print.png", std::nullopt}, {"four-photo-print-vivid.png", vivid()}};
    for (const auto& [name, matrix] : prints) {
        const QByteArray png = renderer.renderPngNow(printRequest(matrix));
        const std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(png.constData(), png.size());
        if (!out) {
            throw std::runtime_error("cannot write " + path);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string cpusFlag = "--cpus=";
    std::string processors;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).starts_with(cpusFlag)) {
            processors = limitProcessors(std::stoi(std::string(argv[i]).substr(cpusFlag.size())));
            // Out of the arguments the benchmark library checks.
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The renderer's fonts need a GUI application; its event loop never runs.
    QGuiApplication app(argc, argv);
    cameraPhotos();
    benchmark::Initialize(&argc, argv);
    const std::string writeFlag = "--write_png=";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with(writeFlag)) {
            writePrints(argument.substr(writeFlag.size()));
            return 0;
        }
    }
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!processors.empty()) {
        benchmark::AddCustomContext("processors", processors);
    }
    benchmark::AddCustomContext("first four-photo print", firstPrintMemory());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
