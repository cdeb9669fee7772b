#pragma once

#include <memory>
#include <turbojpeg.h>

namespace nativecore::hardware {

// A TurboJPEG compressor or decompressor, destroyed with its owner.
struct TjHandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjHandleCloser>;

} // namespace nativecore::hardware
