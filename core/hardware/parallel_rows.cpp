/*
 * Splits a row count into near-equal contiguous ranges and runs them on helper threads plus the
 * calling thread, returning only after every range is done.
 */
#include "core/hardware/parallel_rows.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace nativecore::hardware {

void parallelRows(std::uint32_t count, std::uint32_t minRowsPerThread,
                  const std::function<void(std::uint32_t, std::uint32_t)>& work) {
    const std::uint32_t cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    // Rounding down keeps each share at or above the minimum: 1000 rows with a minimum of 300
    // allow 3 parts, bounded at 0, 333, 666 and 1000.
    const std::uint32_t byWork = std::max(1u, count / std::max(1u, minRowsPerThread));
    const std::uint32_t parts = std::min(cores, byWork);
    if (parts <= 1) {
        work(0, count);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    const auto bound = [&](std::uint32_t part) {
        // The product is taken in 64 bits because count times part can exceed 32 bits.
        return static_cast<std::uint32_t>(std::uint64_t{count} * part / parts);
    };
    for (std::uint32_t part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(work, bound(part), bound(part + 1));
        } catch (const std::system_error&) {
            // No thread to spare: this range and the ones after it run here.
            work(bound(part), count);
            break;
        }
    }
    work(0, bound(1));
    for (auto& helper : helpers) {
        helper.join();
    }
}

} // namespace nativecore::hardware
