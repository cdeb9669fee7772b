#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace nativecore::hardware {

// Leaves new pixel bytes uninitialised: every buffer is written in full by the codec or a
// filter right after, and zeroing 72 MB first costs a whole extra pass.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using PixelBuffer = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

// Decoded 8-bit pixels, rows top to bottom, channels interleaved without padding.
// channels is 1 (grey), 2 (grey and alpha), 3 (RGB) or 4 (RGB and alpha).
struct RasterImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    PixelBuffer pixels;

    RasterImage() = default;
    RasterImage(std::uint32_t w, std::uint32_t h, int c)
        : width(w), height(h), channels(c), pixels(std::size_t{w} * h * c) {}

    std::size_t rowBytes() const { return std::size_t{width} * channels; }
    std::uint8_t* row(std::uint32_t y) { return pixels.data() + y * rowBytes(); }
    const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + y * rowBytes(); }
};

// A picture whose rows are read top to bottom, a few at a time (a decoder working through a
// file), for passes that hold only a band of them.
class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    virtual int channels() const = 0;
    // Writes the next rows.size() rows, each width() * channels() bytes, into those rows.
    virtual void readRows(std::span<std::uint8_t* const> rows) = 0;
};

} // namespace nativecore::hardware
