/*
 * Decodes values from a byte buffer by moving one offset forward through it. The reads end up in
 * take, which checks the requested size, hands out a view of those bytes and advances the offset,
 * so bounds checking lives in one place. Composite values are built from simpler reads, and the
 * caller ends with finish to reject surplus bytes.
 */
#include "core/boundary/byte_reader.h"

#include <bit>

namespace nativecore::boundary {

bool ByteReader::readBool() {
    return readByteFlag("truth value");
}

bool ByteReader::readPresence() {
    return readByteFlag("presence byte");
}

bool ByteReader::readByteFlag(const char* what) {
    // Saved before take moves the offset, so that the error names the flag's own position.
    const auto at = offset_;
    const std::uint8_t byte = take(1, what)[0];
    if (byte > 1) {
        throw DecodeError("invalid " + std::string(what) + " " + std::to_string(byte) +
                          " at byte " + std::to_string(at));
    }
    return byte == 1;
}

std::uint32_t ByteReader::readU32() {
    const auto bytes = take(4, "32-bit number");
    std::uint32_t value = 0;
    // Starts at the last byte, the most significant one: 4, 3, 2, 1 builds up 0x01, 0x0102,
    // 0x010203, 0x01020304.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | bytes[static_cast<std::size_t>(i)];
    }
    return value;
}

std::uint64_t ByteReader::readU64() {
    const auto bytes = take(8, "64-bit number");
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[static_cast<std::size_t>(i)];
    }
    return value;
}

float ByteReader::readF32() {
    return std::bit_cast<float>(readU32());
}

std::string ByteReader::readText() {
    const std::uint32_t length = readU32();
    const auto bytes = take(length, "text");
    // Copies out of the view, so the text does not depend on the buffer's lifetime.
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> ByteReader::readBytes() {
    const std::uint32_t length = readU32();
    const auto bytes = take(length, "byte buffer");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<float> ByteReader::readF32List() {
    const std::uint32_t count = readU32();
    // Checked ahead of reserve, so a false count cannot trigger a large allocation. Dividing what
    // is left avoids the overflow that count * 4 could have in 32 bits.
    if (count > remaining() / 4) {
        throw DecodeError("list of " + std::to_string(count) + " numbers is cut short at byte " +
                          std::to_string(offset_));
    }
    std::vector<float> values;
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        values.push_back(readF32());
    }
    return values;
}

std::vector<std::string> ByteReader::readTextList() {
    return readList([](ByteReader& reader) { return reader.readText(); });
}

void ByteReader::finish() const {
    if (remaining() != 0) {
        throw DecodeError(std::to_string(remaining()) + " byte(s) left over after the last value");
    }
}

std::span<const std::uint8_t> ByteReader::take(std::size_t count, const char* what) {
    // The offset never passes the end, so remaining cannot wrap around; adding count to the offset
    // could. On a throw the offset stays where it was.
    if (count > remaining()) {
        throw DecodeError(std::string(what) + " of " + std::to_string(count) +
                          " byte(s) is cut short at byte " + std::to_string(offset_) + " (" +
                          std::to_string(remaining()) + " left)");
    }
    const auto bytes = bytes_.subspan(offset_, count);
    offset_ += count;
    return bytes;
}

} // namespace nativecore::boundary
