#include "platform/memory_pages.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Asking for large pages and mapping pages ahead of a writer must never change
// what is already written, on whole pages or on the partial pages at either end.
TEST(MemoryPages, LargePagesAndMappingLeaveEveryByteAsItWas) {
    constexpr std::size_t size = 8 * 1024 * 1024 + 123;
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
    // Every 3000th byte written, the pages between left unwritten.
    for (std::size_t i = 0; i < size; i += 3000) {
        buffer[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    preferLargePages(buffer.get() + 17, size - 17 - 5);
    mapPagesForWriting(buffer.get() + 17, size - 17 - 5);
    for (std::size_t i = 0; i < size; i += 3000) {
        ASSERT_EQ(buffer[i], static_cast<std::uint8_t>(i * 7 + 1)) << "at " << i;
    }
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// Resident memory in MiB, from the kernel's count of the process's pages.
double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long total = 0;
    long resident = 0;
    statm >> total >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A thread that once freed a photo-sized block, then made and freed many
// picture-sized ones, leaves none of them resident.
TEST(MemoryPages, LargeBlocksGoBackToTheSystemWhenFreed) {
    returnLargeBlocksWhenFreed();
    const double before = residentMiB();
    double after = 0;
    std::thread([&] {
        const auto touched = [](std::size_t size) {
            auto* block = static_cast<volatile char*>(std::malloc(size));
            for (std::size_t i = 0; i < size; i += 4096) {
                block[i] = 1;
            }
            return block;
        };
        std::free(const_cast<char*>(touched(96u << 20)));
        std::vector<volatile char*> blocks;
        for (int i = 0; i < 24; ++i) {
            blocks.push_back(touched(2u << 20));
        }
        for (volatile char* block : blocks) {
            std::free(const_cast<char*>(block));
        }
        after = residentMiB();
    }).join();
    EXPECT_LT(after - before, 8.0)
        << "resident " << before << " MiB before, " << after << " MiB after";
}
#endif

} // namespace
} // namespace platform
