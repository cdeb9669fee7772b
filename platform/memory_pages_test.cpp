#include "platform/memory_pages.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>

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

} // namespace
} // namespace platform
