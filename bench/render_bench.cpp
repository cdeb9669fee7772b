// Rendering a session's final print: an 1800 by 1200 page with four photo cells, each filled from
// its own 24-megapixel camera JPEG. Every photo is read and decoded at full resolution for its
// slot and released after drawing, one slot after another, and the page is encoded as PNG.
#include "app/design/photo_filter.h"
#include "app/design/print_layout_renderer.h"
#include "bench/camera_scene.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "platform/scoped_temp_folder.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace mivo::design;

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

PrintLayout fourPhotoPage() {
    std::vector<PrintLayoutElement> cells;
    for (std::int64_t n = 1; n <= 4; ++n) {
        cells.emplace_back(PrintLayoutElement::Fields{
            .id = QStringLiteral("photo-%1").arg(n),
            .x = (n % 2 == 1) ? 20.0 : 910.0,
            .y = (n <= 2) ? 20.0 : 610.0,
            .width = 870,
            .height = 570,
            .zIndex = n - 1,
            .photoNumber = n,
        });
    }
    return PrintLayout({.elements = std::move(cells)});
}

void render(benchmark::State& state, const std::optional<ColorMatrix>& matrix) {
    const PrintLayoutRenderer renderer;
    const PrintLayoutRenderer::Request request{
        .layout = fourPhotoPage(), .photoPaths = cameraPhotos(), .photoColorMatrix = matrix};
    std::size_t pngBytes = 0;
    for (auto _ : state) {
        const QByteArray png = renderer.renderPngNow(request);
        pngBytes = static_cast<std::size_t>(png.size());
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["png_bytes"] = static_cast<double>(pngBytes);
}

void fourPhotoPrint(benchmark::State& state) {
    render(state, std::nullopt);
}

void fourPhotoPrintFiltered(benchmark::State& state) {
    render(state, PhotoFilter::byId(QStringLiteral("vivid"))->matrix());
}

BENCHMARK(fourPhotoPrint)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(fourPhotoPrintFiltered)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The renderer's fonts need a GUI application; its event loop never runs.
    QGuiApplication app(argc, argv);
    cameraPhotos();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
