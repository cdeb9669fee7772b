#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// The application's writer of the native core's argument encoding (nativecore.h): the mirror of
// BoundaryReader. Numbers little-endian, truth values one byte 0 or 1, texts (UTF-8) and byte
// buffers as a 32-bit length and their bytes, lists as a 32-bit count and their elements.
namespace mivo::devices {

class BoundaryWriter {
  public:
    BoundaryWriter& writeBool(bool value);
    BoundaryWriter& writeU32(std::uint32_t value);
    BoundaryWriter& writeU64(std::uint64_t value);
    BoundaryWriter& writeF32(float value);
    BoundaryWriter& writeText(const QString& value);
    BoundaryWriter& writeBytes(const QByteArray& value);
    BoundaryWriter& writeF32List(const QList<float>& values);

    const QByteArray& bytes() const { return bytes_; }

  private:
    BoundaryWriter& writeLength(qsizetype length);

    QByteArray bytes_;
};

} // namespace mivo::devices
