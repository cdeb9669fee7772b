/*
 * Decodes the native core's replies by moving an offset through a byte view it does not own. The
 * readers get their bytes through take, which checks the length before it advances, so bad input
 * ends in an exception. replyResult comes first: it strips the outcome byte and either returns the
 * encoded result or throws the error text.
 */
#include "app/devices/boundary_reader.h"

#include <cstring>
#include <string>

namespace mivo::devices {

namespace {

// The caller passes at least sizeof(T) bytes. Each goes through uint8_t first, so that a char of
// 0x80 or more is not sign-extended, and is widened to T before the shift: 04 03 02 01 becomes
// 0x01020304.
template <class T>
T littleEndian(QByteArrayView bytes) {
    T value = 0;
    for (qsizetype i = 0; i < qsizetype(sizeof(T)); ++i) {
        value |= static_cast<T>(static_cast<std::uint8_t>(bytes[i])) << (8 * i);
    }
    return value;
}

} // namespace

// A refused take leaves offset_ where it was. The returned view points into the caller's buffer
// and is valid only as long as that is.
QByteArrayView BoundaryReader::take(qsizetype count, const char* what) {
    if (count < 0 || count > remaining()) {
        throw BoundaryFormatError(std::string("native reply cut short in ") + what + " at byte " +
                                  std::to_string(offset_));
    }
    QByteArrayView part = bytes_.sliced(offset_, count);
    offset_ += count;
    return part;
}

bool BoundaryReader::readBool() {
    const auto byte = static_cast<std::uint8_t>(take(1, "a truth value")[0]);
    if (byte > 1) {
        // take has already moved past the byte, so its own position is offset_ - 1.
        throw BoundaryFormatError("native reply holds truth value " + std::to_string(byte) +
                                  " at byte " + std::to_string(offset_ - 1));
    }
    return byte == 1;
}

bool BoundaryReader::readPresence() {
    const auto byte = static_cast<std::uint8_t>(take(1, "a presence byte")[0]);
    if (byte > 1) {
        throw BoundaryFormatError("native reply holds presence byte " + std::to_string(byte) +
                                  " at byte " + std::to_string(offset_ - 1));
    }
    return byte == 1;
}

std::uint32_t BoundaryReader::readU32() {
    return littleEndian<std::uint32_t>(take(4, "a number"));
}

std::uint64_t BoundaryReader::readU64() {
    return littleEndian<std::uint64_t>(take(8, "a number"));
}

float BoundaryReader::readF32() {
    const std::uint32_t bits = littleEndian<std::uint32_t>(take(4, "a float"));
    float value = 0;
    // Copies the bit pattern instead of converting the number: 0x3f800000 becomes 1.0f.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString BoundaryReader::readText() {
    const std::uint32_t length = readU32();
    // Compared in 64 bits before the cast to qsizetype, which could make a length such as
    // 0xffffffff negative where that type has 32 bits.
    if (length > static_cast<std::uint64_t>(remaining())) {
        throw BoundaryFormatError("native reply announces a text of " + std::to_string(length) +
                                  " bytes with " + std::to_string(remaining()) + " left");
    }
    return QString::fromUtf8(take(static_cast<qsizetype>(length), "a text"));
}

QByteArray BoundaryReader::readBytes() {
    const std::uint32_t length = readU32();
    if (length > static_cast<std::uint64_t>(remaining())) {
        throw BoundaryFormatError("native reply announces a byte buffer of " +
                                  std::to_string(length) + " bytes with " +
                                  std::to_string(remaining()) + " left");
    }
    // toByteArray makes a copy, so the result may outlive the reply buffer.
    return take(static_cast<qsizetype>(length), "a byte buffer").toByteArray();
}

QList<float> BoundaryReader::readF32List() {
    return readList([](BoundaryReader& reader) { return reader.readF32(); });
}

QStringList BoundaryReader::readTextList() {
    return readList([](BoundaryReader& reader) { return reader.readText(); });
}

void BoundaryReader::expectEnd() const {
    if (remaining() != 0) {
        throw BoundaryFormatError("native reply goes on for " + std::to_string(remaining()) +
                                  " bytes after its last value");
    }
}

// The result is a view into reply, which must outlive it; checking that the result is read to its
// end is left to the caller.
QByteArrayView replyResult(QByteArrayView reply) {
    if (reply.isEmpty()) {
        throw BoundaryFormatError("native reply is empty");
    }
    const auto outcome = static_cast<std::uint8_t>(reply[0]);
    const QByteArrayView rest = reply.sliced(1);
    if (outcome == 0) {
        return rest;
    }
    if (outcome != 1 && outcome != 2) {
        throw BoundaryFormatError("native reply has outcome byte " + std::to_string(outcome));
    }
    BoundaryReader reader(rest);
    const QString text = reader.readText();
    // Runs before either throw, so an error text with bytes behind it is reported as a format
    // error and not as the core's own message.
    reader.expectEnd();
    if (outcome == 1) {
        throw NativeCoreError(text);
    }
    throw NativeCoreFailure(text);
}

} // namespace mivo::devices
