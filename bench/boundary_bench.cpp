// Round trips of posted calls through libnativecore.so, loaded by file name as the application
// loads it: post init_app (an operation that does nothing), wait for its reply on the worker,
// repeat. What is measured is the boundary itself: argument hand-over, the call pool's queue,
// the worker's hand-back and the wake-up of the waiting thread.
#include "core/boundary/nativecore.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <vector>

namespace {

constexpr std::uint32_t initApp = 9;

struct Library {
    decltype(&nativecore_post) post = nullptr;
    decltype(&nativecore_call_sync) callSync = nullptr;
    decltype(&nativecore_free) free = nullptr;
};

const Library& library() {
    static const Library lib = [] {
        Library loaded;
        void* handle = dlopen(NATIVECORE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::fprintf(stderr, "cannot load the native core: %s\n", dlerror());
            std::exit(1);
        }
        loaded.post = reinterpret_cast<decltype(loaded.post)>(dlsym(handle, "nativecore_post"));
        loaded.callSync =
            reinterpret_cast<decltype(loaded.callSync)>(dlsym(handle, "nativecore_call_sync"));
        loaded.free = reinterpret_cast<decltype(loaded.free)>(dlsym(handle, "nativecore_free"));
        if (!loaded.post || !loaded.callSync || !loaded.free) {
            std::fprintf(stderr, "the native core lacks its C interface\n");
            std::exit(1);
        }
        return loaded;
    }();
    return lib;
}

// Where replies land: counts them and wakes the waiting thread.
struct Port {
    std::mutex mutex;
    std::condition_variable arrived;
    std::uint64_t received = 0;
    bool allOk = true;

    static void receive(void* port, const std::uint8_t* reply, size_t len) {
        auto* self = static_cast<Port*>(port);
        std::lock_guard lock(self->mutex);
        self->allOk = self->allOk && len == 1 && reply[0] == 0;
        ++self->received;
        self->arrived.notify_one();
    }

    void waitFor(std::uint64_t count) {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return received >= count; });
    }
};

// One call at a time: the latency of a round trip.
void BM_PostedRoundTrip(benchmark::State& state) {
    const Library& lib = library();
    Port port;
    std::uint64_t posted = 0;
    for (auto _ : state) {
        lib.post(initApp, nullptr, 0, &Port::receive, &port);
        port.waitFor(++posted);
    }
    if (!port.allOk) {
        state.SkipWithError("a reply was not ok");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(posted));
}
BENCHMARK(BM_PostedRoundTrip)->UseRealTime();

// A burst of calls in flight, as the UI's timers produce them: throughput of the pool.
void BM_PostedBurst(benchmark::State& state) {
    const Library& lib = library();
    const auto burst = static_cast<std::uint64_t>(state.range(0));
    Port port;
    std::uint64_t posted = 0;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < burst; ++i) {
            lib.post(initApp, nullptr, 0, &Port::receive, &port);
        }
        posted += burst;
        port.waitFor(posted);
    }
    if (!port.allOk) {
        state.SkipWithError("a reply was not ok");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(posted));
}
BENCHMARK(BM_PostedBurst)->Arg(64)->UseRealTime();

// The synchronous entry, for comparison: no thread hop at all.
void BM_SyncCoreStatus(benchmark::State& state) {
    const Library& lib = library();
    for (auto _ : state) {
        nativecore_reply reply = lib.callSync(7, nullptr, 0);
        benchmark::DoNotOptimize(reply.data);
        lib.free(reply.data);
    }
}
BENCHMARK(BM_SyncCoreStatus);

} // namespace

BENCHMARK_MAIN();
