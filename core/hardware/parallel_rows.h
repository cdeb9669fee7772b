#pragma once

#include <cstdint>
#include <functional>

namespace nativecore::hardware {

// Runs work(begin, end) over [0, count) split into contiguous ranges on up to one thread per
// logical processor (at most 8), the calling thread taking one range. Small jobs stay on the
// calling thread. work must not throw.
void parallelRows(std::uint32_t count, std::uint32_t minRowsPerThread,
                  const std::function<void(std::uint32_t begin, std::uint32_t end)>& work);

} // namespace nativecore::hardware
