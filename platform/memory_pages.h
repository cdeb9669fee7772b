#pragma once

#include <cstddef>

namespace platform {

// Maps the memory pages that lie wholly inside the range now, as a write to
// each would, without changing a byte of them. A writer that then fills fresh
// memory does not stop at every page while the system maps and zeroes it;
// that work is done on the calling thread instead. Pages already mapped are
// left alone, so another thread may write the range meanwhile. False where
// the system cannot do this; the pages are then mapped on first write as
// usual.
bool mapPagesForWriting(void* data, std::size_t size);

} // namespace platform
