#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// Writes the value kinds of the boundary into one buffer. Numbers go in little-endian order
// whatever the host's order is, and every length or count is a 32-bit number.
namespace nativecore::boundary {

class ByteWriter {
  public:
    void writeBool(bool value);
    void writeU32(std::uint32_t value);
    void writeU64(std::uint64_t value);
    void writeF32(float value);
    // A 32-bit length in bytes, then the UTF-8 bytes.
    void writeText(std::string_view text);
    // A 32-bit length, then the bytes.
    void writeBytes(std::span<const std::uint8_t> bytes);
    // A 32-bit count, then four bytes per value.
    void writeF32List(std::span<const float> values);
    // A 32-bit count, then each text.
    void writeTextList(std::span<const std::string> texts);

    // A 32-bit count, then each element written by writeElement(*this, element).
    template <class T, class WriteElement>
    void writeList(std::span<const T> elements, WriteElement writeElement) {
        writeCount(elements.size());
        for (const T& element : elements) {
            writeElement(*this, element);
        }
    }

    // One presence byte (0 absent, 1 present), then the value when present.
    template <class T, class WriteValue>
    void writeOptional(const std::optional<T>& value, WriteValue writeValue) {
        writeBool(value.has_value());
        if (value) {
            writeValue(*this, *value);
        }
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

  private:
    // Throws std::length_error for a size that does not fit the 32-bit length of the boundary.
    void writeCount(std::size_t count);

    std::vector<std::uint8_t> bytes_;
};

} // namespace nativecore::boundary
