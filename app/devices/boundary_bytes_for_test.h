#pragma once

#include <QByteArray>
#include <cstdint>
#include <string_view>

// Builds boundary buffers by hand in tests, in the byte form nativecore.h documents, so that a
// test states the exact bytes the native core sends.
namespace mivo::devices::testing {

class Bytes {
  public:
    Bytes& u8(std::uint8_t value) {
        data_.append(static_cast<char>(value));
        return *this;
    }
    Bytes& boolean(bool value) { return u8(value ? 1 : 0); }
    Bytes& u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            u8(static_cast<std::uint8_t>(value >> (8 * i)));
        }
        return *this;
    }
    Bytes& u64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            u8(static_cast<std::uint8_t>(value >> (8 * i)));
        }
        return *this;
    }
    Bytes& text(std::string_view value) {
        u32(static_cast<std::uint32_t>(value.size()));
        data_.append(value.data(), static_cast<qsizetype>(value.size()));
        return *this;
    }
    Bytes& append(const QByteArray& more) {
        data_.append(more);
        return *this;
    }
    const QByteArray& data() const { return data_; }
    operator QByteArrayView() const { return data_; } // NOLINT: a buffer is its bytes

  private:
    QByteArray data_;
};

} // namespace mivo::devices::testing
