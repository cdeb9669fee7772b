/*
 * Appends each value to one growing byte buffer in the layout that ByteReader expects.
 * Variable-length values first pass their size through writeCount, and floats go through writeU32
 * as raw bits, so the byte order is settled by the shifts in the two integer writers.
 */
#include "core/boundary/byte_writer.h"

#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

namespace nativecore::boundary {

void ByteWriter::writeBool(bool value) {
    bytes_.push_back(value ? 1 : 0);
}

void ByteWriter::writeU32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        // The cast keeps the low eight bits of the shifted value, so 0x01020304 is appended as 4,
        // 3, 2, 1.
        bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void ByteWriter::writeU64(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) {
        bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void ByteWriter::writeF32(float value) {
    writeU32(std::bit_cast<std::uint32_t>(value));
}

void ByteWriter::writeText(std::string_view text) {
    // Comes before the insert, so a text that is too long throws without leaving part of itself in
    // the buffer.
    writeCount(text.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void ByteWriter::writeBytes(std::span<const std::uint8_t> bytes) {
    writeCount(bytes.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ByteWriter::writeF32List(std::span<const float> values) {
    writeCount(values.size());
    for (float value : values) {
        writeF32(value);
    }
}

void ByteWriter::writeTextList(std::span<const std::string> texts) {
    writeCount(texts.size());
    for (const std::string& text : texts) {
        writeText(text);
    }
}

void ByteWriter::writeCount(std::size_t count) {
    // 4294967295 still fits; one more would be cut to 0 by the cast below and make the reader lose
    // its place.
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("value of " + std::to_string(count) +
                                " elements is too long for the native boundary");
    }
    writeU32(static_cast<std::uint32_t>(count));
}

} // namespace nativecore::boundary
