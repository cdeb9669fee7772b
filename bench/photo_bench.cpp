// Normalising a 24-megapixel camera JPEG that stands on its side (EXIF orientation 6): full
// decode, upright, Lanczos-3 to exactly 2000 by 3000, JPEG quality 90 without chroma
// subsampling. Our pipeline and libvips doing the same work run side by side in one process.
// The context lines "one normalisation, ours" and "one normalisation, libvips" give the process's
// peak resident memory over one run of each (the high-water mark reset just before it).
#include "bench/camera_scene.h"
#include "bench/peak_memory.h"
#include "core/hardware/photo_normalizer.h"
#include "core/hardware/tests/photo_fixtures.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vips/vips.h>

namespace {

using namespace nativecore::hardware;

const std::vector<std::uint8_t>& cameraJpeg() {
    static const std::vector<std::uint8_t> jpeg =
        nativecore::hardware::testing::withExifOrientation(
            nativecore::hardware::testing::encodeCameraJpeg(mivo::bench::cameraScene(6000, 4000),
                                                            92),
            6);
    return jpeg;
}

void normalizeOurs(benchmark::State& state) {
    const auto& jpeg = cameraJpeg();
    std::size_t outBytes = 0;
    for (auto _ : state) {
        const NormalizedPhoto photo = normalizePhoto(jpeg, false);
        if (photo.outputWidth != 2000 || photo.outputHeight != 3000) {
            state.SkipWithError("wrong output size");
            break;
        }
        outBytes = photo.bytes.size();
        benchmark::DoNotOptimize(photo.bytes.data());
    }
    state.counters["output_bytes"] = static_cast<double>(outBytes);
}

// One normalisation by libvips; false with its error.
bool vipsOnce(const std::vector<std::uint8_t>& jpeg, std::size_t& outBytes, std::string& error) {
    {
        VipsImage* loaded = nullptr;
        VipsImage* resized = nullptr;
        VipsImage* upright = nullptr;
        void* out = nullptr;
        std::size_t size = 0;
        // Full decode into memory (random access), resample in stored orientation, then turn
        // the smaller picture upright: the same order of work as ours.
        if (vips_jpegload_buffer(const_cast<std::uint8_t*>(jpeg.data()), jpeg.size(), &loaded,
                                 nullptr) ||
            vips_resize(loaded, &resized, 0.5, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) ||
            vips_autorot(resized, &upright, nullptr) ||
            vips_jpegsave_buffer(upright, &out, &size, "Q", 90, "subsample_mode",
                                 VIPS_FOREIGN_SUBSAMPLE_OFF, "strip", TRUE, nullptr)) {
            error = vips_error_buffer();
            vips_error_clear();
        } else if (upright->Xsize != 2000 || upright->Ysize != 3000) {
            error = "wrong output size";
        }
        outBytes = size;
        benchmark::DoNotOptimize(out);
        g_free(out);
        for (VipsImage* image : {upright, resized, loaded}) {
            if (image) {
                g_object_unref(image);
            }
        }
    }
    return error.empty();
}

void normalizeVips(benchmark::State& state) {
    const auto& jpeg = cameraJpeg();
    std::size_t outBytes = 0;
    for (auto _ : state) {
        std::string error;
        if (!vipsOnce(jpeg, outBytes, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["output_bytes"] = static_cast<double>(outBytes);
}

BENCHMARK(normalizeOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(normalizeVips)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

} // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0])) {
        return 1;
    }
    // Every iteration must do the whole work: no cached operation results.
    vips_cache_set_max(0);
    cameraJpeg();
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("one normalisation, ours", mivo::bench::peakResidentOver([] {
                                    benchmark::DoNotOptimize(normalizePhoto(cameraJpeg(), false));
                                }));
    benchmark::AddCustomContext("one normalisation, libvips", mivo::bench::peakResidentOver([] {
                                    std::size_t bytes = 0;
                                    std::string error;
                                    vipsOnce(cameraJpeg(), bytes, error);
                                }));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
