/*
 * Passes memory hints to the kernel and to glibc's allocator; where the build lacks a feature, the
 * function does nothing or returns false. Page ranges go through wholePages first, since madvise
 * demands a page-aligned start.
 */
#include "platform/memory_pages.h"

#include <cstdint>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

struct PageRange {
    void* start = nullptr;
    std::size_t size = 0;
};

// The whole pages inside the range: partial pages at either end may hold
// other data the caller does not own.
PageRange wholePages(void* data, std::size_t size) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) {
        return {};
    }
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end down. With 4096-byte pages, address 5000 and size 10000
    // give 8192 to 12288, which is one page.
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + size) / page * page;
    if (end <= first) {
        return {};
    }
    return {reinterpret_cast<void*>(first), end - first};
}

} // namespace

void preferLargePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    const PageRange pages = wholePages(data, size);
    if (pages.size > 0) {
        madvise(pages.start, pages.size, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)size;
#endif
}

bool mapPagesForWriting(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    const PageRange pages = wholePages(data, size);
    // A range without a whole page counts as success, as there is nothing to map.
    return pages.size == 0 || madvise(pages.start, pages.size, MADV_POPULATE_WRITE) == 0;
#else
    (void)data;
    (void)size;
    return false;
#endif
}

void returnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
    // Setting the threshold explicitly also turns off glibc's own adjustment of it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

} // namespace platform
