#pragma once

#include <cstddef>

namespace platform {

// Asks the system to back the pages that lie wholly inside the range with
// large pages where it can. A big buffer that is filled once and soon
// released then has a few hundred times fewer pages to map, zero and free.
// The first writes may wait while the system gathers free memory into large
// pages. Does nothing where the system has no such pages.
void preferLargePages(void* data, std::size_t size);

// Maps the memory pages that lie wholly inside the range now, as a write to
// each would, without changing a byte of them. A writer that then fills fresh
// memory does not stop at every page while the system maps and zeroes it;
// that work is done on the calling thread instead. Pages already mapped are
// left alone, so another thread may write the range meanwhile. False where
// the system cannot do this; the pages are then mapped on first write as
// usual.
bool mapPagesForWriting(void* data, std::size_t size);

// Has the allocator give every block of a megabyte or more back to the system
// when it is freed, for the whole process; call it first thing, before other
// threads start. Left to itself, glibc's allocator raises that threshold to the
// size of the largest block freed so far (a 96 MB photo frame lifts it to its
// cap of 32 MB), and from then on serves pictures, prints and packages from
// the heap of whichever thread made them and keeps that memory after them: a
// booth's resident memory then grows by tens of megabytes for every thread
// that ever decoded or encoded a picture. Does nothing on other systems.
void returnLargeBlocksWhenFreed();

} // namespace platform
