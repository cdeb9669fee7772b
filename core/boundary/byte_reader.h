#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Reads the value kinds of the boundary from one buffer (the counterpart of ByteWriter).
// Input comes from the other side of the boundary and is not trusted: every read checks that the
// buffer holds what it announces before touching or allocating anything, and a buffer that is
// cut short, holds a truth value other than 0 or 1, or goes on past its last value throws a
// DecodeError instead of reading out of bounds.
namespace nativecore::boundary {

class DecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool readBool();
    std::uint32_t readU32();
    std::uint64_t readU64();
    float readF32();
    std::string readText();
    std::vector<std::uint8_t> readBytes();
    std::vector<float> readF32List();
    std::vector<std::string> readTextList();

    // A 32-bit count, then each element as readElement(*this) returns it.
    template <class ReadElement>
    auto readList(ReadElement readElement) {
        using T = decltype(readElement(*this));
        const std::uint32_t count = readU32();
        std::vector<T> elements;
        // Every element takes at least one byte, so a count beyond what is left is a lie; the
        // reads below would throw anyway, but never reserve memory for it.
        if (count <= remaining()) {
            elements.reserve(count);
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            elements.push_back(readElement(*this));
        }
        return elements;
    }

    // One presence byte, then the value as readValue(*this) returns it when present.
    template <class ReadValue>
    auto readOptional(ReadValue readValue) -> std::optional<decltype(readValue(*this))> {
        if (!readPresence()) {
            return std::nullopt;
        }
        return readValue(*this);
    }

    std::size_t remaining() const { return bytes_.size() - offset_; }
    // Throws DecodeError when bytes are left over after the last value.
    void finish() const;

  private:
    bool readPresence();
    bool readByteFlag(const char* what);
    // The next count bytes; throws DecodeError when fewer are left.
    std::span<const std::uint8_t> take(std::size_t count, const char* what);

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

} // namespace nativecore::boundary
