/*
 * Appends each value to one growing byte buffer and returns the writer, so calls can be chained.
 * No type tags are written, so the order of the calls is the format. Floats, lengths and counts
 * all go through writeU32.
 */
#include "app/devices/boundary_writer.h"

#include <bit>
#include <limits>
#include <stdexcept>

namespace mivo::devices {

BoundaryWriter& BoundaryWriter::writeBool(bool value) {
    bytes_.append(static_cast<char>(value ? 1 : 0));
    return *this;
}

BoundaryWriter& BoundaryWriter::writeU32(std::uint32_t value) {
    // Lowest byte first, whatever the machine's own byte order: 0x01020304 is appended as 04 03 02
    // 01.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes_.append(static_cast<char>((value >> shift) & 0xFF));
    }
    return *this;
}

BoundaryWriter& BoundaryWriter::writeU64(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) {
        bytes_.append(static_cast<char>((value >> shift) & 0xFF));
    }
    return *this;
}

BoundaryWriter& BoundaryWriter::writeF32(float value) {
    // The bit pattern is kept exactly: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
    return writeU32(std::bit_cast<std::uint32_t>(value));
}

BoundaryWriter& BoundaryWriter::writeLength(qsizetype length) {
    // Throws before anything is appended, so a refused value leaves the buffer as it was.
    if (length < 0 ||
        static_cast<std::uint64_t>(length) > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("a value too long for the native core's encoding");
    }
    return writeU32(static_cast<std::uint32_t>(length));
}

BoundaryWriter& BoundaryWriter::writeText(const QString& value) {
    return writeBytes(value.toUtf8());
}

BoundaryWriter& BoundaryWriter::writeBytes(const QByteArray& value) {
    writeLength(value.size());
    bytes_.append(value);
    return *this;
}

BoundaryWriter& BoundaryWriter::writeF32List(const QList<float>& values) {
    writeLength(values.size());
    for (const float value : values) {
        writeF32(value);
    }
    return *this;
}

} // namespace mivo::devices
